#pragma once

#include "actions/ActionInterval.h"
#include "foundation/Vec3.h"

namespace ge {

// Scales a node to one factor on all three axes.
class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float duration, float scale);

    ScaleTo* clone() const override;
    ScaleTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    ScaleTo() = default;

    Vec3 startScale;
    Vec3 endScale;
    Vec3 deltaScale;
};

}  // namespace ge
