// The C library: one document from memory to a page handed to the caller, through the engine.
// Nothing here prints, exits or keeps state between calls.
#include "lumivert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/generator.h"
#include "common/language.h"
#include "engine/engine.h"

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

// The page's options for the caller's; a failure for options that make no sense.
Failure read_options(const lumivert_options& given, PageOptions& options) {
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

template <typename Number>
std::string text_of(Number number) {
  return std::to_string(number);
}

Failure convert(const lumivert_options& given, const char* input, std::size_t size,
                lumivert_write_fn write, void* context) {
  const std::size_t limit = given.max_input_bytes;
  if (limit != 0 && size > limit) {
    return fail(LUMIVERT_TOO_LARGE, "the input of " + std::to_string(size) +
                                        " bytes is longer than max_input_bytes, " +
                                        std::to_string(limit));
  }
  PageOptions options;
  if (Failure bad = read_options(given, options); bad.status != LUMIVERT_OK) return bad;
  RunSettings settings;
  prepare_settings(given, settings);
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  CallerSink caller{write, context};
  const Sink sink{&caller, nullptr, write_to_caller};
  const Source source{
      std::string_view(size == 0 ? "" : input, size), is_set(given.name) ? given.name : "", {}};
  const Outcome outcome = convert_document(options, settings, source, *scratch, sink);
  switch (outcome.status) {
    case Status::Converted: return {};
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
