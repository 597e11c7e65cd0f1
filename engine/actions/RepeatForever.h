#pragma once

#include "actions/ActionInterval.h"

namespace ge {

// Restarts its inner action each time it ends, carrying the time that overshot the
// end into the next run. Never done; its own clock does not advance.
class RepeatForever : public ActionInterval {
  public:
    // Null (with a logged error) for a null inner action.
    static RepeatForever* create(ActionInterval* inner);

    ~RepeatForever() override;

    bool initWithAction(ActionInterval* action);
    ActionInterval* getInnerAction() const { return inner; }

    RepeatForever* clone() const override;
    // Null, with a logged error, when the inner action has no reverse.
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* node) override;
    void step(float dt) override;

  protected:
    RepeatForever() = default;

    ActionInterval* inner = nullptr;
};

}  // namespace ge
