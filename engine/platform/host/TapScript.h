#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// Scripted input: taps given by frame and place, replayed through the window's
// touch path as if a finger had pressed there.
//
// A tap file holds one tap per line:
//
//     <frame> <x> <y>
//
// frame is the number of the drawn frame, counted from the first frame the run
// draws (0); x and y are the point in the game's design coordinates, origin at
// the bottom left. Blank lines and lines whose first non-blank character is '#'
// are ignored. Frames never go down from one line to the next.
//
// A tap on frame N is pressed just before frame N is drawn and released just
// before frame N + 1 is drawn, so the game sees one drawn frame with the finger
// down. A tap whose frame comes while the one before is still down is pressed
// right after that one is released.
struct ScriptedTap {
    uint64_t frame = 0;
    float x = 0.0f;
    float y = 0.0f;
};

// Reads the taps of a file's text. False with error naming the line and what is
// wrong; taps is left unchanged then.
bool parseTaps(const std::string& text, std::vector<ScriptedTap>& taps, std::string& error);

// The same for a file; false with error when it cannot be read or is malformed.
bool readTapFile(const std::string& path, std::vector<ScriptedTap>& taps, std::string& error);

// The text of a tap file for the taps, one line each, readable by parseTaps.
std::string formatTaps(const std::vector<ScriptedTap>& taps);

}  // namespace ge::host
