#pragma once

namespace ge {

// A 3-D float vector: positions and axes. A plain value.
class Vec3 {
  public:
    float x;
    float y;
    float z;

    constexpr Vec3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    constexpr Vec3(const Vec3& other) = default;
    Vec3& operator=(const Vec3& other) = default;

    float dot(const Vec3& v) const;
    void add(const Vec3& v);
    void subtract(const Vec3& v);
    void scale(float s);
    float length() const;
    void negate();
    // In place; a zero or vanishing vector is left unchanged.
    void normalize();

    // dst = a - b.
    static void subtract(const Vec3& a, const Vec3& b, Vec3* dst);
    // dst = a x b; dst may be a or b.
    static void cross(const Vec3& a, const Vec3& b, Vec3* dst);

    Vec3 operator+(const Vec3& v) const;
    Vec3 operator-(const Vec3& v) const;
    Vec3 operator*(float s) const;
    bool operator==(const Vec3& v) const;
    bool operator!=(const Vec3& v) const { return !(*this == v); }
};

}  // namespace ge
