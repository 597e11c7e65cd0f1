#pragma once

#include "actions/EaseBounce.h"

namespace ge {

// Runs its action along the bounce-in curve: the rebounds come before the final rise.
class EaseBounceIn : public EaseBounce {
  public:
    // Null for a null action.
    static EaseBounceIn* create(ActionInterval* action);

    EaseBounceIn* clone() const override;
    // A bounce-out ease around the inner action's reverse; null (logged) without one.
    EaseBounce* reverse() const override;
    void update(float t) override;

  protected:
    EaseBounceIn() = default;
};

}  // namespace ge
