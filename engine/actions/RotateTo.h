#pragma once

#include "actions/ActionInterval.h"
#include "foundation/Vec3.h"

namespace ge {

// Turns a node to an angle (degrees) the short way, by at most 180 degrees.
class RotateTo : public ActionInterval {
  public:
    // Both skew angles turn to the angle.
    static RotateTo* create(float duration, float angle);

    // Reduces start into (-360, 360) and sets delta to the shortest turn to target.
    static void calculateAngles(float& start, float& delta, float target);

    RotateTo* clone() const override;
    RotateTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    RotateTo() = default;

    bool is3D = false;
    Vec3 targetAngle;
    Vec3 startAngle;
    Vec3 deltaAngle;
};

}  // namespace ge
