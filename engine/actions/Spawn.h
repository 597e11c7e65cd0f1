#pragma once

#include "actions/ActionInterval.h"

namespace ge {

// Runs two actions together for the longer of their durations; the shorter one runs
// at the start and is padded with a delay at the end.
class Spawn : public ActionInterval {
  public:
    // A null-terminated list, combined from left to right; a null first action gives
    // null, a single action is paired with a filler.
    static Spawn* create(FiniteTimeAction* action, ...) __attribute__((sentinel));
    // Null (with a logged error) when either part is null.
    static Spawn* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    ~Spawn() override;

    bool initWithTwoActions(FiniteTimeAction* one, FiniteTimeAction* two);

    Spawn* clone() const override;
    // Null, with a logged error, when a part has no reverse.
    Spawn* reverse() const override;
    void startWithTarget(Node* node) override;
    void stop() override;
    void update(float t) override;

  protected:
    Spawn() = default;

    FiniteTimeAction* first = nullptr;
    FiniteTimeAction* second = nullptr;
};

}  // namespace ge
