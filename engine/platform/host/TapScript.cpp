#include "platform/host/TapScript.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ge::host {

namespace {

// A whole decimal number of frames, no sign.
bool readFrame(const std::string& word, uint64_t& frame) {
    if (word.empty() || word.size() > 18) return false;
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    frame = value;
    return true;
}

// A finite decimal number such as 160, -3 or 42.5.
bool readCoordinate(const std::string& word, float& value) {
    if (word.empty()) return false;
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(begin, &end);
    if (end != begin + word.size() || errno != 0 || !std::isfinite(parsed) || std::fabs(parsed) > 1e6) return false;
    // Hexadecimal numbers, infinities and NaNs pass strtod; a tap file has plain decimals only.
    for (char c : word) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace

bool parseTaps(const std::string& text, std::vector<ScriptedTap>& taps, std::string& error) {
    std::vector<ScriptedTap> read;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        std::string second, third, extra;
        words >> second >> third;
        ScriptedTap tap;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (third.empty() || (words >> extra)) {
            error = where + "expected \"<frame> <x> <y>\", got \"" + line + "\"";
            return false;
        }
        if (!readFrame(first, tap.frame)) {
            error = where + "the frame \"" + first + "\" is not a whole number of frames";
            return false;
        }
        if (!readCoordinate(second, tap.x) || !readCoordinate(third, tap.y)) {
            error = where + "the point \"" + second + " " + third + "\" is not two decimal numbers";
            return false;
        }
        if (!read.empty() && tap.frame < read.back().frame) {
            error = where + "frame " + std::to_string(tap.frame) + " comes before the frame of the line above (" +
                    std::to_string(read.back().frame) + ")";
            return false;
        }
        read.push_back(tap);
    }
    taps = std::move(read);
    return true;
}

bool readTapFile(const std::string& path, std::vector<ScriptedTap>& taps, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read the tap file " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = "cannot read the tap file " + path;
        return false;
    }
    if (!parseTaps(text.str(), taps, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string formatTaps(const std::vector<ScriptedTap>& taps) {
    std::string text;
    char line[96];
    for (const ScriptedTap& tap : taps) {
        std::snprintf(line, sizeof line, "%llu %g %g\n", static_cast<unsigned long long>(tap.frame), tap.x, tap.y);
        text += line;
    }
    return text;
}

}  // namespace ge::host
