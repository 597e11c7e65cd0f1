#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// Scripted input: taps given by frame and place, replayed through the window's
// touch path as if a finger had pressed there. The game's "--taps" and the stage
// driver (tools/stagedriver) read the same files with this reader.
//
// A tap file holds one tap per line:
//
//     <frame> <x> <y> [<hold>]
//
// frame is the number of the drawn frame, counted from the first frame the
// replay covers (the game: the first frame the run draws, 0; the stage driver:
// the stage's first frame of play); x and y are the point in the game's design
// coordinates, origin at the bottom left; hold, when given, is the number of
// drawn frames the finger stays down (1 when left out). Blank lines and lines
// whose first non-blank character is '#' are ignored (as is a UTF-8 byte-order
// mark at the start of the file), except a comment
// "# wind seed <n>", which seeds the gusts of wind of the stages played (a whole
// number from 0 to 4294967295). Frames never go down from one line to the next.
//
// A tap on frame N with hold H is pressed just before frame N is drawn and
// released just before frame N + H is drawn, so the game sees H drawn frames with
// the finger down. A tap whose frame comes while the one before is still down is
// pressed right after that one is released.
struct ScriptedTap {
    uint64_t frame = 0;
    float x = 0.0f;
    float y = 0.0f;
    uint32_t hold = 1;
};

// The most frames a tap file names, and the longest hold.
constexpr uint64_t kMaxTapFrame = 1000000000;
constexpr uint32_t kMaxTapHold = 100000;

// A whole tap file: its taps and the wind seed it names, if any.
struct TapScript {
    std::vector<ScriptedTap> taps;
    bool hasWindSeed = false;
    uint32_t windSeed = 0;
};

// A wind seed as a tap file or the "--wind-seed" option writes it: a whole
// decimal number from 0 to 4294967295. False, with seed unchanged, otherwise.
bool readWindSeed(const std::string& word, uint32_t& seed);

// Reads a tap file's text. False with error naming the line and what is wrong;
// script is left unchanged then.
bool parseTapScript(const std::string& text, TapScript& script, std::string& error);

// The same for a file; false with error when it cannot be read (a folder among
// others) or is malformed.
bool readTapScript(const std::string& path, TapScript& script, std::string& error);

// The text of a tap file: the comment lines (each written as "# line"), the wind
// seed when there is one, then one line a tap (the hold only when it is not 1).
// parseTapScript reads it back the same.
std::string formatTapScript(const TapScript& script, const std::vector<std::string>& comments = {});

// The taps alone, for callers that have no use for the seed.
bool parseTaps(const std::string& text, std::vector<ScriptedTap>& taps, std::string& error);
std::string formatTaps(const std::vector<ScriptedTap>& taps);

}  // namespace ge::host
