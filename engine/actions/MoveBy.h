#pragma once

#include "actions/ActionInterval.h"
#include "foundation/Vec3.h"

namespace ge {

// Moves a node by an offset. Moves made meanwhile by other actions or by the game
// shift the rest of the path, so two moves on one node add up.
class MoveBy : public ActionInterval {
  public:
    static MoveBy* create(float duration, const Vec3& delta);

    MoveBy* clone() const override;
    MoveBy* reverse() const override;
    void startWithTarget(Node* node) override;
    void update(float t) override;

  protected:
    MoveBy() = default;

    Vec3 delta;
    Vec3 basePosition;
    // Where this action last put the node.
    Vec3 lastSetPosition;
};

}  // namespace ge
