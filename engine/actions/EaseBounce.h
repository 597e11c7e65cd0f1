#pragma once

#include "actions/ActionEase.h"

#include <new>

namespace ge {

// Common base of the bounce eases.
class EaseBounce : public ActionEase {
  public:
    EaseBounce* clone() const override { return nullptr; }
    EaseBounce* reverse() const override { return nullptr; }

  protected:
    EaseBounce() = default;

    // Finishes a bounce ease's create: the ease around the action, autoreleased; null
    // (and the ease released) for a null ease or action.
    template <class Ease>
    static Ease* wrap(Ease* ease, ActionInterval* action) {
        if (!ease) return nullptr;
        if (!ease->initWithAction(action)) {
            ease->release();
            return nullptr;
        }
        ease->autorelease();
        return ease;
    }
    // A copy of the inner action, or null (logged under `name`) when it cannot be copied.
    ActionInterval* innerCopy(const char* name) const;
    // The inner action's reverse, or null (logged under `name`) when it has none.
    ActionInterval* innerReverse(const char* name) const;
};

}  // namespace ge
