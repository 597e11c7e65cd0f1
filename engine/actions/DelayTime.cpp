/*
 * Creates a delay action: an autoreleased interval action of the given duration that changes
 * nothing on its node.
 */
#include "actions/DelayTime.h"

#include <new>

namespace ge {

DelayTime* DelayTime::create(float duration) {
    DelayTime* action = new (std::nothrow) DelayTime();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->autorelease();
    return action;
}

}  // namespace ge
