#pragma once

#include "actions/ActionInterval.h"
#include "foundation/Vec3.h"

namespace ge {

// Turns a node by an angle (degrees) from wherever it stands, without folding.
class RotateBy : public ActionInterval {
  public:
    static RotateBy* create(float duration, float angle);
    static RotateBy* create(float duration, float angleX, float angleY);
    // Turns the node's 3-D rotation.
    static RotateBy* create3D(float duration, const Vec3& angle);

    RotateBy* clone() const override;
    RotateBy* reverse() const override;
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    RotateBy() = default;
    static RotateBy* make(float duration, const Vec3& angle, bool is3D);

    bool is3D = false;
    Vec3 deltaAngle;
    Vec3 startAngle;
};

}  // namespace ge
