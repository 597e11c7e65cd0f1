/*
 * Converts between the driver's TapSchedule and the host's TapScript, so schedules are read,
 * checked and written by the same reader and writer the game's "--taps" uses. Reading clears the
 * schedule first and copies the script in only when the host's reader accepts it, so a failed read
 * leaves no taps and no seed. Writing builds a script from the taps and lets the host format it.
 */
#include "TapSchedule.h"

#include "platform/host/TapScript.h"

#include <fstream>
#include <sstream>

namespace stagedriver {

namespace {

// The driver's schedule from a tap file as the game reads it.
void fromScript(const ge::host::TapScript& script, TapSchedule& schedule) {
    schedule.taps.clear();
    for (const ge::host::ScriptedTap& scripted : script.taps) {
        Tap tap;
        tap.frame = static_cast<int>(scripted.frame);
        tap.x = scripted.x;
        tap.y = scripted.y;
        tap.hold = static_cast<int>(scripted.hold);
        schedule.taps.push_back(tap);
    }
    schedule.hasWindSeed = script.hasWindSeed;
    schedule.windSeed = script.windSeed;
}

}  // namespace

bool TapSchedule::parse(std::istream& in, std::string& error) {
    taps.clear();
    hasWindSeed = false;
    windSeed = 0;
    std::ostringstream text;
    // The whole stream is read at once because the host parser takes text, not a stream; bad()
    // catches a failed read, while an empty stream gives empty text for the parser to judge.
    text << in.rdbuf();
    if (in.bad()) {
        error = "the schedule could not be read";
        return false;
    }
    ge::host::TapScript script;
    if (!ge::host::parseTapScript(text.str(), script, error)) return false;
    fromScript(script, *this);
    return true;
}

bool TapSchedule::parseFile(const std::string& path, std::string& error) {
    ge::host::TapScript script;
    taps.clear();
    hasWindSeed = false;
    windSeed = 0;
    if (!ge::host::readTapScript(path, script, error)) return false;
    fromScript(script, *this);
    return true;
}

std::string TapSchedule::format(const std::vector<std::string>& comments) const {
    ge::host::TapScript script;
    script.hasWindSeed = hasWindSeed;
    script.windSeed = windSeed;
    for (const Tap& tap : taps) {
        ge::host::ScriptedTap scripted;
        // Frames below 0 are written as 0 and holds below 1 as 1, the least values the reader
        // accepts; e.g. a tap with hold 0 is written with hold 1.
        scripted.frame = static_cast<uint64_t>(tap.frame < 0 ? 0 : tap.frame);
        scripted.x = tap.x;
        scripted.y = tap.y;
        scripted.hold = static_cast<uint32_t>(tap.hold < 1 ? 1 : tap.hold);
        script.taps.push_back(scripted);
    }
    return ge::host::formatTapScript(script, comments);
}

}  // namespace stagedriver
