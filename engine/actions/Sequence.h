#pragma once

#include "actions/ActionInterval.h"

namespace ge {

// Runs two actions one after the other; longer chains nest to the left, so (a, b, c)
// is ((a, b), c). The parts are driven by update only: an instant part makes its
// change once, when its turn comes.
class Sequence : public ActionInterval {
  public:
    // A null-terminated list; a null first action gives null, a single action is paired
    // with a filler so the result is always a sequence.
    static Sequence* create(FiniteTimeAction* action, ...) __attribute__((sentinel));
    // Null (with a logged error) when either part is null.
    static Sequence* createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    ~Sequence() override;

    bool initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second);

    Sequence* clone() const override;
    // Null, with a logged error, when a part has no reverse.
    Sequence* reverse() const override;
    void startWithTarget(Node* node) override;
    void stop() override;
    void update(float t) override;

  protected:
    Sequence() = default;

    FiniteTimeAction* actions[2] = {nullptr, nullptr};
    // Share of the duration taken by the first part.
    float split = 0;
    // Part updated last; -1 before the first update.
    int lastIndex = -1;
};

}  // namespace ge
