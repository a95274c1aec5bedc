// Output files, closed with a check.
#include "run/output_file.h"

#include <utility>

namespace lumivert {

void FileCloser::operator()(std::FILE* file) const {
  if (file != stdin && file != stdout) std::fclose(file);
}

File open_file(const std::string& name, const char* mode) {
  return File(std::fopen(name.c_str(), mode));
}

std::optional<OutputFile> OutputFile::create(const std::string& name) {
  File file = open_file(name, "w");
  if (!file) return std::nullopt;
  return OutputFile(std::move(file), name);
}

OutputFile OutputFile::standard_output() {
  return OutputFile(File(stdout), "(standard output)");
}

void OutputFile::write(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
}

bool OutputFile::close() {
  // Releasing first takes the stream from file_, so no destructor closes it a second time; another
  // close() finds null and returns false.
  std::FILE* file = file_.release();
  if (file == nullptr) return false;
  const bool written = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (file == stdout) return written;
  // fclose stands first so that it runs even after a failed flush; with written first, && would
  // skip it and leak the released stream.
  return std::fclose(file) == 0 && written;
}

bool OutputFile::close(const Console& console) {
  // Asked before close(), which empties file_ and would make the answer false even for standard
  // output.
  const bool standard_output = is_standard_output();
  if (close()) return true;
  say(console_for_write_error(console, standard_output), text::WriteOutputError, name_);
  return false;
}

}  // namespace lumivert
