#include "modern/language.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivert {
namespace {

// The modern page's guess reads characters, not runs of bytes: German umlauts in a row are no
// Cyrillic, and a Russian word in English text leaves it English.
TEST(GuessUtf8Language, CyrillicLettersMustOutnumberTheOthers) {
  const std::string russian = "\u041F\u0440\u0438\u0432\u0435\u0442, \u043C\u0438\u0440";
  struct Case {
    const char* name;
    std::string text;
    Language expected;
  };
  const Case cases[] = {
      {"Empty", "", Language::English},
      {"Ascii", "The boats leave at seven.\n", Language::English},
      {"GermanUmlautsInARow", "Gr\u00F6\u00DFe Stra\u00DFe, \u00E4\u00F6\u00FC\u00DF.\n",
       Language::English},
      {"Russian", russian + ".\n", Language::Russian},
      {"RussianInABlockOfSixteen", russian + " " + russian + " " + russian + "\n",
       Language::Russian},
      {"RussianWordsInEnglish",
       "The crews say hello, or " + russian + ", to every passenger on the night boats.\n",
       Language::English},
      {"RussianWithAnAddress", russian + " " + russian + " http://x.ru\n", Language::Russian},
      {"Japanese", "\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\n", Language::English},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(guess_utf8_language(c.text), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace lumivert
