/*
 * Creates the do-nothing filler action, autoreleased; a failed allocation yields null.
 */
#include "actions/ExtraAction.h"

#include <new>

namespace ge {

ExtraAction* ExtraAction::create() {
    ExtraAction* action = new (std::nothrow) ExtraAction();
    if (action) action->autorelease();
    return action;
}

}  // namespace ge
