/*
 * Declares the delay action. Its clone and its reverse are each a fresh delay of the same
 * duration, and its update ignores progress entirely.
 */
#pragma once

#include "actions/ActionInterval.h"

namespace ge {

// Waits out its duration.
class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float duration);

    DelayTime* clone() const override { return create(duration); }
    DelayTime* reverse() const override { return create(duration); }
    void update(float t) override {}

  protected:
    DelayTime() = default;
};

}  // namespace ge
