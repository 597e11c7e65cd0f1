/*
 * Builds and runs the instant action that calls a stored function. create stores a std::function.
 * The member-function form (retained target plus selector) is carried over by clone. execute
 * prefers the member form when both its target and its selector are set, and otherwise calls the
 * std::function if one is held.
 */
#include "actions/CallFunc.h"

#include <new>

namespace ge {

CallFunc* CallFunc::create(const std::function<void()>& function) {
    CallFunc* action = new (std::nothrow) CallFunc();
    if (!action) return nullptr;
    action->function = function;
    action->autorelease();
    return action;
}

CallFunc::~CallFunc() {
    if (memberTarget) memberTarget->release();
}

bool CallFunc::initWithTarget(Ref* object) {
    if (object) object->retain();
    // Retaining before releasing keeps the object alive when the same object is passed again.
    if (memberTarget) memberTarget->release();
    memberTarget = object;
    return true;
}

CallFunc* CallFunc::clone() const {
    CallFunc* copy = new (std::nothrow) CallFunc();
    if (!copy) return nullptr;
    // A copy takes the member form only when a target is held; otherwise it takes the
    // std::function alone.
    if (memberTarget) {
        copy->initWithTarget(memberTarget);
        copy->memberFunction = memberFunction;
    } else {
        copy->function = function;
    }
    copy->autorelease();
    return copy;
}

void CallFunc::execute() {
    if (memberFunction && memberTarget) {
        (memberTarget->*memberFunction)();
    } else if (function) {
        function();
    }
}

}  // namespace ge
