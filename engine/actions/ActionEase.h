#pragma once

#include "actions/ActionInterval.h"

namespace ge {

// Wraps an interval action and runs it over the same duration at another pace: the
// ease keeps its own clock and hands the inner action a reshaped time.
class ActionEase : public ActionInterval {
  public:
    ~ActionEase() override;

    // False for a null action (logged).
    bool initWithAction(ActionInterval* action);

    ActionEase* clone() const override { return nullptr; }
    ActionEase* reverse() const override { return nullptr; }
    void startWithTarget(Node* node) override;
    void stop() override;
    void update(float t) override;
    virtual ActionInterval* getInnerAction() { return inner; }

  protected:
    ActionEase() = default;

    ActionInterval* inner = nullptr;
};

}  // namespace ge
