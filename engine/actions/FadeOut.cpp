#include "actions/FadeOut.h"

#include "actions/FadeIn.h"
#include "scenegraph/Node.h"

#include <new>

namespace ge {

FadeOut* FadeOut::create(float duration) {
    FadeOut* action = new (std::nothrow) FadeOut();
    if (!action) return nullptr;
    action->initWithDuration(duration);
    action->_targetOpacity = 0;
    action->autorelease();
    return action;
}

FadeOut::~FadeOut() {
    if (_pairedAction) _pairedAction->release();
}

void FadeOut::setPairedAction(FadeTo* action) {
    if (action) action->retain();
    if (_pairedAction) _pairedAction->release();
    _pairedAction = action;
}

FadeTo* FadeOut::reverse() const {
    FadeIn* action = FadeIn::create(_duration);
    if (action) action->setPairedAction(const_cast<FadeOut*>(this));
    return action;
}

void FadeOut::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _targetOpacity = _pairedAction ? _pairedAction->_startOpacity : 0;
    _startOpacity = target->getOpacity();
}

}  // namespace ge
