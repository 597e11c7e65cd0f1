#pragma once

#include <string>

namespace ge::host {

// Hands a web or mail address to the desktop's opener (xdg-open) without a
// shell. Only http, https and mailto addresses are passed on; false for any
// other address or when the opener cannot be started.
bool openExternalURL(const std::string& url);

}  // namespace ge::host
