// Mail mode: every mail file of the current directory, and the mail list page.
#include "run/mail.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/classify.h"
#include "analysis/line_reader.h"
#include "html/frame.h"
#include "run/browser.h"
#include "run/convert.h"
#include "run/output_file.h"

namespace lumivert {
namespace {

constexpr const char* MailIndexPath = "./mailindex";
constexpr const char* MailListName = "mailindex.html";
constexpr std::string_view MailListTitle = "automatically generated list";

// The names of the current directory's regular files, in ascending byte order.
std::vector<std::string> list_directory() {
  std::vector<std::string> names;
  DIR* directory = ::opendir(".");
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name.find('\n') != std::string_view::npos) continue;  // the index holds one name a line
    struct stat info {};
    if (::stat(entry->d_name, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

// A mail file's first line, as the line reader delivers it, marks it as a mail.
bool is_mail_file(const std::string& name) {
  const File file = open_file(name, "r");
  if (!file) return false;
  std::string head(LineLimit + 1, '\0');
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  normalize_line_ends(head);
  LineReader reader{head};
  std::string_view first;
  return read_line(reader, first) && is_mail_start(first);
}

bool read_name(std::FILE* index, std::string& name) {
  name.clear();
  int c;
  while ((c = std::fgetc(index)) != EOF && c != '\n') name.push_back(static_cast<char>(c));
  return c != EOF || !name.empty();
}

// Writes the index of the mail files and returns it open for reading; nullptr when it cannot be
// created. count receives the number of names written.
std::FILE* scan_mail_directory(int& count) {
  count = 0;
  const std::vector<std::string> names = list_directory();
  std::optional<OutputFile> index = OutputFile::create(MailIndexPath);
  if (!index) return nullptr;
  for (const std::string& name : names) {
    // The index being written is no mail file, whatever an earlier run left in it.
    if (name == "mailindex" || !is_mail_file(name)) continue;
    index->write(name);
    index->write("\n");
    ++count;
  }
  if (!index->close()) return nullptr;
  return std::fopen(MailIndexPath, "r");
}

// Writes mailindex.html from the names of the index. False when it cannot be created or written
// (message already given).
bool write_mail_list(RunState& state, std::FILE* index, const Console& console) {
  std::rewind(index);
  std::optional<OutputFile> list = OutputFile::create(MailListName);
  if (!list) {
    say(console, text::MailListError, MailListName, "\n");
    return false;
  }
  std::string& page = state.page;
  page.clear();
  build_head(MailListTitle, state.language, state.date, page);
  page.append(DefaultBodyLine);
  page.append("<h1>Mail list</h1>\n");
  page.append("\n<ol>");
  std::string name;
  while (read_name(index, name)) {
    page.append("\n<li><a href=\"");
    append_escaped(derive_output_name(name), page);
    page.append("\">");
    append_escaped(name, page);
    page.append("\n</a>");
  }
  page.append("\n</ol></body></html>");
  list->write(page);
  if (!list->close(console)) return false;
  state.last_output_name = MailListName;
  state.last_output_is_file = true;
  return true;
}

}  // namespace

int run_mail_mode(RunState& state, const RunOptions& options, Console& console) {
  if (options.has_input && options.input_name.find('/') != std::string::npos) {
    say(console, text::MailDirectoryOnly);
    return 1;
  }
  int count = 0;
  std::FILE* index = scan_mail_directory(count);
  if (index == nullptr) {
    say(console, text::MailIndexError, MailIndexPath);
    return 1;
  }
  std::string name;
  for (int i = 0; i < count; ++i) {
    if (!read_name(index, name)) break;
    if (convert_file(state, options, true, name, console) == FileOutcome::Failed) {
      std::fclose(index);
      return 0;
    }
  }
  const bool listed = write_mail_list(state, index, console);
  std::fclose(index);
  if (!listed) return 0;
  if (options.start_webexplorer || options.start_netscape) launch_browser(state.last_output_name);
  return 1;
}

}  // namespace lumivert
