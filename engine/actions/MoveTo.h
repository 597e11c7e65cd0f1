#pragma once

#include "actions/MoveBy.h"
#include "foundation/Vec2.h"

namespace ge {

// Moves a node to a position; made from a 2-D point it also drives z towards 0.
class MoveTo : public MoveBy {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    static MoveTo* create(float duration, const Vec3& position);

    MoveTo* clone() const override;
    MoveTo* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;

  protected:
    MoveTo() = default;

    Vec3 destination;
};

}  // namespace ge
