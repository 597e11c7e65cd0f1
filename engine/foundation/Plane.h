#pragma once

#include "foundation/Vec3.h"

namespace ge {

// A plane as a normal and a signed distance from the origin along it.
class Plane {
  public:
    // Normal (0, 0, 1), distance 0.
    constexpr Plane() : normal_(0.0f, 0.0f, 1.0f), dist_(0.0f) {}
    constexpr Plane(const Vec3& normal, float dist) : normal_(normal), dist_(dist) {}

    const Vec3& getNormal() const { return normal_; }
    float getDist() const { return dist_; }

  private:
    Vec3 normal_;
    float dist_;
};

}  // namespace ge
