// The C library: one document from memory to a page handed to the caller, through the program's
// own per-file pipeline. Nothing here prints, exits or keeps state between calls.
#include "lumivert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "html/code_page.h"
#include "run/command_line.h"
#include "run/console.h"
#include "run/convert.h"
#include "run/run.h"
#include "run/run_state.h"

namespace lumivert {
namespace {

// 64 MiB: a pasted text or a large manual, not a whole archive in one call.
constexpr std::size_t DefaultMaxInputBytes = std::size_t{64} << 20;

// A conversion's outcome, as the C caller sees it.
struct Failure {
  lumivert_status status = LUMIVERT_OK;
  std::string message;
};

Failure fail(lumivert_status status, std::string message) {
  return Failure{status, std::move(message)};
}

bool is_set(const char* text) {
  return text != nullptr;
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

// The program's options for the caller's; a failure for options that make no sense.
Failure read_options(const lumivert_options& given, RunOptions& options) {
  if (given.profile != LUMIVERT_CLASSIC && given.profile != LUMIVERT_HTML5) {
    return fail(LUMIVERT_BAD_ARGUMENT, "profile is neither LUMIVERT_CLASSIC nor LUMIVERT_HTML5");
  }
  options.html5 = given.profile == LUMIVERT_HTML5;
  if (!options.html5) {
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
  options.mail_mode = given.mail != 0;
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

// The state of one conversion: the code page its bytes decide, as in a UTF-8 locale, and files
// only in the base folder.
void prepare_state(const lumivert_options& given, RunState& state) {
  state.code_page_queried = true;
  state.process_code_page = 1208;
  state.per_document_code_page = true;
  state.date = creation_date();
  ImageFolder folder;
  folder.enabled = is_set(given.base_folder);
  if (folder.enabled) {
    folder.prefix = given.base_folder;
    if (!folder.prefix.empty() && folder.prefix.back() != '/') folder.prefix.push_back('/');
    folder.only_beneath = true;
    state.ini_path = folder.prefix + "lumivert.ini";
  }
  state.images.folder = folder;
  state.modern_images.folder = std::move(folder);
}

// --- Streams over the caller's memory and write function ---

struct Sink {
  lumivert_write_fn write;
  void* context;
  bool refused = false;
};

ssize_t write_to_sink(void* cookie, const char* bytes, std::size_t size) {
  Sink& sink = *static_cast<Sink*>(cookie);
  if (sink.refused) return -1;
  if (size != 0 && sink.write(sink.context, bytes, size) != 0) {
    sink.refused = true;
    return -1;
  }
  return static_cast<ssize_t>(size);
}

struct CloseStream {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using Stream = std::unique_ptr<std::FILE, CloseStream>;

Stream open_input(const char* input, std::size_t size) {
  // fmemopen wants a buffer even for no bytes.
  static constexpr char Nothing[1] = {};
  void* bytes = const_cast<char*>(size == 0 ? Nothing : input);
  return Stream(::fmemopen(bytes, size, "r"));
}

Stream open_output(Sink& sink) {
  const cookie_io_functions_t functions{nullptr, write_to_sink, nullptr, nullptr};
  Stream stream(::fopencookie(&sink, "w", functions));
  // Each piece of the page goes to the caller as the pipeline hands it over.
  if (stream) std::setvbuf(stream.get(), nullptr, _IONBF, 0);
  return stream;
}

// "\nFile too long, (more than 8192 lines) sorry. \n" -> "File too long, (more than 8192
// lines) sorry."
std::string trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \n");
  if (start == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \n");
  return std::string(text.substr(start, end + 1 - start));
}

Failure convert(const lumivert_options& given, const char* input, std::size_t size,
                lumivert_write_fn write, void* context) {
  const std::size_t limit = given.max_input_bytes;
  if (limit != 0 && size > limit) {
    return fail(LUMIVERT_TOO_LARGE, "the input of " + std::to_string(size) +
                                        " bytes is longer than max_input_bytes, " +
                                        std::to_string(limit));
  }
  RunOptions options;
  if (Failure bad = read_options(given, options); bad.status != LUMIVERT_OK) return bad;
  auto state = std::make_unique_for_overwrite<RunState>();
  prepare_state(given, *state);

  const Stream in = open_input(input, size);
  Sink sink{write, context};
  const Stream out = open_output(sink);
  if (!in || !out) return fail(LUMIVERT_NO_MEMORY, "out of memory");
  std::string kept;
  const Console console{nullptr, nullptr, &kept};
  const std::string name = is_set(given.name) ? given.name : "";
  PageFrame frame;
  frame.address_section = options.address_section;
  const FileOutcome outcome =
      convert_stream(*state, options, options.mail_mode, in.get(), name, frame, out.get(), console);
  if (outcome == FileOutcome::TooLong) {
    if (kept.empty()) return fail(LUMIVERT_BAD_INPUT, "not a mail: its first line starts none");
    return fail(LUMIVERT_TOO_LARGE, trimmed(kept));
  }
  if (outcome == FileOutcome::Failed) {
    return fail(LUMIVERT_BAD_INPUT, "not valid in the encoding its byte-order mark names");
  }
  if (std::fflush(out.get()) != 0 || std::ferror(out.get()) != 0 || sink.refused) {
    return fail(LUMIVERT_WRITE_FAILED, "the write function refused the page");
  }
  return {};
}

char* copy_for_caller(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace
}  // namespace lumivert

extern "C" {

const char* lumivert_version(void) {
  return LUMIVERT_VERSION_STRING;
}

lumivert_options lumivert_default_options(void) {
  lumivert_options options{};
  options.profile = LUMIVERT_CLASSIC;
  options.max_input_bytes = lumivert::DefaultMaxInputBytes;
  return options;
}

lumivert_status lumivert_convert(const lumivert_options* options, const char* input,
                                 std::size_t size, lumivert_write_fn write, void* context,
                                 char** message) {
  using lumivert::Failure;
  Failure failure;
  if (options == nullptr || write == nullptr || (input == nullptr && size != 0)) {
    failure = lumivert::fail(LUMIVERT_BAD_ARGUMENT, options == nullptr ? "options is NULL"
                                                    : write == nullptr
                                                        ? "write is NULL"
                                                        : "input is NULL but size is not 0");
  } else {
    try {
      failure = lumivert::convert(*options, input, size, write, context);
    } catch (const std::bad_alloc&) {
      failure = lumivert::fail(LUMIVERT_NO_MEMORY, "out of memory");
    } catch (const std::exception& error) {
      // std::length_error and the like: a size the library cannot hold.
      failure = lumivert::fail(LUMIVERT_NO_MEMORY, error.what());
    }
  }
  if (message != nullptr) {
    *message = failure.status == LUMIVERT_OK ? nullptr : lumivert::copy_for_caller(failure.message);
  }
  return failure.status;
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
