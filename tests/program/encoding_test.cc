// A document's own encoding, end to end: the code page each document gets under each kind of
// locale, UTF-16 and UTF-32 documents, --charset, and the character set that pages, the mail
// list and gateway responses declare.
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program/console.h"
#include "support/temp_dir.h"

namespace lumivert::testing {
namespace {

using namespace std::string_literals;

const std::string Utf8Text =
    "Caf\xC3\xA9 menu\n\nCr\xC3\xA8me & \xE2\x80\x9C"
    "fresh\xE2\x80\x9D\n";
const std::string Latin1Text = "Caf\xE9 menu\n\nCr\xE8me & more\n";
const std::string AsciiText = "Plain menu\n\nBread & butter\n";

// --- Helpers ---

enum class Wide { Utf16Le, Utf16Be, Utf32Le };

// text in UTF-16 or UTF-32, after its byte-order mark.
std::string encode(const std::u32string& text, Wide wide) {
  std::string bytes;
  const auto unit16 = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += wide == Wide::Utf16Le ? std::string{low, high} : std::string{high, low};
  };
  for (const char32_t c : U"\uFEFF" + text) {
    if (wide == Wide::Utf32Le) {
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((c >> shift) & 0xFF);
    } else if (c >= 0x10000) {
      unit16(0xD800 + ((c - 0x10000) >> 10));
      unit16(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit16(c);
    }
  }
  return bytes;
}

// The text of the UTF-8 document, with "\r\n" line ends, a character beyond U+FFFF, and two
// characters whose UTF-16BE holds the bytes 0D 0A (01 0D, 0A 05), which are no line end.
const std::u32string WideText = U"Caf\u00E9 menu\r\n\r\nCr\u00E8me & \U0001F600 \u010D\u0A05\r\n";
const std::string WideTextInUtf8 =
    "Caf\xC3\xA9 menu\n\nCr\xC3\xA8me & \xF0\x9F\x98\x80 \xC4\x8D\xE0\xA8\x85\n";

// Locales of character sets few systems install, made with localedef in a folder of their own
// (LOCPATH). Empty when localedef is missing or fails.
std::string make_locale(const ScopedTempDir& dir, const std::string& charmap,
                        const std::string& source, const std::string& name) {
  const std::string path = dir.file(name);
  const std::string command =
      "localedef -f " + charmap + " -i " + source + " " + path + " >/dev/null 2>&1";
  // localedef may warn about the locale source and still make the locale.
  if (std::system(command.c_str()) == -1) return "";
  return file_exists(path + "/LC_CTYPE") ? path : "";
}

bool has_c_utf8() {
  const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 == locale_t{}) return false;
  ::freelocale(utf8);
  return true;
}

// The character set line a page of charset begins with.
std::string charset_line(const std::string& charset) {
  return "<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=" +
         charset + "\">\n<TITLE>\n";
}

struct Converted {
  ProgramResult result;
  std::optional<std::string> page;  // nullopt: no page was made
};

// Converts document as in.txt in a fresh folder, with env added to the environment.
Converted convert(const std::string& document, std::vector<std::string> env,
                  std::vector<std::string> args = {"in.txt"}) {
  ScopedTempDir dir;
  write_file(dir.file("in.txt"), document);
  Converted converted{run_in(dir, args, env), std::nullopt};
  if (file_exists(dir.file("in.html"))) converted.page = read_file(dir.file("in.html"));
  return converted;
}

// --- Which code page a document gets ---

struct Expected {
  const char* charset;
  const char* heading;  // the first heading's text; nullptr: not looked at
};

struct DocumentCase {
  const char* name;
  std::string bytes;
  Expected c;       // C and POSIX: each document decides, plain ASCII is Latin-1
  Expected utf8;    // C.UTF-8: each document decides, plain ASCII is UTF-8
  Expected latin1;  // ISO-8859-1: 437 for every document, nothing looked at
  Expected koi8r;   // KOI8-R: 878 for every document
};

std::vector<DocumentCase> document_cases() {
  return {
      {"UTF-8",
       Utf8Text,
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"windows-1252", "Caf&Atilde;&copy; menu"},
       {"KOI8-R", "Caf\xC3\xA9 menu"}},
      // The mark is no part of the text where documents decide; elsewhere it is three bytes.
      {"UTF-8 with a byte-order mark",
       "\xEF\xBB\xBF" + Utf8Text,
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"windows-1252", "&iuml;&raquo;&iquest;Caf&Atilde;&copy; menu"},
       {"KOI8-R",
        "\xEF\xBB\xBF"
        "Caf\xC3\xA9 menu"}},
      {"a UTF-8 byte-order mark before Latin-1",
       "\xEF\xBB\xBF" + Latin1Text,
       {"UTF-8", "Caf\xE9 menu"},
       {"UTF-8", "Caf\xE9 menu"},
       {"windows-1252", "&iuml;&raquo;&iquest;Caf&eacute; menu"},
       {"KOI8-R", nullptr}},
      {"Latin-1",
       Latin1Text,
       {"windows-1252", "Caf&eacute; menu"},
       {"windows-1252", "Caf&eacute; menu"},
       {"windows-1252", "Caf&eacute; menu"},
       {"KOI8-R", "Caf\xE9 menu"}},
      {"Windows-1252 quotes",
       "\x93"
       "Fresh\x94 menu\n\nBread & butter\n",
       {"windows-1252",
        "\x93"
        "Fresh\x94 menu"},
       {"windows-1252",
        "\x93"
        "Fresh\x94 menu"},
       {"windows-1252",
        "\x93"
        "Fresh\x94 menu"},
       {"KOI8-R", nullptr}},
      {"ASCII",
       AsciiText,
       {"windows-1252", "Plain menu"},
       {"UTF-8", "Plain menu"},
       {"windows-1252", "Plain menu"},
       {"KOI8-R", "Plain menu"}},
      {"UTF-16LE",
       encode(WideText, Wide::Utf16Le),
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"windows-1252", nullptr},
       {"KOI8-R", nullptr}},
      {"UTF-16BE",
       encode(WideText, Wide::Utf16Be),
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"windows-1252", nullptr},
       {"KOI8-R", nullptr}},
      {"UTF-32LE",
       encode(WideText, Wide::Utf32Le),
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"UTF-8", "Caf\xC3\xA9 menu"},
       {"windows-1252", nullptr},
       {"KOI8-R", nullptr}},
      // Under other locales nothing is converted, so a broken UTF-16 document gets its page.
      {"UTF-16 with an odd byte count",
       "\xFF\xFE"
       "A\0B"s,
       {nullptr, nullptr},
       {nullptr, nullptr},
       {"windows-1252", nullptr},
       {"KOI8-R", nullptr}},
  };
}

