// The language of the modern page.
#pragma once

#include <string_view>

#include "common/language.h"

namespace lumivert {

// The language of clean UTF-8 text: Russian when Cyrillic letters outnumber the other characters
// outside ASCII and make up more than an eighth of its bytes, else English.
Language guess_utf8_language(std::string_view text);

}  // namespace lumivert
