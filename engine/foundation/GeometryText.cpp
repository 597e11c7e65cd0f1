/*
 * Parses brace-wrapped pairs into points, sizes and rectangles. splitBracedPair isolates the first
 * "{...}" and splits it at commas. readPair turns the two pieces into floats with stringToDouble.
 * Rectangles are split into an origin pair and a size pair and parsed twice.
 */
#include "foundation/GeometryText.h"

#include "foundation/EngineUtils.h"

namespace ge {

bool splitBracedPair(const std::string& text, std::vector<std::string>& out) {
    out.clear();
    if (text.empty()) return false;
    size_t left = text.find('{');
    size_t right = text.find('}');
    // Only the first "{" and first "}" count, so "{1,2}" gives the inner text "1,2".
    if (left == std::string::npos || right == std::string::npos || right < left) return false;
    std::string inner = text.substr(left + 1, right - left - 1);
    // A nested brace is rejected, so a whole rectangle text like "{{1,2},{3,4}}" fails here.
    if (inner.empty() || inner.find('{') != std::string::npos) return false;

    size_t start = 0;
    while (true) {
        size_t comma = inner.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(inner.substr(start));
            break;
        }
        out.push_back(inner.substr(start, comma - start));
        start = comma + 1;
    }
    // "{1,2,3}" gives three pieces and "{1,}" an empty second piece; both clear out and fail.
    if (out.size() != 2 || out[0].empty() || out[1].empty()) {
        out.clear();
        return false;
    }
    return true;
}

namespace {

bool readPair(const std::string& text, float& first, float& second) {
    std::vector<std::string> pieces;
    if (!splitBracedPair(text, pieces)) return false;
    // Pieces are untrimmed, but stringToDouble skips leading blanks, so "{1, 2}" reads as 1 and 2.
    first = static_cast<float>(stringToDouble(pieces[0].c_str()));
    second = static_cast<float>(stringToDouble(pieces[1].c_str()));
    return true;
}

}  // namespace

Vec2 vec2FromString(const std::string& text) {
    float x = 0.0f, y = 0.0f;
    if (!readPair(text, x, y)) return Vec2::ZERO;
    return Vec2(x, y);
}

Size sizeFromString(const std::string& text) {
    float width = 0.0f, height = 0.0f;
    if (!readPair(text, width, height)) return Size::ZERO;
    return Size(width, height);
}

Rect rectFromString(const std::string& text) {
    if (text.empty()) return Rect::ZERO;
    size_t left = text.find('{');
    size_t right = text.find('}');
    // The third "}" ends the rectangle. For "{{1,2},{3,4}}" the closing braces sit at 5, 11 and
    // 12, so right becomes 12 and content is "{1,2},{3,4}".
    if (right != std::string::npos) right = text.find('}', right + 1);
    if (right != std::string::npos) right = text.find('}', right + 1);
    if (left == std::string::npos || right == std::string::npos || right < left) return Rect::ZERO;

    std::string content = text.substr(left + 1, right - left - 1);
    size_t pointEnd = content.find('}');
    if (pointEnd == std::string::npos) return Rect::ZERO;
    // The comma after the first "}" (index 5 in "{1,2},{3,4}") splits the origin "{1,2}" from the
    // size "{3,4}".
    size_t comma = content.find(',', pointEnd);
    if (comma == std::string::npos) return Rect::ZERO;

    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    if (!readPair(content.substr(0, comma), x, y) || !readPair(content.substr(comma + 1), width, height)) {
        return Rect::ZERO;
    }
    return Rect(x, y, width, height);
}

}  // namespace ge
