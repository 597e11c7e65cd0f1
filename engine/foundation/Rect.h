#pragma once

#include "foundation/Size.h"
#include "foundation/Vec2.h"

namespace ge {

// An origin and a size. Width and height may be negative; nothing normalises them.
class Rect {
  public:
    Vec2 origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(float x, float y, float width, float height) : origin(x, y), size(width, height) {}
    constexpr Rect(const Rect& other) = default;
    Rect& operator=(const Rect& other) = default;

    void setRect(float x, float y, float width, float height);
    float getMinX() const { return origin.x; }
    float getMaxX() const { return origin.x + size.width; }
    float getMinY() const { return origin.y; }
    float getMaxY() const { return origin.y + size.height; }
    // The border belongs to the rectangle.
    bool containsPoint(const Vec2& point) const;
    // Rectangles that only touch intersect.
    bool intersectsRect(const Rect& rect) const;
    bool equals(const Rect& rect) const;
    bool operator==(const Rect& rect) const { return equals(rect); }
    bool operator!=(const Rect& rect) const { return !equals(rect); }

    static const Rect ZERO;
};

}  // namespace ge
