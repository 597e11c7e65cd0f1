/*
 * Component-wise arithmetic for Vec2: each binary operator copies the left operand and applies the
 * in-place add, subtract or scale to the copy, and the compound operators call those methods
 * directly.
 */
#include "foundation/Vec2.h"

#include <cfloat>
#include <cmath>

namespace ge {

const Vec2 Vec2::ZERO(0.0f, 0.0f);

// Below this length a vector counts as zero and is not normalised.
constexpr float kNormalizeTolerance = 2e-37f;

void Vec2::add(const Vec2& v) {
    x += v.x;
    y += v.y;
}

void Vec2::subtract(const Vec2& v) {
    x -= v.x;
    y -= v.y;
}

void Vec2::scale(float s) {
    x *= s;
    y *= s;
}

float Vec2::length() const {
    return std::sqrt(x * x + y * y);
}

Vec2 Vec2::getNormalized() const {
    Vec2 v(*this);
    float n = x * x + y * y;
    // A vector already of unit length is returned without a square root.
    if (n == 1.0f) return v;
    n = std::sqrt(n);
    // Below the tolerance the division would blow up, so the vector is returned as it is.
    if (n < kNormalizeTolerance) return v;
    v.scale(1.0f / n);
    return v;
}

bool Vec2::equals(const Vec2& v) const {
    // An absolute tolerance, whatever the magnitude; a difference of exactly FLT_EPSILON counts as
    // unequal.
    return std::fabs(x - v.x) < FLT_EPSILON && std::fabs(y - v.y) < FLT_EPSILON;
}

Vec2 Vec2::operator+(const Vec2& v) const {
    Vec2 r(*this);
    r.add(v);
    return r;
}

Vec2 Vec2::operator-(const Vec2& v) const {
    Vec2 r(*this);
    r.subtract(v);
    return r;
}

Vec2 Vec2::operator*(float s) const {
    Vec2 r(*this);
    r.scale(s);
    return r;
}

Vec2& Vec2::operator+=(const Vec2& v) {
    add(v);
    return *this;
}

Vec2& Vec2::operator-=(const Vec2& v) {
    subtract(v);
    return *this;
}

Vec2& Vec2::operator*=(float s) {
    scale(s);
    return *this;
}

}  // namespace ge
