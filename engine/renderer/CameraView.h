#pragma once

#include "foundation/Mat4.h"

namespace ge {

// The camera a scene is being drawn through, as the renderer sees it: the renderer
// sorts 3-D commands by their depth in this view and culls only for the running
// scene's default view. The scene graph's Camera implements it, and the scene sets
// the visiting view for each camera pass.
class CameraView {
  public:
    // The view of the camera pass being drawn; null outside one.
    static const CameraView* getVisiting() { return visiting; }
    static void setVisiting(const CameraView* view) { visiting = view; }

    // How far in front of the camera the transform's translation lies.
    virtual float getDepthInView(const Mat4& transform) const = 0;
    // Whether this is the default camera of the running scene.
    virtual bool isRunningSceneDefault() const = 0;

  protected:
    CameraView() = default;
    ~CameraView() = default;

  private:
    static inline const CameraView* visiting = nullptr;
};

}  // namespace ge
