#pragma once

#include "actions/Action.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"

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
    bool initWithTarget(Node* followed, const Rect& boundary);

    Follow* clone() const override;
    Follow* reverse() const override { return clone(); }
    bool isDone() const override;
    void stop() override;
    void step(float dt) override;

    bool isBoundarySet() const { return _hasBoundary; }

  protected:
    Follow() = default;

    Node* _followed = nullptr;
    bool _hasBoundary = false;
    // Both axes pinned to one value: the target never moves.
    bool _boundaryLocked = false;
    Vec2 _halfWindow;
    Vec2 _windowSize;
    float _minX = 0;
    float _maxX = 0;
    float _maxY = 0;
    float _minY = 0;
    Rect _boundaryRect;
};

}  // namespace ge
