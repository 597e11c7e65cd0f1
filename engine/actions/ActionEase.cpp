#include "actions/ActionEase.h"

#include "foundation/Log.h"

namespace ge {

ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        log("ActionEase: no action to ease");
        return false;
    }
    if (!initWithDuration(action->getDuration())) return false;
    action->retain();
    if (_inner) _inner->release();
    _inner = action;
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(_target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    _inner->update(t);
}

}  // namespace ge
