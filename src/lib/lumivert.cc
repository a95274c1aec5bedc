// The C library: one document, from memory or from a file, to a page handed to the caller or
// written to a file, through the engine. Nothing here prints, exits or keeps state between calls.
#include "lumivert.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/file.h"
#include "common/generator.h"
#include "common/language.h"
#include "common/output_file.h"
#include "common/page_name.h"
#include "engine/engine.h"

namespace lumivert {
namespace {

// 64 MiB: a pasted text or a large manual, not a whole archive in one call.
constexpr std::size_t DefaultMaxInputBytes = std::size_t{64} << 20;

// What the first version of each struct holds: a caller's struct_size is at least this. A
// field appended later is read or written only when it lies within the caller's struct_size.
constexpr std::size_t FirstOptionsSize =
    offsetof(lumivert_options, max_input_bytes) + sizeof(lumivert_options::max_input_bytes);
constexpr std::size_t FirstReportSize =
    offsetof(lumivert_report, title) + sizeof(lumivert_report::title);

// A conversion's outcome, as the C caller sees it.
struct Result {
  lumivert_status status = LUMIVERT_OK;
  std::string message;
  int error_number = 0;  // LUMIVERT_FILE_ERROR: the errno
  int code_page = 0;     // on success, the page's
  std::string title;     // on success, the page's
};

Result fail(lumivert_status status, std::string message) {
  Result result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

// A file that could not be read or written: what was done, the file's name and the system's
// reason.
Result file_error(int error_number, std::string_view what, std::string_view name) {
  Result result =
      fail(LUMIVERT_FILE_ERROR,
           std::string(what).append(name).append(": ").append(std::strerror(error_number)));
  result.error_number = error_number;
  return result;
}

bool is_set(const char* text) {
  return text != nullptr;
}

// The caller's options: the fields within its struct_size, the defaults for the rest. False
// for a struct_size too small to be any version's.
bool take_options(const lumivert_options& given, lumivert_options& taken) {
  lumivert_init_options(&taken, sizeof taken);
  if (given.struct_size < FirstOptionsSize) return false;
  std::memcpy(&taken, &given, std::min(given.struct_size, sizeof taken));
  taken.struct_size = sizeof taken;
  return true;
}

// The modern page's options are refused for the classic one, as the program refuses them
// without --html5. The first one set, by its option name; nullptr when none is.
const char* modern_only_option(const lumivert_options& given) {
  if (given.css_count != 0) return "css";
  if (is_set(given.lang)) return "lang";
  if (given.fragment != 0) return "fragment";
  if (given.no_style != 0) return "no_style";
  if (given.toc != 0) return "toc";
  return nullptr;
}

// The page's options for the caller's; a failure for options that make no sense.
Result read_options(const lumivert_options& given, PageOptions& options) {
  if (given.profile != LUMIVERT_CLASSIC && given.profile != LUMIVERT_HTML5) {
    return fail(LUMIVERT_BAD_ARGUMENT, "profile is neither LUMIVERT_CLASSIC nor LUMIVERT_HTML5");
  }
  options.profile = given.profile == LUMIVERT_HTML5 ? Profile::Html5 : Profile::Classic;
  if (!options.html5()) {
    if (const char* option = modern_only_option(given)) {
      return fail(LUMIVERT_BAD_ARGUMENT,
                  std::string(option) + " needs the modern profile, LUMIVERT_HTML5");
    }
  }
  if (is_set(given.charset)) {
    const std::optional<int> code_page = code_page_from_option(given.charset);
    if (!code_page) {
      return fail(LUMIVERT_BAD_ARGUMENT,
                  std::string("unknown character set: ").append(given.charset));
    }
    options.forced_code_page = code_page;
    options.forced_charset = iconv_name_from_option(given.charset);
  }
  options.smart_anchors = given.smart_anchors != 0;
  options.mail = given.mail != 0;
  options.address_section = given.address_section != 0;
  if (is_set(given.title)) options.title = given.title;
  if (given.css_count != 0 && given.css == nullptr) {
    return fail(LUMIVERT_BAD_ARGUMENT, "css is NULL but css_count is not 0");
  }
  for (std::size_t i = 0; i < given.css_count; ++i) {
    if (given.css[i] == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "css holds a NULL address");
    options.css.emplace_back(given.css[i]);
  }
  if (is_set(given.lang)) {
    if (!is_language_tag(given.lang)) {
      return fail(LUMIVERT_BAD_ARGUMENT, std::string("not a language tag: ").append(given.lang));
    }
    options.lang = given.lang;
  }
  options.fragment = given.fragment != 0;
  options.no_style = given.no_style != 0;
  options.toc = given.toc != 0;
  return {};
}

// The settings of one conversion: the code page its bytes decide, as in a UTF-8 locale, and
// files only beneath the base folder, opened once for the conversion ("" is the current folder).
void prepare_settings(const lumivert_options& given, RunSettings& settings) {
  settings.locale.code_page = 1208;
  settings.locale.per_document = true;
  settings.locale.charset = "UTF-8";
  settings.date = creation_date();
  if (!is_set(given.base_folder)) {
    settings.files = FileFolder::none();
    return;
  }
  const std::string_view base = given.base_folder;
  settings.files = FileFolder::beneath(base.empty() ? "." : std::string(base));
  settings.ini_path = "lumivert.ini";
}

struct CallerSink {
  lumivert_write_fn write;
  void* context;
};

bool write_to_caller(void* context, std::string_view piece) {
  const CallerSink& sink = *static_cast<CallerSink*>(context);
  return sink.write(sink.context, piece.data(), piece.size()) == 0;
}

bool write_to_file(void* context, std::string_view piece) {
  return static_cast<OutputFile*>(context)->write(piece);
}

template <typename Number>
std::string text_of(Number number) {
  return std::to_string(number);
}

Result too_long(std::string_view input, std::size_t limit) {
  return fail(
      LUMIVERT_TOO_LARGE,
      std::string(input).append(" is longer than max_input_bytes, ").append(text_of(limit)));
}

// The caller's options checked and made the page's, with the settings of a run.
struct Prepared {
  lumivert_options given;
  PageOptions options;
  RunSettings settings;
};

Result prepare(const lumivert_options* caller, Prepared& prepared) {
  if (caller == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "options is NULL");
  if (!take_options(*caller, prepared.given)) {
    return fail(LUMIVERT_BAD_ARGUMENT,
                "options.struct_size is " + text_of(caller->struct_size) +
                    ", less than the options take: start from lumivert_default_options()");
  }
  if (Result bad = read_options(prepared.given, prepared.options); bad.status != LUMIVERT_OK) {
    return bad;
  }
  prepare_settings(prepared.given, prepared.settings);
  return {};
}

// Converts source into a page for sink; the outcome as the caller sees it.
Result convert_source(const Prepared& prepared, const Source& source, Scratch& scratch,
                      const Sink& sink) {
  const Outcome outcome =
      convert_document(prepared.options, prepared.settings, source, scratch, sink);
  switch (outcome.status) {
    case Status::Converted: {
      Result result;
      result.code_page = outcome.code_page;
      result.title = outcome.title;
      return result;
    }
    case Status::TooManyLines:
      return fail(LUMIVERT_TOO_LARGE,
                  "File too long, (more than " + text_of(MaxLines) + " lines) sorry.");
    case Status::TooManyBytes:
      return fail(LUMIVERT_TOO_LARGE, "File too long, (more than " +
                                          text_of(MaxModernDocumentBytes) + " bytes) sorry.");
    case Status::NotMail: return fail(LUMIVERT_BAD_INPUT, "not a mail: its first line starts none");
    case Status::BadEncoding:
      return fail(LUMIVERT_BAD_INPUT, "not valid in the encoding its byte-order mark names");
    case Status::SinkRefused:
      return fail(LUMIVERT_WRITE_FAILED, "the write function refused the page");
  }
  return {};
}

const char* document_name(const lumivert_options& given, const char* fallback) {
  return is_set(given.name) ? given.name : fallback;
}

Result convert_memory(const lumivert_options* caller, const char* input, std::size_t size,
                      lumivert_write_fn write, void* context) {
  if (caller == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "options is NULL");
  if (write == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "write is NULL");
  if (input == nullptr && size != 0) {
    return fail(LUMIVERT_BAD_ARGUMENT, "input is NULL but size is not 0");
  }
  Prepared prepared;
  if (caller->struct_size >= FirstOptionsSize) {
    // The caller's limit is checked first, as it always was.
    const std::size_t limit = caller->max_input_bytes;
    if (limit != 0 && size > limit) {
      return too_long("the input of " + text_of(size) + " bytes", limit);
    }
  }
  if (Result bad = prepare(caller, prepared); bad.status != LUMIVERT_OK) return bad;
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  CallerSink caller_sink{write, context};
  const Sink sink{&caller_sink, nullptr, write_to_caller};
  const Source source{
      std::string_view(size == 0 ? "" : input, size), document_name(prepared.given, ""), {}};
  return convert_source(prepared, source, *scratch, sink);
}

// --- Files ---

struct InputFile {
  File file;
  struct stat info {};
};

// What a file that is neither a regular file nor a folder is, for a message.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

// Why the file at path, of mode, is not read; a success for a regular file.
Result refuse_unless_regular(const char* path, mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return file_error(EISDIR, "cannot read the input file ", path);
  return fail(LUMIVERT_BAD_INPUT, std::string("the input file ")
                                      .append(path)
                                      .append(" is ")
                                      .append(kind_of(mode))
                                      .append(", not a regular file: it is not read"));
}

// Makes the open descriptor fd of path the input's stream when it is a regular file; fd is then
// the stream's, else still the caller's.
Result take_regular(const char* path, int fd, InputFile& input) {
  if (::fstat(fd, &input.info) != 0) return file_error(errno, "cannot read the input file ", path);
  if (Result refused = refuse_unless_regular(path, input.info.st_mode);
      refused.status != LUMIVERT_OK) {
    return refused;
  }
  // Opened without waiting; read as any file is.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return file_error(errno, "cannot read the input file ", path);
  }
  input.file = File(::fdopen(fd, "r"));
  if (!input.file) return file_error(errno, "cannot read the input file ", path);
  return {};
}

// Opens the input of a file conversion, refused when its name is a page's. Links in the name the
// caller gives are resolved once, here; the file they lead to is then opened without following a
// link at its own name, so a link put there in the meantime is refused, not read. Only a regular
// file is read: a FIFO is never waited for, nor a device opened.
Result open_input(const char* path, InputFile& input) {
  if (path == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "input_path is NULL");
  if (has_html_extension(path)) {
    return fail(LUMIVERT_HTML_INPUT, std::string("Cannot operate with *.htm* files: ")
                                         .append(path)
                                         .append(" is taken for a page"));
  }
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path, nullptr), &std::free);
  if (!resolved) return file_error(errno, "cannot open the input file ", path);
  // Looked at before it is opened, as opening a FIFO wakes its writer and a device may act on it.
  if (::stat(resolved.get(), &input.info) != 0) {
    return file_error(errno, "cannot open the input file ", path);
  }
  if (Result refused = refuse_unless_regular(path, input.info.st_mode);
      refused.status != LUMIVERT_OK) {
    return refused;
  }
  const int fd = ::open(resolved.get(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return file_error(errno, "cannot open the input file ", path);
  Result taken = take_regular(path, fd, input);
  if (taken.status != LUMIVERT_OK) ::close(fd);
  return taken;
}

// Reads the input into scratch.document. With a limit of the caller's, the whole file, but
// never more than one byte past the limit, which is enough to refuse it; without one, as much
// as the page can use, as the program reads it.
Result read_input(const Prepared& prepared, const char* path, InputFile& input,
                  Document& document) {
  const std::size_t limit = prepared.given.max_input_bytes;
  errno = 0;
  const bool read = limit == 0 ? read_document_for(prepared.options, input.file.get(), document)
                               : read_document_bytes(input.file.get(), document,
                                                     limit == SIZE_MAX ? limit : limit + 1);
  if (!read) return file_error(errno != 0 ? errno : EIO, "cannot read the input file ", path);
  if (limit != 0 && document.size > limit) {
    return too_long(std::string("the input file ").append(path), limit);
  }
  return {};
}

bool is_same_file(const struct stat& input, const std::string& output_path) {
  struct stat output {};
  return ::stat(output_path.c_str(), &output) == 0 && output.st_dev == input.st_dev &&
         output.st_ino == input.st_ino;
}

Result convert_file_to_file(const lumivert_options* caller, const char* input_path,
                            const char* output_path) {
  Prepared prepared;
  if (Result bad = prepare(caller, prepared); bad.status != LUMIVERT_OK) return bad;
  InputFile input;
  if (Result bad = open_input(input_path, input); bad.status != LUMIVERT_OK) return bad;
  const std::string output_name =
      is_set(output_path) ? std::string(output_path) : derive_output_name(input_path);
  if (is_same_file(input.info, output_name)) {
    return fail(LUMIVERT_SAME_FILE, "the output file " + output_name + " is the input file");
  }
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  if (Result bad = read_input(prepared, input_path, input, scratch->document);
      bad.status != LUMIVERT_OK) {
    return bad;
  }
  input.file.reset();
  std::optional<OutputFile> output = OutputFile::create(output_name, LinkUse::Refuse);
  if (!output && errno == ELOOP) {
    Result refused = fail(LUMIVERT_FILE_ERROR, "cannot write the output file " + output_name +
                                                   ": it is a symbolic link, left as it is");
    refused.error_number = ELOOP;
    return refused;
  }
  if (!output) return file_error(errno, "cannot write the output file ", output_name);
  const Sink sink{&*output, nullptr, write_to_file};
  const Source source{scratch->document.text(), document_name(prepared.given, input_path), {}};
  Result result = convert_source(prepared, source, *scratch, sink);
  if (result.status == LUMIVERT_WRITE_FAILED ||
      (result.status == LUMIVERT_OK && !output->close())) {
    return file_error(output->error() != 0 ? output->error() : EIO, "cannot write the output file ",
                      output_name);
  }
  return result;  // a failure drops the temporary file with output
}

Result convert_file_to_caller(const lumivert_options* caller, const char* input_path,
                              lumivert_write_fn write, void* context) {
  Prepared prepared;
  if (Result bad = prepare(caller, prepared); bad.status != LUMIVERT_OK) return bad;
  if (write == nullptr) return fail(LUMIVERT_BAD_ARGUMENT, "write is NULL");
  InputFile input;
  if (Result bad = open_input(input_path, input); bad.status != LUMIVERT_OK) return bad;
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  if (Result bad = read_input(prepared, input_path, input, scratch->document);
      bad.status != LUMIVERT_OK) {
    return bad;
  }
  input.file.reset();
  CallerSink caller_sink{write, context};
  const Sink sink{&caller_sink, nullptr, write_to_caller};
  const Source source{scratch->document.text(), document_name(prepared.given, input_path), {}};
  return convert_source(prepared, source, *scratch, sink);
}

// --- The caller's side ---

// Runs a conversion; what it cannot allocate becomes LUMIVERT_NO_MEMORY.
template <typename Call>
Result guarded(Call call) {
  try {
    return call();
  } catch (const std::bad_alloc&) {
    return fail(LUMIVERT_NO_MEMORY, "out of memory");
  } catch (const std::exception& error) {
    // std::length_error and the like: a size the library cannot hold.
    return fail(LUMIVERT_NO_MEMORY, error.what());
  }
}

char* copy_for_caller(std::string_view text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) {
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
  }
  return copy;
}

// The character set of a page of code_page, as its head names it. The one code page whose page
// names none, 850, goes by its registered name.
const char* page_charset(int code_page) {
  const std::string_view declared = declared_charset(code_page);
  return declared.empty() ? "IBM850" : declared.data();  // declared_charset names literals
}

bool report_is_usable(const lumivert_report* report) {
  return report == nullptr || report->struct_size >= FirstReportSize;
}

lumivert_status put_report(lumivert_report* report, const Result& result) {
  if (report == nullptr) return result.status;
  const bool ok = result.status == LUMIVERT_OK;
  report->status = result.status;
  report->error_number = result.error_number;
  report->message = ok ? nullptr : copy_for_caller(result.message);
  report->charset = ok ? page_charset(result.code_page) : nullptr;
  report->title = ok ? copy_for_caller(result.title) : nullptr;
  return result.status;
}

}  // namespace
}  // namespace lumivert

