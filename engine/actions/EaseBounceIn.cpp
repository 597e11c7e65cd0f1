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
    ActionInterval* copy = inner->clone();
    if (!copy) {
        log("EaseBounceIn clone: the copy action cannot be copied");
        return nullptr;
    }
    return create(copy);
}

EaseBounce* EaseBounceIn::reverse() const {
    ActionInterval* reversed = inner->reverse();
    if (!reversed) {
        log("EaseBounceIn reverse: the reversed action has no reverse");
        return nullptr;
    }
    return EaseBounceOut::create(reversed);
}

void EaseBounceIn::update(float t) {
    inner->update(bounceEaseIn(t));
}

}  // namespace ge
