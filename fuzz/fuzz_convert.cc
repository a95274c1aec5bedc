// Fuzzing the whole conversion of one document in memory: entity table, both passes, markup,
// links and the page frame, exactly as a run converts a file, with no file and no console output.
//
// The first byte picks the settings: bit 0 smart anchors, bits 1-2 the code page (437, 850, 866,
// 1208), bit 3 the mail flag, bit 4 the address section, bit 5 a locale that lets the document's
// own bytes decide its code page (and convert UTF-16 and UTF-32). The rest is the document.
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

#include "engine/engine.h"
#include "fuzz_check.h"

namespace lumivert::fuzzing {
namespace {

constexpr std::array<int, 4> CodePages = {437, 850, 866, 1208};
constexpr std::string_view PageStart = "<HTML>\n<HEAD>\n";
constexpr std::string_view PageEnd = "\n</BODY>\n</HTML>\n";

struct Settings {
  bool smart_anchors = false;
  int code_page = 437;
  bool mail = false;
  bool address_section = false;
  bool per_document = false;
};

Settings settings_from(std::uint8_t byte) {
  Settings settings;
  settings.smart_anchors = (byte & 1) != 0;
  settings.code_page = CodePages[(byte >> 1) & 3];
  settings.mail = (byte & 8) != 0;
  settings.address_section = (byte & 16) != 0;
  settings.per_document = (byte & 32) != 0;
  return settings;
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

bool append_piece(void* context, std::string_view piece) {
  static_cast<std::string*>(context)->append(piece);
  return true;
}

struct Conversion {
  Status status = Status::Converted;
  std::string page;
};

// Converts document with a fresh scratch, as a run of its own would, read from a stream as the
// program reads a file.
Conversion convert(const std::string& document, const Settings& settings, bool trickle) {
  const auto scratch = std::make_unique_for_overwrite<Scratch>();
  RunSettings run;
  run.locale.code_page = settings.code_page;
  run.locale.per_document = settings.per_document;
  run.date = Date{1998, 3, 7};
  PageOptions options;
  options.smart_anchors = settings.smart_anchors;
  options.mail = settings.mail;
  options.address_section = settings.address_section;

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
  require(read_document_for(options, input, scratch->document), "the input is read");
  std::fclose(input);

  Conversion result;
  const Sink sink{&result.page, nullptr, append_piece};
  const Source bytes{scratch->document.text(), "doc.txt", {}};
  result.status = convert_document(options, run, bytes, *scratch, sink).status;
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

// A document that begins with a UTF-16 or UTF-32 byte-order mark is converted to UTF-8 where its
// own bytes decide, and may then turn out not to be valid in that encoding.
bool is_converted(const std::string& document, const Settings& settings) {
  return settings.per_document && (document.starts_with("\xFF\xFE") ||
                                   document.starts_with(std::string_view("\0\0\xFE\xFF", 4)) ||
                                   document.starts_with("\xFE\xFF"));
}

void check_page_frame(const std::string& document, const Settings& settings,
                      const Conversion& conversion) {
  require(conversion.status != Status::BadEncoding || is_converted(document, settings),
          "a document in memory fails only when its UTF-16 or UTF-32 is broken");
  if (conversion.status == Status::BadEncoding) {
    require(conversion.page.empty(), "a broken document gets no page");
    return;
  }
  if (conversion.status == Status::TooManyLines || conversion.status == Status::NotMail) {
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
  // Converted text changes in other characters than "<" when a byte 3C of it becomes 3E.
  if (is_converted(document, settings)) return;
  std::string harmless = document;
  for (char& c : harmless) {
    if (c == '<') c = '>';
  }
  const Conversion reference = convert(harmless, settings, false);
  require(reference.status == conversion.status, "'<' and '>' take the same path");
  require(replaced_all(conversion.page, "&lt;", "&gt;") == reference.page,
          "every '<' of the document is written as &lt;");
}

// --- The page's own tags ---

// Every tag the frame, the markup and the link pass write. In a pattern, "*" stands for an
// attribute value (bytes other than '"', '<', '>' and '&') up to the pattern's next character,
// and "#" for one or more decimal digits.
constexpr std::array<std::string_view, 33> PageTags = {
    // The frame.
    "<HTML>",
    "</HTML>",
    "<HEAD>",
    "</HEAD>",
    "<TITLE>",
    "</TITLE>",
    "<META HTTP-EQUIV=\"*\" CONTENT=\"*\">",
    "<META CONTENT=\"*\" NAME=\"*\">",
    "<BODY TEXT=\"*\" BGCOLOR=\"*\" LINK=\"*\" VLINK=\"*\">",
    "</BODY>",
    "<!--*-->",
    "<ADDRESS>",
    "</ADDRESS>",
    "<font size=1>",
    "</font>",
    "<br>",
    // The markup.
    "<P>",
    "<H1>",
    "</H1>",
    "<H2>",
    "</H2>",
    "<CENTER>",
    "</CENTER>",
    "<DL>",
    "</DL>",
    "<DT>",
    "<PRE>",
    "</PRE>",
    "<HR>",
    // The link pass (and the frame's address section).
    "<A HREF=\"*\">",
    "</A>",
    "<IMG src=\"*\" BORDER=0 ALT=\"*\">",
    "<IMG src=\"*\" WIDTH=# HEIGHT=# BORDER=0 ALT=\"*\">",
};

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool is_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_value_byte(char c) {
  return c != '"' && c != '<' && c != '>' && c != '&';
}

// The length of the tag pattern describes at page[at], or 0 when it does not match there.
std::size_t match_tag(std::string_view page, std::size_t at, std::string_view pattern) {
  std::size_t i = at;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] == '*') {
      const char stop = k + 1 < pattern.size() ? pattern[k + 1] : '\0';
      while (i < page.size() && is_value_byte(page[i]) && page[i] != stop) ++i;
    } else if (pattern[k] == '#') {
      const std::size_t digits = i;
      while (i < page.size() && is_digit(page[i])) ++i;
      if (i == digits) return 0;
    } else {
      if (i == page.size() || page[i] != pattern[k]) return 0;
      ++i;
    }
  }
  return i - at;
}

std::size_t tag_length(std::string_view page, std::size_t at) {
  for (const std::string_view pattern : PageTags) {
    const std::size_t length = match_tag(page, at, pattern);
    if (length != 0) return length;
  }
  return 0;
}

// The length of the entity at page[at] ("&name;" or "&#123;"), or 0.
std::size_t entity_length(std::string_view page, std::size_t at) {
  std::size_t i = at + 1;
  const bool numeric = i < page.size() && page[i] == '#';
  if (numeric) ++i;
  const std::size_t name = i;
  while (i < page.size() && (is_digit(page[i]) || (!numeric && is_letter(page[i])))) ++i;
  if (i == name || (!numeric && !is_letter(page[name]))) return 0;
  return i < page.size() && page[i] == ';' ? i + 1 - at : 0;
}

// Every tag the program writes reaches the page whole. Without an ini file every "<", ">" and
// "&" of the document becomes an entity, so in the page each "<" begins one of the program's
// own tags, the ">" that closes it is the only ">" outside entities, and each "&" begins an
// entity. A document without ";" shows whether an entity kept its "&": every ";" of its page
// then ends an entity.
void check_own_tags_whole(const std::string& document, const Conversion& conversion) {
  const std::string_view page = conversion.page;
  const bool document_has_semicolon = document.find(';') != std::string::npos;
  std::size_t i = 0;
  while (i < page.size()) {
    const char c = page[i];
    std::size_t length = 1;
    if (c == '<') {
      length = tag_length(page, i);
      require(length != 0, "every '<' of the page begins one of the program's tags, whole");
    } else if (c == '&') {
      length = entity_length(page, i);
      require(length != 0, "every '&' of the page begins an entity");
    } else {
      require(c != '>', "every '>' of the page closes one of the program's tags");
      require(c != ';' || document_has_semicolon, "every ';' the document lacks ends an entity");
    }
    i += length;
  }
}

}  // namespace
}  // namespace lumivert::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumivert::fuzzing;
  if (size == 0) return 0;
  const Settings settings = settings_from(data[0]);
  const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);

  const Conversion first = convert(document, settings, false);
  check_page_frame(document, settings, first);
  const Conversion again = convert(document, settings, true);
  require(again.status == first.status && again.page == first.page,
          "the same document gives the same page, also when read a few bytes at a time");
  check_no_markup_injected(document, settings, first);
  check_own_tags_whole(document, first);
  return 0;
}
