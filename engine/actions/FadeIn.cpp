#include "actions/FadeIn.h"

#include "actions/FadeOut.h"
#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeIn* FadeIn::create(float duration) {
    FadeIn* action = new (std::nothrow) FadeIn();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_targetOpacity = 255;
    action->autorelease();
    return action;
}

FadeIn::~FadeIn() {
    if (_pairedAction) _pairedAction->release();
}

void FadeIn::setPairedAction(FadeTo* action) {
    if (action) action->retain();
    if (_pairedAction) _pairedAction->release();
    _pairedAction = action;
}

FadeTo* FadeIn::reverse() const {
    FadeOut* action = FadeOut::create(_duration);
    if (action) action->setPairedAction(const_cast<FadeIn*>(this));
    return action;
}

void FadeIn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _targetOpacity = _pairedAction ? _pairedAction->_startOpacity : 255;
    _startOpacity = target->getOpacity();
}

}  // namespace ge
