#pragma once

#include <string>
#include <vector>

namespace ge::host {

// A modal message in the host window: an SDL message box over the window with the
// given buttons, waiting until one is chosen. Headless (or before the window
// opens) nothing can be shown: the message and its buttons go to the log and the
// first button counts as chosen. Returns the index of the chosen button, or -1
// when the box could not be shown (logged as well). The buttons stand left to
// right in their order; Return chooses the first, Escape the one at escapeButton
// (-1: the last).
int showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int escapeButton = -1);

// Whether showMessageBox tries to show a box at all: false headless and before the
// window opens, where the player would see nothing. Where it is true the desktop
// may still have no message system (no X core fonts, say): showMessageBox then
// returns -1.
bool canShowMessageBox();

}  // namespace ge::host
