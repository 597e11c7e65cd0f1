#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The share sheet on this desktop: the score's screenshot saved as a PNG in the
// user's pictures folder (where the player can attach it to a post), a choice of
// networks in a message box, and the chosen network's web share page opened in
// the browser. Main thread only.
namespace share {

// The text every post starts with.
constexpr const char* kPostText = "Best Score!! #velloria";
// The game's page, linked from every post.
constexpr const char* kGamePageUrl = "https://velloria.example.org/";
// Where LINE can be installed: its app cannot be opened from this desktop.
constexpr const char* kLineStoreUrl = "https://line.me/en/download";

// The web address a choice opens: the Twitter and Facebook share pages with the
// post's text and the game's page, LINE's store page; empty for "Cancel" and
// anything else.
std::string addressFor(const std::string& action);

// Does what the choice asks, logging as the sheet does; a page no browser takes
// is told to the player (openUrl).
void choose(const std::string& action);

// Scales an RGBA picture (rows from the top) to another size, each new pixel the
// mean of the pixels it covers.
std::vector<uint8_t> scalePicture(const std::vector<uint8_t>& rgba, int width, int height, int newWidth,
                                  int newHeight);

// The screenshot: the platform view's shown picture at one pixel per point.
// False when there is no view to take it from.
bool takeScreenshot(std::vector<uint8_t>& rgba, int& width, int& height);

// Saves the picture as a PNG in the user's pictures folder ("velloria" below it)
// under a new name; its path, or empty (logged) when it cannot be saved.
std::string saveScreenshot(const std::vector<uint8_t>& rgba, int width, int height);

}  // namespace share
