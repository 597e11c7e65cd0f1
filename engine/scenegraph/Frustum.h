#pragma once

#include "foundation/Plane.h"

namespace ge {

// The six clipping planes of a camera's view volume. Kept with the camera and marked
// stale when its view or projection changes; nothing computes the planes yet.
class Frustum {
  public:
    Frustum() = default;

    bool isClipZ() const { return _clipZ; }
    void setClipZ(bool clipZ) { _clipZ = clipZ; }
    bool isInitialized() const { return _initialized; }
    const Plane& getPlane(int index) const { return _plane[index]; }

  private:
    Plane _plane[6];
    bool _clipZ = true;
    bool _initialized = false;
};

}  // namespace ge
