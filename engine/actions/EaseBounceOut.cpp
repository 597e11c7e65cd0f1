#include "actions/EaseBounceOut.h"

#include "actions/EaseBounceIn.h"
#include "actions/EaseCurves.h"
#include "foundation/Log.h"

#include <new>

namespace ge {

EaseBounceOut* EaseBounceOut::create(ActionInterval* action) {
    EaseBounceOut* ease = new (std::nothrow) EaseBounceOut();
    if (!ease) return nullptr;
    if (!ease->initWithAction(action)) {
        ease->release();
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

EaseBounceOut* EaseBounceOut::clone() const {
    ActionInterval* inner = _inner->clone();
    if (!inner) {
        log("EaseBounceOut clone: the inner action cannot be copied");
        return nullptr;
    }
    return create(inner);
}

EaseBounce* EaseBounceOut::reverse() const {
    ActionInterval* inner = _inner->reverse();
    if (!inner) {
        log("EaseBounceOut reverse: the inner action has no reverse");
        return nullptr;
    }
    return EaseBounceIn::create(inner);
}

void EaseBounceOut::update(float t) {
    _inner->update(bounceEaseOut(t));
}

}  // namespace ge
