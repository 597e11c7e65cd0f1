#pragma once

#include "scenegraph/Action.h"

namespace ge {

// An action with a duration in seconds (0 for instant ones).
class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return duration; }
    void setDuration(float seconds) { duration = seconds; }

    FiniteTimeAction* clone() const override { return nullptr; }
    FiniteTimeAction* reverse() const override { return nullptr; }

  protected:
    FiniteTimeAction() = default;

    float duration = 0;
};

}  // namespace ge
