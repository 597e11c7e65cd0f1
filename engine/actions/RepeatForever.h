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

    bool initWithAction(ActionInterval* inner);
    ActionInterval* getInnerAction() const { return _inner; }

    RepeatForever* clone() const override;
    // Null, with a logged error, when the inner action has no reverse.
    RepeatForever* reverse() const override;
    bool isDone() const override { return false; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

  protected:
    RepeatForever() = default;

    ActionInterval* _inner = nullptr;
};

}  // namespace ge
