// Opening a finished page in the desktop's browser.
#pragma once

#include <string>

namespace lumivert {

// Starts "xdg-open" from PATH on the absolute path of page, without a shell and without waiting.
// Failures are not reported.
void launch_browser(const std::string& page);

}  // namespace lumivert
