/*
 * Implements the bounce-in ease. create goes through the shared wrap helper, and clone wraps a
 * copy of the inner action. reverse wraps the inner action's reverse in the opposite bounce-out
 * ease.
 */
#include "actions/EaseBounceIn.h"

#include "actions/EaseBounceOut.h"
#include "actions/EaseCurves.h"

namespace ge {

EaseBounceIn* EaseBounceIn::create(ActionInterval* action) {
    return wrap(new (std::nothrow) EaseBounceIn(), action);
}

EaseBounceIn* EaseBounceIn::clone() const {
    ActionInterval* copy = innerCopy("EaseBounceIn");
    return copy ? create(copy) : nullptr;
}

EaseBounce* EaseBounceIn::reverse() const {
    ActionInterval* reversed = innerReverse("EaseBounceIn");
    return reversed ? EaseBounceOut::create(reversed) : nullptr;
}

void EaseBounceIn::update(float t) {
    // The inner action receives the eased progress; the curve gives 0 at t 0 and 1 at t 1, so the
    // inner action still starts and ends at its own ends.
    inner->update(bounceEaseIn(t));
}

}  // namespace ge
