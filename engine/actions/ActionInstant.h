#pragma once

#include "actions/FiniteTimeAction.h"

namespace ge {

// An action that happens in a single step: its step ignores dt and updates to 1, and
// it is done at once, so a sequence holding one makes its change exactly once.
class ActionInstant : public FiniteTimeAction {
  public:
    ActionInstant* clone() const override { return nullptr; }
    ActionInstant* reverse() const override { return nullptr; }
    bool isDone() const override { return true; }
    void step(float dt) override { update(1); }

  protected:
    ActionInstant() = default;
};

}  // namespace ge
