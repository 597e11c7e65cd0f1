#pragma once

#include <string>

namespace ge::host {

// Hands a web or mail address to the desktop's opener (xdg-open) without a
// shell, waiting for it to hand the address on. Only http, https and mailto
// addresses are passed on; false for any other address, when the opener cannot
// be started (not installed) or when it reports that it could not open the
// address (no browser), so that the caller can tell the player.
bool openExternalURL(const std::string& url);

}  // namespace ge::host
