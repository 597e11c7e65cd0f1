#pragma once

#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "scenegraph/Action.h"

namespace ge {

// Runs on an ancestor of a followed node and moves it so that the followed node stays
// at the window centre, without showing anything outside an optional boundary.
// Done once the followed node stops running.
class Follow : public Action {
  public:
    // Rect::ZERO means no boundary.
    static Follow* create(Node* followed, const Rect& boundary = Rect::ZERO);

    ~Follow() override;

    // Reads the window size once, here.
    bool initWithTarget(Node* node, const Rect& boundary);

    Follow* clone() const override;
    Follow* reverse() const override { return clone(); }
    bool isDone() const override;
    void stop() override;
    void step(float dt) override;

    bool isBoundarySet() const { return hasBoundary; }

  protected:
    Follow() = default;

    Node* followed = nullptr;
    bool hasBoundary = false;
    // Both axes pinned to one value: the target never moves.
    bool boundaryLocked = false;
    Vec2 halfWindow;
    Vec2 windowSize;
    float minX = 0;
    float maxX = 0;
    float maxY = 0;
    float minY = 0;
    Rect boundaryRect;
};

}  // namespace ge
