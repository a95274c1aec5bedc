// The language a page declares: the classic page's Language META line, the modern page's lang.
#pragma once

#include <string_view>

namespace lumivert {

// The classic page keeps it from document to document within a run.
enum class Language : int {
  Unset = -1,
  Russian = 0,
  English = 1,
};

// A language tag as pages write them: "en", "pt-BR", "sr-Latn-RS", "de-CH-1996": subtags of 1 to
// 8 letters and digits joined by "-", the first of 2 to 8 letters.
bool is_language_tag(std::string_view tag);

}  // namespace lumivert
