/*
 * Fades a node to opaque, or back to a paired FadeOut's starting opacity. Reversing a FadeOut
 * attaches that FadeOut as the retained partner, and its startOpacity is read each time this
 * action starts.
 */
#include "actions/FadeIn.h"

#include "actions/FadeOut.h"
#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeIn* FadeIn::create(float duration) {
    FadeIn* action = new (std::nothrow) FadeIn();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->targetOpacity = 255;
    action->autorelease();
    return action;
}

FadeIn::~FadeIn() {
    if (pairedAction) pairedAction->release();
}

void FadeIn::setPairedAction(FadeTo* action) {
    // Retaining before releasing keeps the partner alive when the same one is set again.
    if (action) action->retain();
    if (pairedAction) pairedAction->release();
    pairedAction = action;
}

FadeTo* FadeIn::reverse() const {
    FadeOut* action = FadeOut::create(duration);
    // The const_cast is needed because the new action retains this action from a const method.
    if (action) action->setPairedAction(const_cast<FadeIn*>(this));
    return action;
}

void FadeIn::startWithTarget(Node* node) {
    ActionInterval::startWithTarget(node);
    // The partner's startOpacity is read now, so it reflects the partner's last start; if the
    // partner never started, it holds 0.
    targetOpacity = pairedAction ? pairedAction->startOpacity : 255;
    startOpacity = node->getOpacity();
}

}  // namespace ge
