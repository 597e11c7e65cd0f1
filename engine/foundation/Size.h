#pragma once

namespace ge {

// Width and height in floats. A plain value.
class Size {
  public:
    float width;
    float height;

    constexpr Size() : width(0.0f), height(0.0f) {}
    constexpr Size(float w, float h) : width(w), height(h) {}
    constexpr Size(const Size& other) = default;
    Size& operator=(const Size& other) = default;

    void setSize(float w, float h);
    Size operator+(const Size& s) const;
    Size operator-(const Size& s) const;
    Size operator*(float a) const;
    // Both components within FLT_EPSILON (strictly).
    bool equals(const Size& s) const;
    bool operator==(const Size& s) const { return equals(s); }
    bool operator!=(const Size& s) const { return !equals(s); }

    static const Size ZERO;
};

}  // namespace ge
