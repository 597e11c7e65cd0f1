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
    ActionInterval* copy = inner->clone();
    if (!copy) {
        log("EaseBounceOut clone: the copy action cannot be copied");
        return nullptr;
    }
    return create(copy);
}

EaseBounce* EaseBounceOut::reverse() const {
    ActionInterval* reversed = inner->reverse();
    if (!reversed) {
        log("EaseBounceOut reverse: the reversed action has no reverse");
        return nullptr;
    }
    return EaseBounceIn::create(reversed);
}

void EaseBounceOut::update(float t) {
    inner->update(bounceEaseOut(t));
}

}  // namespace ge
