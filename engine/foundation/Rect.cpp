/*
 * Rectangle queries built on the min and max edges from origin plus size: inclusive point and
 * overlap tests, and equality with a tolerance on the size.
 */
#include "foundation/Rect.h"

#include <cfloat>
#include <cmath>

namespace ge {

const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

void Rect::setRect(float x, float y, float width, float height) {
    origin.x = x;
    origin.y = y;
    size.width = width;
    size.height = height;
}

bool Rect::containsPoint(const Vec2& point) const {
    // Inclusive comparisons on all four edges, so a point exactly on getMaxX is inside.
    return point.x >= getMinX() && point.x <= getMaxX() && point.y >= getMinY() && point.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& rect) const {
    // Disjoint only when one rectangle ends strictly before the other begins on some axis; equal
    // edges count as overlap.
    return !(getMaxX() < rect.getMinX() || rect.getMaxX() < getMinX() || getMaxY() < rect.getMinY() ||
             rect.getMaxY() < getMinY());
}

bool Rect::equals(const Rect& rect) const {
    // Sizes compare by absolute difference below FLT_EPSILON, not by a relative one.
    return origin.equals(rect.origin) && std::fabs(size.width - rect.size.width) < FLT_EPSILON &&
           std::fabs(size.height - rect.size.height) < FLT_EPSILON;
}

}  // namespace ge
