/*
 * Passes start, stop and update on to the retained inner action; start hands it the target the
 * base class has just stored.
 */
#include "actions/ActionEase.h"

#include "foundation/Log.h"

namespace ge {

ActionEase::~ActionEase() {
    if (inner) inner->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) {
        log("ActionEase: no action to ease");
        return false;
    }
    if (!initWithDuration(action->getDuration())) return false;
    // Retain before releasing the old inner action, so that re-initialising with the same one
    // doesn't free it.
    action->retain();
    if (inner) inner->release();
    inner = action;
    return true;
}

void ActionEase::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    inner->startWithTarget(target);
}

void ActionEase::stop() {
    inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    inner->update(t);
}

}  // namespace ge
