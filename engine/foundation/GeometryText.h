#pragma once

#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"

#include <string>
#include <vector>

namespace ge {

// Text forms of points, sizes and rectangles as property lists write them:
// "{x,y}", "{w,h}" and "{{x,y},{w,h}}". Malformed text never fails loudly: it
// gives the zero value.

// Splits the text between the first "{" and the first "}" at its commas. True when
// that gives exactly two non-empty pieces (stored in out, untrimmed); otherwise out
// is left empty and the result is false.
bool splitBracedPair(const std::string& text, std::vector<std::string>& out);

Vec2 vec2FromString(const std::string& text);
Size sizeFromString(const std::string& text);
Rect rectFromString(const std::string& text);

}  // namespace ge
