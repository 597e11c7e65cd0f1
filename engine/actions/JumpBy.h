#pragma once

#include "actions/ActionInterval.h"
#include "foundation/Vec2.h"

namespace ge {

// Moves a node by an offset in a number of parabolic jumps of a given height; the
// node touches the straight path at every whole jump. A negative jump count makes
// an action that only waits out its duration.
class JumpBy : public ActionInterval {
  public:
    static JumpBy* create(float duration, const Vec2& delta, float height, int jumps);

    JumpBy* clone() const override;
    JumpBy* reverse() const override;
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    JumpBy() = default;

    Vec2 basePosition;
    Vec2 delta;
    float height = 0;
    int jumps = 0;
    // Where this action last put the node.
    Vec2 lastSetPosition;
};

}  // namespace ge