extern "C" {

const char* lumivert_version(void) {
  return LUMIVERT_VERSION_STRING;
}

void lumivert_init_options(lumivert_options* options, std::size_t struct_size) {
  if (options == nullptr || struct_size < sizeof options->struct_size) return;
  lumivert_options defaults{};
  defaults.struct_size = std::min(struct_size, sizeof defaults);
  defaults.profile = LUMIVERT_CLASSIC;
  defaults.max_input_bytes = lumivert::DefaultMaxInputBytes;
  // A caller built with a later header has fields this library does not know: they stay 0.
  std::memset(options, 0, struct_size);
  std::memcpy(options, &defaults, defaults.struct_size);
  options->struct_size = struct_size;
}

lumivert_status lumivert_convert(const lumivert_options* options, const char* input,
                                 std::size_t size, lumivert_write_fn write, void* context,
                                 char** message) {
  const lumivert::Result result = lumivert::guarded(
      [&] { return lumivert::convert_memory(options, input, size, write, context); });
  if (message != nullptr) {
    *message = result.status == LUMIVERT_OK ? nullptr : lumivert::copy_for_caller(result.message);
  }
  return result.status;
}

lumivert_status lumivert_convert_reported(const lumivert_options* options, const char* input,
                                          std::size_t size, lumivert_write_fn write, void* context,
                                          lumivert_report* report) {
  if (!lumivert::report_is_usable(report)) return LUMIVERT_BAD_ARGUMENT;
  return lumivert::put_report(
      report, lumivert::guarded(
                  [&] { return lumivert::convert_memory(options, input, size, write, context); }));
}

lumivert_status lumivert_convert_file(const lumivert_options* options, const char* input_path,
                                      const char* output_path, lumivert_report* report) {
  if (!lumivert::report_is_usable(report)) return LUMIVERT_BAD_ARGUMENT;
  return lumivert::put_report(report, lumivert::guarded([&] {
                                return lumivert::convert_file_to_file(options, input_path,
                                                                      output_path);
                              }));
}

lumivert_status lumivert_convert_file_to(const lumivert_options* options, const char* input_path,
                                         lumivert_write_fn write, void* context,
                                         lumivert_report* report) {
  if (!lumivert::report_is_usable(report)) return LUMIVERT_BAD_ARGUMENT;
  return lumivert::put_report(report, lumivert::guarded([&] {
                                return lumivert::convert_file_to_caller(options, input_path, write,
                                                                        context);
                              }));
}

lumivert_status lumivert_check_options(const lumivert_options* options, char** message) {
  const lumivert::Result result = lumivert::guarded([&] {
    lumivert::Prepared prepared;
    return lumivert::prepare(options, prepared);
  });
  if (message != nullptr) {
    *message = result.status == LUMIVERT_OK ? nullptr : lumivert::copy_for_caller(result.message);
  }
  return result.status;
}

void lumivert_report_free(lumivert_report* report) {
  if (report == nullptr) return;
  std::free(report->message);
  std::free(report->title);
  report->message = nullptr;
  report->title = nullptr;
}

char* lumivert_page_name(const char* input_name) {
  if (input_name == nullptr) return nullptr;
  try {
    return lumivert::copy_for_caller(lumivert::derive_output_name(input_name));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int lumivert_has_html_extension(const char* name) {
  return name != nullptr && lumivert::has_html_extension(name) ? 1 : 0;
}

int lumivert_buffer_write(void* context, const char* bytes, std::size_t size) {
  auto& buffer = *static_cast<lumivert_buffer*>(context);
  const std::size_t needed = buffer.size + size + 1;  // and the closing NUL
  if (needed <= buffer.size) return 1;                // wrapped around
  if (needed > buffer.capacity) {
    std::size_t capacity = buffer.capacity < 4096 ? 4096 : buffer.capacity;
    while (capacity < needed) capacity = capacity > SIZE_MAX / 2 ? needed : capacity * 2;
    char* grown = static_cast<char*>(std::realloc(buffer.data, capacity));
    if (grown == nullptr) return 1;
    buffer.data = grown;
    buffer.capacity = capacity;
  }
  std::memcpy(buffer.data + buffer.size, bytes, size);
  buffer.size += size;
  buffer.data[buffer.size] = '\0';
  return 0;
}

void lumivert_free(void* pointer) {
  std::free(pointer);
}

}  // extern "C"
