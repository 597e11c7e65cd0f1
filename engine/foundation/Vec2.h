#pragma once

namespace ge {

// A 2-D float vector: points, offsets, anchor points. A plain value.
class Vec2 {
  public:
    float x;
    float y;

    constexpr Vec2() : x(0.0f), y(0.0f) {}
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    constexpr Vec2(const Vec2& other) = default;
    Vec2& operator=(const Vec2& other) = default;

    void add(const Vec2& v);
    void subtract(const Vec2& v);
    void scale(float s);
    float length() const;
    // A unit-length copy; a zero or vanishing vector comes back unchanged.
    Vec2 getNormalized() const;
    // Each component within FLT_EPSILON (strictly).
    bool equals(const Vec2& v) const;

    Vec2 operator+(const Vec2& v) const;
    Vec2 operator-(const Vec2& v) const;
    Vec2 operator*(float s) const;
    Vec2 operator-() const { return Vec2(-x, -y); }
    Vec2& operator+=(const Vec2& v);
    Vec2& operator-=(const Vec2& v);
    Vec2& operator*=(float s);
    bool operator==(const Vec2& v) const { return equals(v); }
    bool operator!=(const Vec2& v) const { return !equals(v); }

    static const Vec2 ZERO;
};

}  // namespace ge
