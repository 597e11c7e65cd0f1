#include "TapSchedule.h"

#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace stagedriver {

namespace {

bool wholeNumber(const std::string& word, long long& value) {
    if (word.empty() || word.size() > 12) return false;
    size_t start = word[0] == '-' ? 1 : 0;
    if (start == word.size()) return false;
    for (size_t i = start; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
    }
    value = std::stoll(word);
    return true;
}

bool decimal(const std::string& word, float& value) {
    std::istringstream in(word);
    in.imbue(std::locale::classic());
    double d = 0;
    in >> d;
    if (in.fail() || !in.eof() || !std::isfinite(d)) return false;
    value = static_cast<float>(d);
    return true;
}

std::string trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const size_t last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

}  // namespace

bool TapSchedule::parse(std::istream& in, std::string& error) {
    taps.clear();
    hasWindSeed = false;
    windSeed = 0;
    std::string raw;
    int lineNo = 0;
    long long freeFrom = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trimmed(raw);
        if (line.empty()) continue;
        if (line[0] == '#') {
            std::istringstream words(line.substr(1));
            std::string a, b, seed, extra;
            words >> a >> b >> seed >> extra;
            long long value = 0;
            if (a == "wind" && b == "seed") {
                if (!wholeNumber(seed, value) || value < 0 || value > 0xFFFFFFFFLL || !extra.empty()) {
                    error = "line " + std::to_string(lineNo) + ": the wind seed is not a number from 0 to 4294967295";
                    return false;
                }
                hasWindSeed = true;
                windSeed = static_cast<uint32_t>(value);
            }
            continue;
        }
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;) fields.push_back(word);
        Tap tap;
        long long frame = 0, hold = 1;
        if ((fields.size() != 3 && fields.size() != 4) || !wholeNumber(fields[0], frame) ||
            !decimal(fields[1], tap.x) || !decimal(fields[2], tap.y) ||
            (fields.size() == 4 && !wholeNumber(fields[3], hold))) {
            error = "line " + std::to_string(lineNo) + ": expected \"<frame> <x> <y> [<hold>]\", got \"" + line + "\"";
            return false;
        }
        if (frame < 0 || frame > 100000000) {
            error = "line " + std::to_string(lineNo) + ": frame " + fields[0] + " is out of range";
            return false;
        }
        if (hold < 1 || hold > 100000) {
            error = "line " + std::to_string(lineNo) + ": a touch is held for at least one frame";
            return false;
        }
        if (frame < freeFrom) {
            error = "line " + std::to_string(lineNo) + ": the tap at frame " + fields[0] +
                    " comes before the previous touch is released (frame " + std::to_string(freeFrom) + ")";
            return false;
        }
        tap.frame = static_cast<int>(frame);
        tap.hold = static_cast<int>(hold);
        freeFrom = frame + hold;
        taps.push_back(tap);
    }
    if (in.bad()) {
        error = "the schedule could not be read";
        return false;
    }
    return true;
}

bool TapSchedule::parseFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    if (!parse(in, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string TapSchedule::format(const std::vector<std::string>& comments) const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    for (const std::string& line : comments) out << "# " << line << "\n";
    if (hasWindSeed) out << "# wind seed " << windSeed << "\n";
    for (const Tap& tap : taps) {
        out << tap.frame << " " << std::setprecision(6) << tap.x << " " << tap.y;
        if (tap.hold != 1) out << " " << tap.hold;
        out << "\n";
    }
    return out.str();
}

}  // namespace stagedriver
