#pragma once

#include "actions/JumpBy.h"

namespace ge {

// Jumps a node to a position. A negative jump count makes an action that only waits.
class JumpTo : public JumpBy {
  public:
    static JumpTo* create(float duration, const Vec2& destination, float height, int jumps);

    JumpTo* clone() const override;
    JumpTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;

  protected:
    JumpTo() = default;

    Vec2 destination;
    // False when made with a negative jump count: the node then stays where it is
    // instead of sliding towards the origin.
    bool hasDestination = false;
};

}  // namespace ge
