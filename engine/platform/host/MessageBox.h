#pragma once

#include <string>
#include <vector>

namespace ge::host {

// A modal message in the host window: an SDL message box with the given buttons,
// centred on the (first) screen, waiting until one is chosen; the window gets
// nothing meanwhile. The box is as wide as its longest line, so the message is
// wrapped first (wrapMessageText) to fit well within the screen. Headless (or before the window
// opens) nothing can be shown: the message and its buttons go to the log and the
// first button counts as chosen. Returns the index of the chosen button, or -1
// when the box could not be shown (logged as well). The buttons stand left to
// right in their order; Return chooses the first, Escape the one at escapeButton
// (-1: the last).
int showMessageBox(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                   int escapeButton = -1);

// The message with line feeds put in so that no line is wider than maxColumns
// columns, for a box that does not wrap its text itself. A character of the wide
// East Asian scripts counts two columns, a combining mark (Thai vowel and tone
// marks among them) none. A line breaks at its last space, which goes; in text
// without spaces (Chinese, Japanese, Thai) between two characters, never before a
// combining mark or closing punctuation; a run with no such place (a long path) is
// cut after its last "/" that fits, else at the width. Line feeds already in the
// message stay. A maxColumns below 1 leaves the message as it is.
std::string wrapMessageText(const std::string& message, int maxColumns);

// Whether showMessageBox tries to show a box at all: false headless and before the
// window opens, where the player would see nothing. Where it is true the desktop
// may still have no message system (no X core fonts, say): showMessageBox then
// returns -1.
bool canShowMessageBox();

}  // namespace ge::host
