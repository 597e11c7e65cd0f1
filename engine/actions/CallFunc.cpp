#include "actions/CallFunc.h"

#include <new>

namespace ge {

CallFunc* CallFunc::create(const std::function<void()>& function) {
    CallFunc* action = new (std::nothrow) CallFunc();
    if (!action) return nullptr;
    action->_function = function;
    action->autorelease();
    return action;
}

CallFunc::~CallFunc() {
    if (_memberTarget) _memberTarget->release();
}

bool CallFunc::initWithTarget(Ref* object) {
    if (object) object->retain();
    if (_memberTarget) _memberTarget->release();
    _memberTarget = object;
    return true;
}

CallFunc* CallFunc::clone() const {
    CallFunc* copy = new (std::nothrow) CallFunc();
    if (!copy) return nullptr;
    if (_memberTarget) {
        copy->initWithTarget(_memberTarget);
        copy->_memberFunction = _memberFunction;
    } else {
        copy->_function = _function;
    }
    copy->autorelease();
    return copy;
}

void CallFunc::execute() {
    if (_memberFunction && _memberTarget) {
        (_memberTarget->*_memberFunction)();
    } else if (_function) {
        _function();
    }
}

}  // namespace ge
