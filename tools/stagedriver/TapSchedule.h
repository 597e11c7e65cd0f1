#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace stagedriver {

// One touch of a schedule: pressed before the frame's update and released before
// the update of frame + hold, at a point of the design area (origin bottom left,
// as the game's nodes and its "--taps" place it).
struct Tap {
    int frame = 0;
    float x = 160;
    float y = 284;
    int hold = 1;
};

// A tap schedule: a tap file, read by the reader the game's "--taps" uses
// (engine/platform/host/TapScript.h): one line per tap, "<frame> <x> <y>", with an
// optional fourth number, the frames the touch is held (1 when left out: released
// before the next frame), and a comment "# wind seed <n>", which names the seed of
// the snow stage's gusts. Frames count from the stage's first frame of play.
struct TapSchedule {
    std::vector<Tap> taps;
    bool hasWindSeed = false;
    uint32_t windSeed = 0;

    // False with a message naming the line when the text is not a schedule: a line
    // that is not three or four numbers, a frame that is not a whole number from 0,
    // a hold below 1, a frame below the one of the line above, a malformed seed. A
    // tap due while the one before is still held is pressed when that one is released.
    bool parse(std::istream& in, std::string& error);
    bool parseFile(const std::string& path, std::string& error);
    // The text form, after the given comment lines (each written as "# line").
    std::string format(const std::vector<std::string>& comments = {}) const;
};

}  // namespace stagedriver
