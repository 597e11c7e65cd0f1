/*
 * Component-wise arithmetic and a tolerance comparison for Size.
 */
#include "foundation/Size.h"

#include <cfloat>
#include <cmath>

namespace ge {

const Size Size::ZERO(0.0f, 0.0f);

void Size::setSize(float w, float h) {
    width = w;
    height = h;
}

Size Size::operator+(const Size& s) const {
    return Size(width + s.width, height + s.height);
}

Size Size::operator-(const Size& s) const {
    return Size(width - s.width, height - s.height);
}

Size Size::operator*(float a) const {
    return Size(width * a, height * a);
}

bool Size::equals(const Size& s) const {
    // The tolerance is absolute, not relative: from 2 upward, neighbouring floats differ by at
    // least 2*FLT_EPSILON, so the test there is exact equality.
    return std::fabs(width - s.width) < FLT_EPSILON && std::fabs(height - s.height) < FLT_EPSILON;
}

}  // namespace ge
