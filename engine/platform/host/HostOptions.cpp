/*
 * Fills HostOptions from the command line. parse walks the arguments once, handing each option's
 * value to a checking helper (parseScreen, parseSeconds, or the tap-file readers) and stopping at
 * the first bad one with a message. The wind seed from "--wind-seed" is held back until the loop
 * ends, so that it overrides a tap file's seed whichever comes first.
 */
#include "platform/host/HostOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ge::host {

namespace {

// The trailing %c must stay unmatched: "640x960" scans 2 fields and passes, "640x960px" scans 3
// and "640" scans 1, and both fail.
bool parseScreen(const char* text, int& width, int& height) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2) return false;
    // Beyond this no GL implementation gives renderbuffers anyway.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

bool parseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The whole text must be a number. !(value >= 0.0) rejects negatives and NaN, and the upper
    // limit is 86400 seconds, one day.
    if (end == text || *end != '\0' || !(value >= 0.0) || value > 86400.0) return false;
    seconds = value;
    return true;
}

}  // namespace

bool HostOptions::parse(int argc, const char* const* argv, std::string& error) {
    bool seedGiven = false;
    // Kept aside until after the loop so it overrides the tap file's seed even when "--taps" comes
    // later.
    uint32_t givenSeed = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The following argument, or null for the last one; an option that takes it skips past it
        // with ++i.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--window") == 0) {
            mode = Mode::Window;
        } else if (std::strcmp(arg, "--headless") == 0) {
            mode = Mode::Headless;
        } else if (std::strcmp(arg, "--screen") == 0) {
            if (!value || !parseScreen(value, screenWidth, screenHeight)) {
                error = "--screen needs WIDTHxHEIGHT in pixels, such as 640x960";
                return false;
            }
            // Devices of these sizes are all retina but the smallest.
            contentScale = screenHeight > 480 ? 2.0f : 1.0f;
            ++i;
        } else if (std::strcmp(arg, "--seconds") == 0) {
            if (!value || !parseSeconds(value, headlessSeconds)) {
                error = "--seconds needs a number of seconds";
                return false;
            }
            ++i;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            if (!value) {
                error = "--screenshot needs a file path";
                return false;
            }
            screenshotPath = value;
            ++i;
        } else if (std::strcmp(arg, "--taps") == 0) {
            if (!value) {
                error = "--taps needs a tap file";
                return false;
            }
            TapScript script;
            if (!readTapScript(value, script, error)) return false;
            // A later "--taps" replaces the taps and seed of an earlier one, including clearing
            // hasWindSeed when its file has no seed.
            taps = std::move(script.taps);
            hasWindSeed = script.hasWindSeed;
            windSeed = script.windSeed;
            ++i;
        } else if (std::strcmp(arg, "--wind-seed") == 0) {
            if (!value || !readWindSeed(value, givenSeed)) {
                error = "--wind-seed needs a whole number from 0 to 4294967295";
                return false;
            }
            seedGiven = true;
            ++i;
        } else {
            // Anything unrecognised fails, including a stray value that no option consumed.
            error = std::string("unknown option ") + arg;
            return false;
        }
    }
    // The option wins over the tap file's seed.
    if (seedGiven) {
        hasWindSeed = true;
        windSeed = givenSeed;
    }
    return true;
}

const char* HostOptions::usage() {
    return "options:\n"
           "  --window            open a window (fails without a display)\n"
           "  --headless          draw offscreen with a virtual clock\n"
           "  --screen WxH        device screen in pixels: 640x1136 (default), 640x960, 320x480\n"
           "  --seconds S         length of a headless run in seconds (default 3)\n"
           "  --screenshot PATH   where a headless run saves its last frame\n"
           "  --taps FILE         replay taps: one \"<frame> <x> <y> [<hold>]\" a line, frames\n"
           "                      counted from the first drawn frame, points in design\n"
           "                      coordinates (origin bottom left), hold in frames (default 1);\n"
           "                      '#' starts a comment line, \"# wind seed N\" seeds the gusts\n"
           "  --wind-seed N       seed of the stages' gusts of wind (default: the tap file's,\n"
           "                      else a new one each stage)\n";
}

}  // namespace ge::host
