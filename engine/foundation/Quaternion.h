#pragma once

namespace ge {

class Mat4;

// A rotation as four floats x, y, z, w. Nodes and cameras keep theirs in one.
class Quaternion {
  public:
    float x;
    float y;
    float z;
    float w;

    // The identity rotation (0, 0, 0, 1).
    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    constexpr Quaternion(const Quaternion& other) = default;
    Quaternion& operator=(const Quaternion& other) = default;

    // Stores the rotation part of m in dst. False, with dst unchanged, when a scale
    // of m is too close to zero; true without touching anything when dst is null.
    static bool createFromRotationMatrix(const Mat4& m, Quaternion* dst);
};

}  // namespace ge
