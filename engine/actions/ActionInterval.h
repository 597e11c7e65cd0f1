#pragma once

#include "actions/FiniteTimeAction.h"

namespace ge {

// An action that spreads its change over its duration. The step turns the frame's
// delta time into normalised time: the first step after every start updates to 0
// whatever dt is, and the step at which the elapsed time reaches the duration
// updates to 1, after which the action is done.
class ActionInterval : public FiniteTimeAction {
  public:
    float getElapsed() const { return elapsed; }

    // A duration of exactly 0 becomes FLT_EPSILON, so the normalised time stays defined.
    bool initWithDuration(float seconds);

    ActionInterval* clone() const override { return nullptr; }
    ActionInterval* reverse() const override { return nullptr; }
    bool isDone() const override;
    void startWithTarget(Node* node) override;
    void step(float dt) override;

  protected:
    ActionInterval() = default;

    float elapsed = 0;
    bool firstTick = false;
};

}  // namespace ge
