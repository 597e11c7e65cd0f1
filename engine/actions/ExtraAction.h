#pragma once

#include "actions/FiniteTimeAction.h"

namespace ge {

// A filler of no duration that does nothing and is always done; it pairs a lone
// action in a sequence or spawn.
class ExtraAction : public FiniteTimeAction {
  public:
    static ExtraAction* create();

    ExtraAction* clone() const override { return create(); }
    ExtraAction* reverse() const override { return create(); }
    bool isDone() const override { return true; }
    void step(float dt) override {}
    void update(float t) override {}

  protected:
    ExtraAction() = default;
};

}  // namespace ge
