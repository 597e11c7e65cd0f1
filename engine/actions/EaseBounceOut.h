#pragma once

#include "actions/EaseBounce.h"

namespace ge {

// Runs its action along the bounce-out curve: it reaches its end early and rebounds.
class EaseBounceOut : public EaseBounce {
  public:
    // Null for a null action.
    static EaseBounceOut* create(ActionInterval* action);

    EaseBounceOut* clone() const override;
    // A bounce-in ease around the inner action's reverse; null (logged) without one.
    EaseBounce* reverse() const override;
    void update(float t) override;

  protected:
    EaseBounceOut() = default;
};

}  // namespace ge
