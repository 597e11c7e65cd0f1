/*
 * Reads and writes tap files. parseTapScript splits the text into lines and words. It takes '#'
 * lines as comments unless they name a wind seed, and turns every other line into a tap checked
 * with readWhole and readCoordinate. Everything goes into a local script that is moved out only
 * when every line passes, so a failed parse leaves the caller's script as it was. readTapScript
 * feeds the parser a file's bytes, formatTapScript writes the same form back, and parseTaps and
 * formatTaps wrap the two for callers that ignore the seed.
 */
#include "platform/host/TapScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace ge::host {

namespace {

// A whole decimal number, no sign, at most limit.
bool readWhole(const std::string& word, uint64_t limit, uint64_t& number) {
    // Eighteen digits stay below 10^18, far under 2^64, so value * 10 + digit cannot overflow
    // before the limit check; longer words fail even when their leading digits are zeros.
    if (word.empty() || word.size() > 18) return false;
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > limit) return false;
    number = value;
    return true;
}

// A finite decimal number such as 160, -3 or 42.5.
bool readCoordinate(const std::string& word, float& value) {
    if (word.empty()) return false;
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(begin, &end);
    // end must reach the word's end, so "12x" fails. Values beyond a million either way are
    // refused.
    if (end != begin + word.size() || errno != 0 || !std::isfinite(parsed) || std::fabs(parsed) > 1e6) return false;
    // Hexadecimal numbers, infinities and NaNs pass strtod; a tap file has plain decimals only.
    for (char c : word) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace

bool readWindSeed(const std::string& word, uint32_t& seed) {
    uint64_t value = 0;
    if (!readWhole(word, 0xFFFFFFFFu, value)) return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

bool parseTapScript(const std::string& text, TapScript& script, std::string& error) {
    TapScript read;
    // A byte-order mark, as some editors put before UTF-8 text, is no part of the first line.
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    // compare clamps its length to the text, so text shorter than the mark, empty included, simply
    // does not match.
    const bool marked = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
    std::istringstream lines(marked ? text.substr(kByteOrderMark.size()) : text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        // getline keeps the '\r' of CRLF line endings; left there, it would stick to the last word
        // and make it fail to parse.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        if (fields.empty()) continue;
        // A word read with >> is never empty, so [0] exists.
        if (fields[0][0] == '#') {
            // "# wind seed <n>" (the '#' may touch the first word).
            std::vector<std::string> comment(fields);
            // "# wind seed 5" drops the lone '#'; "#wind seed 5" strips it from the first word,
            // and both leave "wind seed 5".
            if (comment[0] == "#") {
                comment.erase(comment.begin());
            } else {
                comment[0].erase(0, 1);
            }
            // Other comments are skipped. "# wind seed" must be followed by exactly one word, so
            // "# wind seed" alone or "# wind seed 1 2" fails, and a later seed line replaces an
            // earlier one.
            if (comment.size() >= 2 && comment[0] == "wind" && comment[1] == "seed") {
                if (comment.size() != 3 || !readWindSeed(comment[2], read.windSeed)) {
                    error = where + "the wind seed is not a whole number from 0 to 4294967295";
                    return false;
                }
                read.hasWindSeed = true;
            }
            continue;
        }
        ScriptedTap tap;
        if (fields.size() != 3 && fields.size() != 4) {
            error = where + "expected \"<frame> <x> <y> [<hold>]\", got \"" + line + "\"";
            return false;
        }
        if (!readWhole(fields[0], kMaxTapFrame, tap.frame)) {
            error = where + "the frame \"" + fields[0] + "\" is not a whole number of frames from 0 to " +
                    std::to_string(kMaxTapFrame) + " (out of range)";
            return false;
        }
        if (!readCoordinate(fields[1], tap.x) || !readCoordinate(fields[2], tap.y)) {
            error = where + "the point \"" + fields[1] + " " + fields[2] + "\" is not two decimal numbers";
            return false;
        }
        if (fields.size() == 4) {
            uint64_t hold = 0;
            // A hold of 0 is refused, since a tap stays down at least one frame.
            if (!readWhole(fields[3], kMaxTapHold, hold) || hold < 1) {
                error = where + "the hold \"" + fields[3] + "\" is not a whole number of frames from 1 to " +
                        std::to_string(kMaxTapHold) + " (a touch is held for at least one frame)";
                return false;
            }
            tap.hold = static_cast<uint32_t>(hold);
        }
        // Equal frames pass; only a decrease, such as 10 after 12, fails.
        if (!read.taps.empty() && tap.frame < read.taps.back().frame) {
            error = where + "frame " + std::to_string(tap.frame) + " comes before the frame of the line above (" +
                    std::to_string(read.taps.back().frame) + ")";
            return false;
        }
        read.taps.push_back(tap);
    }
    script = std::move(read);
    return true;
}

bool readTapScript(const std::string& path, TapScript& script, std::string& error) {
    // A folder opens like a file and reads as empty: it would pass for a file without taps.
    std::error_code folderError;
    // The error_code keeps is_directory from throwing; on error it returns false, and the open
    // below reports what cannot be read.
    if (std::filesystem::is_directory(path, folderError)) {
        error = "the tap file " + path + " is a folder";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the tap file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // Only a read error on the file counts: an empty file gives empty text, which parses as a
    // script without taps.
    if (file.bad()) {
        error = "cannot read the tap file " + path;
        return false;
    }
    if (!parseTapScript(text.str(), script, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string formatTapScript(const TapScript& script, const std::vector<std::string>& comments) {
    std::string text;
    for (const std::string& comment : comments) text += "# " + comment + "\n";
    if (script.hasWindSeed) text += "# wind seed " + std::to_string(script.windSeed) + "\n";
    // %g writes at most six significant digits; the largest coordinate, 1000000, comes out as
    // "1e+06", which readCoordinate accepts because it allows 'e' and '+'.
    char line[128];
    for (const ScriptedTap& tap : script.taps) {
        // The hold of 1 is left out, matching the default the parser gives a three-word line.
        if (tap.hold == 1) {
            std::snprintf(line, sizeof line, "%llu %g %g\n", static_cast<unsigned long long>(tap.frame), tap.x, tap.y);
        } else {
            std::snprintf(line, sizeof line, "%llu %g %g %u\n", static_cast<unsigned long long>(tap.frame), tap.x,
                          tap.y, tap.hold);
        }
        text += line;
    }
    return text;
}

bool parseTaps(const std::string& text, std::vector<ScriptedTap>& taps, std::string& error) {
    TapScript script;
    if (!parseTapScript(text, script, error)) return false;
    taps = std::move(script.taps);
    return true;
}

std::string formatTaps(const std::vector<ScriptedTap>& taps) {
    TapScript script;
    // hasWindSeed stays false, so no seed line is written.
    script.taps = taps;
    return formatTapScript(script);
}

}  // namespace ge::host
