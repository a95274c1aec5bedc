#include "common/code_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace lumivert {
namespace {

struct CharsetCase {
  std::string_view charset;
  std::optional<int> code_page;
};

// Every name the locale may report for the code pages the program knows, in the spellings
// glibc and other systems use, and names it must not mistake for one of them.
constexpr CharsetCase CharsetCases[] = {
    {"ANSI_X3.4-1968", 437},
    {"ASCII", 437},
    {"US-ASCII", 437},
    {"ISO-8859-1", 437},
    {"ISO8859-1", 437},
    {"iso_8859_1", 437},
    {"CP437", 437},
    {"IBM437", 437},
    {"CP850", 850},
    {"ibm-850", 850},
    {"CP866", 866},
    {"IBM866", 866},
    {"UTF-8", 1208},
    {"utf8", 1208},
    {"KOI8-R", 878},
    {"koi8r", 878},
    {"CP1251", 1251},
    {"WINDOWS-1251", 1251},
    {"CP1252", 1252},
    {"windows-1252", 1252},
    {"ISO-8859-15", std::nullopt},
    {"ISO-8859-5", std::nullopt},
    {"KOI8-U", std::nullopt},
    {"UTF-16", std::nullopt},
    {"CP8500", std::nullopt},
    {"ASCII ", std::nullopt},
    {"", std::nullopt},
};

TEST(CodePageFromCharset, NamesEveryKnownCharsetAndNoOther) {
  for (const CharsetCase& c : CharsetCases) {
    SCOPED_TRACE(c.charset);
    EXPECT_EQ(code_page_from_charset(c.charset), c.code_page);
  }
}

}  // namespace
}  // namespace lumivert
