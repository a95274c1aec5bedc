// The title a line makes: the classic page's from its first text line, the modern page's from
// the line its structure pass takes for the title.
#pragma once

#include <string>
#include <string_view>

namespace lumivert {

// White space runs made single spaces, a long line cut after a word and marked with " ...".
void capture_title(std::string_view line, std::string& title);

}  // namespace lumivert
