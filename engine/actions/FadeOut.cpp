/*
 * Fades a node to transparent, or back to a paired FadeIn's starting opacity. Reversing a FadeIn
 * attaches that FadeIn as the retained partner, and its startOpacity is read each time this action
 * starts.
 */
#include "actions/FadeOut.h"

#include "actions/FadeIn.h"
#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeOut* FadeOut::create(float duration) {
    FadeOut* action = new (std::nothrow) FadeOut();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->targetOpacity = 0;
    action->autorelease();
    return action;
}

FadeOut::~FadeOut() {
    if (pairedAction) pairedAction->release();
}

void FadeOut::setPairedAction(FadeTo* action) {
    // Retaining before releasing keeps the partner alive when the same one is set again.
    if (action) action->retain();
    if (pairedAction) pairedAction->release();
    pairedAction = action;
}

FadeTo* FadeOut::reverse() const {
    FadeIn* action = FadeIn::create(duration);
    // The const_cast is needed because the new action retains this action from a const method.
    if (action) action->setPairedAction(const_cast<FadeOut*>(this));
    return action;
}

void FadeOut::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    // The partner's startOpacity is read now, so it reflects the partner's last start; if the
    // partner never started, it holds 0.
    targetOpacity = pairedAction ? pairedAction->startOpacity : 0;
    startOpacity = node->getOpacity();
}

}  // namespace ge
