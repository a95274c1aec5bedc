// Fuzzing the whole conversion of one document in memory: entity table, both passes, markup,
// links and the page frame, exactly as a run converts a file, with no file and no console output.
//
// The first byte picks the settings: bit 0 smart anchors, bits 1-2 the code page (437, 850, 866,
// 1208), bit 3 the mail flag, bit 4 the address section. The rest is the document.
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "html/frame.h"
#include "run/convert.h"
#include "run/run_state.h"

namespace lumivert::fuzzing {
namespace {

constexpr std::array<int, 4> CodePages = {437, 850, 866, 1208};
constexpr std::string_view PageStart = "<HTML>\n<HEAD>\n<TITLE>\n";
constexpr std::string_view PageEnd = "\n</BODY>\n</HTML>\n";

struct Settings {
  bool smart_anchors = false;
  int code_page = 437;
  bool mail = false;
  bool address_section = false;
};

Settings settings_from(std::uint8_t byte) {
  Settings settings;
  settings.smart_anchors = (byte & 1) != 0;
  settings.code_page = CodePages[(byte >> 1) & 3];
  settings.mail = (byte & 8) != 0;
  settings.address_section = (byte & 16) != 0;
  return settings;
}

// Console messages (list check, too long) go nowhere; /dev/null is opened once per process.
std::FILE* quiet_console() {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  return sink;
}

// An input stream that hands out the document a few bytes per read, as a pipe may.
struct Trickle {
  std::string_view rest;
};

ssize_t trickle_read(void* cookie, char* buffer, std::size_t size) {
  auto* trickle = static_cast<Trickle*>(cookie);
  const std::size_t n = std::min({size, trickle->rest.size(), std::size_t{7}});
  std::memcpy(buffer, trickle->rest.data(), n);
  trickle->rest.remove_prefix(n);
  return static_cast<ssize_t>(n);
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

struct Conversion {
  FileOutcome outcome = FileOutcome::Failed;
  std::string page;
};

// Converts document with a fresh run state, as a run of its own would.
Conversion convert(const std::string& document, const Settings& settings, bool trickle) {
  auto state = std::make_unique_for_overwrite<RunState>();
  state->code_page_queried = true;
  state->process_code_page = settings.code_page;
  state->date = Date{1998, 3, 7};
  RunOptions options;
  options.smart_anchors = settings.smart_anchors;

  Trickle source{document};
  std::FILE* input = nullptr;
  if (trickle) {
    input =
        fopencookie(&source, "r", cookie_io_functions_t{trickle_read, nullptr, nullptr, nullptr});
  } else if (document.empty()) {
    input = std::fopen("/dev/null", "r");  // fmemopen may refuse a buffer of size 0
  } else {
    input = fmemopen(const_cast<char*>(document.data()), document.size(), "r");
  }
  require(input != nullptr, "the input stream opens");

  char* buffer = nullptr;
  std::size_t length = 0;
  std::FILE* output = open_memstream(&buffer, &length);
  require(output != nullptr, "the output stream opens");
  PageFrame frame;
  frame.address_section = settings.address_section;

  Conversion result;
  const Console console{quiet_console(), quiet_console()};
  result.outcome =
      convert_stream(*state, options, settings.mail, input, "doc.txt", frame, output, console);
  std::fclose(input);
  std::fclose(output);
  const std::unique_ptr<char, FreeDeleter> owned(buffer);
  result.page.assign(buffer, length);
  return result;
}

bool holds_link_characters(std::string_view text) {
  return text.find_first_of(".:@") != std::string_view::npos;
}

std::string replaced_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

void check_page_frame(const Conversion& conversion) {
  require(conversion.outcome != FileOutcome::Failed, "a document in memory never fails");
  if (conversion.outcome == FileOutcome::TooLong) {
    require(conversion.page.empty(), "a refused document gets no page");
    return;
  }
  require(conversion.page.starts_with(PageStart), "a page begins with its head");
  require(conversion.page.ends_with(PageEnd), "a page ends with the closing line and </HTML>");
}

// No "<" of the document reaches the page as markup. Without ".", ":" and "@" no address or image
// name can be recognised, and "<" and ">" then take the same path through the whole program:
// both are plain text characters for the line classes, both lie below 0x80 for the language
// count, and both become 4-character entities in the body and in the title. So the page of the
// document with every "<" turned into ">" must equal the page of the document itself with every
// "&lt;" turned into "&gt;". A "<" that slipped through unescaped would stand where the other
// page has "&gt;" (or ">"); the program's own tags hold no "&lt;" and are left alone.
void check_no_markup_injected(const std::string& document, const Settings& settings,
                              const Conversion& conversion) {
  if (holds_link_characters(document) || document.find('<') == std::string::npos) return;
  std::string harmless = document;
  for (char& c : harmless) {
    if (c == '<') c = '>';
  }
  const Conversion reference = convert(harmless, settings, false);
  require(reference.outcome == conversion.outcome, "'<' and '>' take the same path");
  require(replaced_all(conversion.page, "&lt;", "&gt;") == reference.page,
          "every '<' of the document is written as &lt;");
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivert::fuzzing;
  if (size == 0) return 0;
  const Settings settings = settings_from(data[0]);
  const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Conversion first = convert(document, settings, false);
  check_page_frame(first);
  const Conversion again = convert(document, settings, true);
  require(again.outcome == first.outcome && again.page == first.page,
          "the same document gives the same page, also when read a few bytes at a time");
  check_no_markup_injected(document, settings, first);
  return 0;
}
