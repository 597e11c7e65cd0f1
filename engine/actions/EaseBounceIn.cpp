#include "actions/EaseBounceIn.h"

#include "actions/EaseBounceOut.h"
#include "actions/EaseCurves.h"
#include "foundation/Log.h"

#include <new>

namespace ge {

EaseBounceIn* EaseBounceIn::create(ActionInterval* action) {
    EaseBounceIn* ease = new (std::nothrow) EaseBounceIn();
    if (!ease) return nullptr;
    if (!ease->initWithAction(action)) {
        ease->release();
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

EaseBounceIn* EaseBounceIn::clone() const {
    ActionInterval* inner = _inner->clone();
    if (!inner) {
        log("EaseBounceIn clone: the inner action cannot be copied");
        return nullptr;
    }
    return create(inner);
}

EaseBounce* EaseBounceIn::reverse() const {
    ActionInterval* inner = _inner->reverse();
    if (!inner) {
        log("EaseBounceIn reverse: the inner action has no reverse");
        return nullptr;
    }
    return EaseBounceOut::create(inner);
}

void EaseBounceIn::update(float t) {
    _inner->update(bounceEaseIn(t));
}

}  // namespace ge
