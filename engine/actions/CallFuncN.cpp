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

bool CallFuncN::initWithFunction(const std::function<void(Node*)>& function) {
    _nodeFunction = function;
    return true;
}

CallFuncN* CallFuncN::clone() const {
    CallFuncN* copy = new (std::nothrow) CallFuncN();
    if (!copy) return nullptr;
    if (_memberTarget) {
        copy->initWithTarget(_memberTarget);
        copy->_memberFunctionN = _memberFunctionN;
    } else {
        copy->_nodeFunction = _nodeFunction;
    }
    copy->autorelease();
    return copy;
}

void CallFuncN::execute() {
    if (_memberFunctionN && _memberTarget) {
        (_memberTarget->*_memberFunctionN)(_target);
    } else if (_nodeFunction) {
        _nodeFunction(_target);
    }
}

}  // namespace ge
