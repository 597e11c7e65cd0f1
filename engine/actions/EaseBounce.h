#pragma once

#include "actions/ActionEase.h"

namespace ge {

// Common base of the bounce eases.
class EaseBounce : public ActionEase {
  public:
    EaseBounce* clone() const override { return nullptr; }
    EaseBounce* reverse() const override { return nullptr; }

  protected:
    EaseBounce() = default;
};

}  // namespace ge
