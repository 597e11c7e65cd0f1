#pragma once

#include "platform/host/TapScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// How the program runs on this machine: in a window or headless, and which
// device screen the engine draws for. Filled from the command line by the
// program entry; tests fill it directly.
struct HostOptions {
    enum class Mode { Automatic, Window, Headless };

    Mode mode = Mode::Automatic;
    // The device screen in pixels and its content scale (pixels per point).
    int screenWidth = 640;
    int screenHeight = 1136;
    float contentScale = 2.0f;
    // Headless runs stop after this much virtual time (0: run until stopped).
    double headlessSeconds = 3.0;
    // Where a headless run saves its last frame (empty: nowhere).
    std::string screenshotPath = "velloria-headless.png";
    // Taps replayed through the window's touch path (see TapScript.h), read from
    // the file that "--taps" names.
    std::vector<ScriptedTap> taps;
    // The seed of the stages' gusts of wind, so that a replay meets the gusts of
    // the play it repeats: "--wind-seed N", else the tap file's "# wind seed N".
    // Without one every stage draws a seed of its own.
    bool hasWindSeed = false;
    uint32_t windSeed = 0;

    // Reads "--window", "--headless", "--screen WxH", "--seconds S",
    // "--screenshot PATH", "--taps FILE" and "--wind-seed N". Returns false and
    // fills error on an unknown or malformed option or an unreadable or malformed
    // tap file; options are left partly filled then.
    bool parse(int argc, const char* const* argv, std::string& error);

    // The usage text listing the options above.
    static const char* usage();
};

}  // namespace ge::host
