/*
 * Creates and runs the callback action that receives the node it runs on. The action's target is
 * passed either to the stored std::function<void(Node*)> or to a member function of a retained
 * object.
 */
#include "actions/CallFuncN.h"

#include <new>

namespace ge {

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& function) {
    CallFuncN* action = new (std::nothrow) CallFuncN();
    if (!action) return nullptr;
    action->initWithFunction(function);
    action->autorelease();
    return action;
}

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& callback) {
    nodeFunction = callback;
    return true;
}

CallFuncN* CallFuncN::clone() const {
    CallFuncN* copy = new (std::nothrow) CallFuncN();
    if (!copy) return nullptr;
    // As in the base clone, the member form is copied only when a target is held.
    if (memberTarget) {
        copy->initWithTarget(memberTarget);
        copy->memberFunctionN = memberFunctionN;
    } else {
        copy->nodeFunction = nodeFunction;
    }
    copy->autorelease();
    return copy;
}

// This fully replaces the base execute, so a no-argument function or selector held by the base
// part is never called here.
void CallFuncN::execute() {
    if (memberFunctionN && memberTarget) {
        (memberTarget->*memberFunctionN)(target);
    } else if (nodeFunction) {
        nodeFunction(target);
    }
}

}  // namespace ge
