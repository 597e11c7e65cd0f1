/*
 * Component-wise arithmetic for Vec3; the binary operators copy the left operand and apply the
 * in-place methods, and the cross product is delegated to the shared matrix kernel.
 */
#include "foundation/Vec3.h"

#include "foundation/MatrixKernels.h"

#include <cfloat>
#include <cmath>

namespace ge {

float Vec3::dot(const Vec3& v) const {
    return x * v.x + y * v.y + z * v.z;
}

void Vec3::add(const Vec3& v) {
    x += v.x;
    y += v.y;
    z += v.z;
}

void Vec3::subtract(const Vec3& v) {
    x -= v.x;
    y -= v.y;
    z -= v.z;
}

void Vec3::scale(float s) {
    x *= s;
    y *= s;
    z *= s;
}

float Vec3::length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vec3::negate() {
    x = -x;
    y = -y;
    z = -z;
}

void Vec3::normalize() {
    float n = x * x + y * y + z * z;
    // A vector already of unit length is left without a square root.
    if (n == 1.0f) return;
    n = std::sqrt(n);
    // Same tolerance as Vec2: a vanishing vector is left unchanged rather than divided by a
    // near-zero length.
    if (n < 2e-37f) return;
    scale(1.0f / n);
}

void Vec3::subtract(const Vec3& a, const Vec3& b, Vec3* dst) {
    dst->x = a.x - b.x;
    dst->y = a.y - b.y;
    dst->z = a.z - b.z;
}

void Vec3::cross(const Vec3& a, const Vec3& b, Vec3* dst) {
    // The address of x is passed as a three-float array, which relies on x, y and z lying one
    // after another.
    crossVec3(&a.x, &b.x, &dst->x);
}

Vec3 Vec3::operator+(const Vec3& v) const {
    Vec3 r(*this);
    r.add(v);
    return r;
}

Vec3 Vec3::operator-(const Vec3& v) const {
    Vec3 r(*this);
    r.subtract(v);
    return r;
}

Vec3 Vec3::operator*(float s) const {
    Vec3 r(*this);
    r.scale(s);
    return r;
}

bool Vec3::operator==(const Vec3& v) const {
    // Strict per-component absolute tolerance, as in Vec2::equals.
    return std::fabs(x - v.x) < FLT_EPSILON && std::fabs(y - v.y) < FLT_EPSILON && std::fabs(z - v.z) < FLT_EPSILON;
}

}  // namespace ge