// A locale, made with localedef when it is not one every system has.
struct LocaleCase {
  const char* name;
  Expected DocumentCase::*expected;
  const char* charmap = nullptr;  // for localedef; nullptr: C, POSIX or C.UTF-8
  const char* source = nullptr;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
  *out << c.name;
}

class DocumentEncoding : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(DocumentEncoding, EachDocumentGetsItsCodePage) {
  const LocaleCase& locale = GetParam();
  ScopedTempDir locales;
  std::vector<std::string> env = {std::string("LC_ALL=") + locale.name};
  if (locale.charmap != nullptr) {
    if (make_locale(locales, locale.charmap, locale.source, locale.name).empty()) {
      GTEST_SKIP() << "localedef cannot make " << locale.name;
    }
    env.push_back("LOCPATH=" + locales.path());
  } else if (std::string(locale.name) == "C.UTF-8" && !has_c_utf8()) {
    GTEST_SKIP() << "no C.UTF-8 locale on this system";
  }
  for (const DocumentCase& c : document_cases()) {
    SCOPED_TRACE(c.name);
    const Expected& expected = c.*locale.expected;
    const Converted converted = convert(c.bytes, env);
    if (expected.charset == nullptr) {
      EXPECT_EQ(converted.result.out, " ERROR in reading input file in.txt");
      EXPECT_EQ(converted.result.status, 0);
      EXPECT_FALSE(converted.page);
      continue;
    }
    EXPECT_EQ(converted.result.out, "");
    EXPECT_EQ(converted.result.status, 1);
    ASSERT_TRUE(converted.page);
    EXPECT_TRUE(converted.page->starts_with(charset_line(expected.charset)))
        << converted.page->substr(0, 120);
    if (expected.heading != nullptr) {
      EXPECT_NE(converted.page->find("<H1> " + std::string(expected.heading) + "</H1>"),
                std::string::npos)
          << *converted.page;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DocumentEncoding,
    ::testing::Values(LocaleCase{"C", &DocumentCase::c}, LocaleCase{"POSIX", &DocumentCase::c},
                      LocaleCase{"C.UTF-8", &DocumentCase::utf8},
                      LocaleCase{"en_US.ISO-8859-1", &DocumentCase::latin1, "ISO-8859-1", "en_US"},
                      LocaleCase{"ru_RU.KOI8-R", &DocumentCase::koi8r, "KOI8-R", "ru_RU"}),
    [](const ::testing::TestParamInfo<LocaleCase>& param) {
      std::string name = param.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A converted document is its UTF-8 text from then on: its page is the UTF-8 document's, byte
// for byte, line ends and all.
TEST(Transcoding, Utf16AndUtf32GiveThePageOfTheirUtf8) {
  for (const char* locale : {"LC_ALL=C", "LC_ALL=C.UTF-8"}) {
    const Converted utf8 = convert(WideTextInUtf8, {locale});
    ASSERT_TRUE(utf8.page);
    for (const Wide wide : {Wide::Utf16Le, Wide::Utf16Be, Wide::Utf32Le}) {
      SCOPED_TRACE(std::string(locale) + ", encoding " + std::to_string(static_cast<int>(wide)));
      const Converted converted = convert(encode(WideText, wide), {locale});
      EXPECT_EQ(converted.result.out, "");
      EXPECT_EQ(converted.page, utf8.page);
    }
  }
}

// A document that is not valid in the encoding of its mark makes no page, and leaves the page
// before as it was; the same happens to standard input.
TEST(Transcoding, BrokenUtf16OrUtf32IsAReadError) {
  const std::pair<const char*, std::string> cases[] = {
      {"odd byte count",
       "\xFF\xFE"
       "A\0B\0C"s},
      {"lone high surrogate",
       "\xFF\xFE"
       "A\0\x3D\xD8"
       "B\0"s},
      {"lone low surrogate", "\xFE\xFF\0A\xDE\x00"s},
      {"UTF-32 beyond U+10FFFF", "\xFF\xFE\0\0\0\0\x11\0"s},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ScopedTempDir dir;
    write_file(dir.file("in.txt"), bytes);
    write_file(dir.file("in.html"), "the page before\n");
    const ProgramResult result = run_in(dir, {"in.txt"});
    EXPECT_EQ(result.out, " ERROR in reading input file in.txt");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir.file("in.html")), "the page before\n");
    const ProgramResult piped = run_in(dir, {"-"}, {}, bytes);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err, " ERROR in reading input file -");
    EXPECT_EQ(piped.status, 0);
  }
}

// A UTF-16 document takes twice the bytes of its ASCII text: one longer than the bytes read at
// first is still converted whole, and the line limit counts its lines, not its bytes.
TEST(Transcoding, LongUtf16DocumentsAreCountedByTheirLines) {
  std::u32string lines;
  for (int i = 0; i < 8192; ++i) {
    const std::string number = std::to_string(i);
    lines += U"Line " + std::u32string(number.begin(), number.end()) + U" \u00E9\u20AC\U0001F600 " +
             std::u32string(580, U'x') + U"\n";
  }
  std::string lines_in_utf8;
  for (int i = 0; i < 8192; ++i) {
    lines_in_utf8 += "Line " + std::to_string(i) + " \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 " +
                     std::string(580, 'x') + "\n";
  }
  const std::string wide = encode(lines, Wide::Utf16Le);
  ASSERT_GT(wide.size(), 9'000'000u);
  const Converted utf8 = convert(lines_in_utf8, {});
  const Converted converted = convert(wide, {});
  EXPECT_EQ(converted.result.out, "");
  ASSERT_TRUE(converted.page && utf8.page);
  EXPECT_TRUE(*converted.page == *utf8.page) << "the page of the UTF-8 text";

  const Converted longer = convert(encode(lines + U"one line more\n", Wide::Utf16Le), {});
  EXPECT_EQ(longer.result.out, "\nFile too long, (more than 8192 lines) sorry. in.txt\n");
  EXPECT_FALSE(longer.page);
}

// Memory stays bounded: 200 MB of UTF-16 NULs (sparse on disk) are read and converted no further
// than the line limit needs.
TEST(Transcoding, HugeUtf16IsReadOnlyAsFarAsTheLineLimitNeeds) {
  ScopedTempDir dir;
  write_file(dir.file("big.txt"), "\xFF\xFE");
  ASSERT_EQ(::truncate(dir.file("big.txt").c_str(), 200ll << 20), 0);
  const ProgramResult big = run_in(dir, {"big.txt"});
  EXPECT_EQ(big.out, "\nFile too long, (more than 8192 lines) sorry. big.txt\n");
  // The bound is the plain program's: a sanitizer's shadow memory and quarantine count too.
#if !defined(__SANITIZE_ADDRESS__)
  if (!program_is_wrapped()) {
    EXPECT_LT(big.max_rss_kb, 64 * 1024);
  }
#endif
}

// --- The character set chosen on the command line ---

TEST(CharsetOption, SetsTheCodePageForTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string document;
    const char* charset;   // nullptr: no character set line (code page 850)
    const char* expected;  // a line of the page
  };
  const Case cases[] = {
      {"UTF-8 taken as KOI8-R",
       {"--charset=KOI8-R", "in.txt"},
       Utf8Text,
       "KOI8-R",
       "<H1> Caf\xC3\xA9 menu</H1>"},
      {"UTF-8 taken as latin1",
       {"in.txt", "--charset=latin1"},
       Utf8Text,
       "windows-1252",
       "<H1> Caf&Atilde;&copy; menu</H1>"},
      {"Latin-1 taken as UTF-8",
       {"--charset=utf-8", "in.txt"},
       Latin1Text,
       "UTF-8",
       "<H1> Caf\xE9 menu</H1>"},
      // A chosen code page turns nothing into UTF-8 and keeps a mark as three bytes.
      {"no mark is dropped",
       {"--charset=utf8", "in.txt"},
       "\xEF\xBB\xBF" + Utf8Text,
       "UTF-8",
       "<H1> \xEF\xBB\xBF"
       "Caf\xC3\xA9 menu</H1>"},
      {"no UTF-16 is converted",
       {"--charset=latin1", "in.txt"},
       "\xFF\xFE"
       "A\0B"s,
       "windows-1252",
       "&yuml;&thorn;A"},
      {"names as locales spell them",
       {"--charset=ibm_866", "in.txt"},
       AsciiText,
       "IBM866",
       "<META CONTENT=\"en\" NAME=\"Language\">"},
      {"/r marks the page as Russian",
       {"/r", "in.txt"},
       AsciiText,
       "IBM866",
       "<META CONTENT=\"ru\" NAME=\"Language\">"},
      {"code page 850 declares nothing",
       {"--charset=CP850", "in.txt"},
       Latin1Text,
       nullptr,
       "<H1> Caf&Uacute; menu</H1>"},
      // The later of /p and --charset picks the code page; /p takes the language line away.
      {"later than /p",
       {"/p", "--charset=windows-1251", "in.txt"},
       AsciiText,
       "windows-1251",
       "<TITLE>\nPlain menu\n</TITLE>\n<META CONTENT=\"1.0\" NAME=\"Version\">\n<META CONTENT"},
      {"earlier than /p",
       {"--charset=windows-1251", "/p", "in.txt"},
       AsciiText,
       nullptr,
       "<TITLE>\nPlain menu\n</TITLE>\n<META CONTENT=\"1.0\" NAME=\"Version\">\n<META CONTENT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted converted = convert(c.document, {"LC_ALL=C.UTF-8"}, c.args);
    EXPECT_EQ(converted.result.out, "");
    EXPECT_EQ(converted.result.status, 1);
    ASSERT_TRUE(converted.page);
    if (c.charset != nullptr) {
      EXPECT_TRUE(converted.page->starts_with(charset_line(c.charset)))
          << converted.page->substr(0, 120);
    } else {
      EXPECT_TRUE(converted.page->starts_with("<HTML>\n<HEAD>\n<TITLE>\n"));
    }
    EXPECT_NE(converted.page->find(c.expected), std::string::npos) << *converted.page;
  }
}

// A command line the program cannot follow ends the run before anything is read or written.
TEST(CharsetOption, UnknownNamesAndOptionsAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"unknown character set",
       {"--charset=EBCDIC", "in.txt"},
       " ERROR: unknown character set EBCDIC"},
      {"no character set", {"in.txt", "--charset="}, " ERROR: unknown character set "},
      {"the name as a word of its own",
       {"--charset", "UTF-8", "in.txt"},
       std::string(" ERROR: unknown option --charset") + Usage},
      {"unknown option",
       {"in.txt", "--frobnicate"},
       std::string(" ERROR: unknown option --frobnicate") + Usage},
      {"in mail mode too", {"/m", "--mail"}, std::string(" ERROR: unknown option --mail") + Usage},
      {"before too many names",
       {"a", "b", "c", "--x=1"},
       std::string(" ERROR: unknown option --x=1") + Usage},
      {"--help with a value",
       {"--help=all"},
       std::string(" ERROR: unknown option --help=all") + Usage},
      {"--help with an input shows the usage and the long options",
       {"--help", "in.txt"},
       std::string(Usage) + std::string(text::LongOptionsHelp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    write_file(dir.file("in.txt"), AsciiText);
    write_file(dir.file("From x"), "From x\n\nmail\n");
    const ProgramResult result = run_in(dir, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(file_exists(dir.file("in.html")));
    EXPECT_FALSE(file_exists(dir.file("mailindex")));
  }
}

// --- Mail mode ---

// Each mail decides its own code page; the list page declares the last page's, and without a
// page the run's.
TEST(MailEncoding, EachMailDecidesAndTheListFollowsTheLastPage) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::vector<std::pair<std::string, std::string>> mails;  // in name order
    std::vector<std::string> args;
    std::vector<const char*> charsets;  // of each page, then of the list page
  };
  const std::string head = "From sender Tue Mar  3 1998\nSubject: menu\n\n";
  const Case cases[] = {
      {"C locale",
       {"LC_ALL=C"},
       {{"1-latin1", head + Latin1Text},
        {"2-ascii", head + AsciiText},
        {"3-utf8", "\xEF\xBB\xBF" + head + Utf8Text}},
       {"/m"},
       {"windows-1252", "windows-1252", "UTF-8", "UTF-8"}},
      {"UTF-8 locale",
       {"LC_ALL=C.UTF-8"},
       {{"1-utf8", head + Utf8Text}, {"2-latin1", head + Latin1Text}},
       {"/m"},
       {"UTF-8", "windows-1252", "windows-1252"}},
      {"no mail page: the locale's", {"LC_ALL=C.UTF-8"}, {}, {"/m"}, {"UTF-8"}},
      {"no mail page: the chosen one",
       {"LC_ALL=C.UTF-8"},
       {},
       {"/m", "--charset=KOI8-R"},
       {"KOI8-R"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    for (const auto& [name, text] : c.mails) write_file(dir.file(name), text);
    const ProgramResult result = run_in(dir, c.args, c.env);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 1);
    for (std::size_t i = 0; i < c.charsets.size(); ++i) {
      const std::string page = i < c.mails.size() ? c.mails[i].first + ".html" : "mailindex.html";
      SCOPED_TRACE(page);
      EXPECT_TRUE(read_file(dir.file(page)).starts_with(charset_line(c.charsets[i])));
    }
  }
}

// --- Gateway mode ---

// The header names the document's character set and comes first, before any message; it is
// plain when lumivert.txt cannot be opened or the page is of code page 850.
TEST(GatewayEncoding, HeaderNamesTheDocumentsCharacterSet) {
  ScopedTempDir locales;
  const std::string unknown = make_locale(locales, "ISO-8859-15", "en_US", "en_US.ISO-8859-15");
  const std::string cp850 = make_locale(locales, "IBM850", "en_US", "en_US.IBM850");
  std::string too_long;
  for (int i = 0; i < 8193; ++i) too_long += "line\n";
  struct Case {
    const char* name;
    std::optional<std::string> document;  // nullopt: no lumivert.txt
    std::vector<std::string> env;
    std::string response_start;
    int status;
    bool needs_locales = false;
  };
  const std::string locpath = "LOCPATH=" + locales.path();
  const Case cases[] = {
      {"UTF-8 in the C locale",
       Utf8Text,
       {"LC_ALL=C"},
       "Content-type: text/html; charset=UTF-8\n\n" + charset_line("UTF-8"),
       1},
      {"Latin-1 in a UTF-8 locale",
       Latin1Text,
       {"LC_ALL=C.UTF-8"},
       "Content-type: text/html; charset=windows-1252\n\n" + charset_line("windows-1252"),
       1},
      {"UTF-16",
       encode(WideText, Wide::Utf16Be),
       {"LC_ALL=C"},
       "Content-type: text/html; charset=UTF-8\n\n" + charset_line("UTF-8"),
       1},
      {"too long",
       too_long,
       {"LC_ALL=C"},
       "Content-type: text/html; charset=windows-1252\n\n"
       "\nFile too long, (more than 8192 lines) sorry. lumivert.txt\n",
       1},
      {"broken UTF-16",
       "\xFF\xFE"
       "A"s,
       {"LC_ALL=C.UTF-8"},
       "Content-type: text/html; charset=UTF-8\n\n ERROR in reading input file lumivert.txt",
       0},
      {"no input",
       std::nullopt,
       {"LC_ALL=C"},
       "Content-type: text/html\n\n ERROR in opening input file lumivert.txt",
       0},
      {"unknown character set",
       AsciiText,
       {"LC_ALL=en_US.ISO-8859-15", locpath},
       "Content-type: text/html; charset=windows-1252\n\n\noops! can't recognize codepage \n" +
           charset_line("windows-1252"),
       1,
       true},
      {"code page 850",
       Latin1Text,
       {"LC_ALL=en_US.IBM850", locpath},
       "Content-type: text/html\n\n<HTML>\n<HEAD>\n<TITLE>\n",
       1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_locales && (unknown.empty() || cp850.empty())) continue;  // no localedef
    ScopedTempDir dir;
    write_file(dir.file("lumivert.gate"), "");
    if (c.document) write_file(dir.file("lumivert.txt"), *c.document);
    std::vector<std::string> env = c.env;
    env.push_back("GATEWAY_INTERFACE=CGI/1.1");
    const ProgramResult result = run_in(dir, {}, env);
    EXPECT_TRUE(result.out.starts_with(c.response_start)) << result.out.substr(0, 200);
    EXPECT_EQ(result.status, c.status);
    if (c.status == 0 && c.document) {
      EXPECT_EQ(result.out, c.response_start);
      EXPECT_TRUE(file_exists(dir.file("lumivert.txt"))) << "the request's text is kept";
    }
  }
}

}  // namespace
}  // namespace lumivert::testing
