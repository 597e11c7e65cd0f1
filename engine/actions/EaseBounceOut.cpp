/*
 * Implements the bounce-out ease. create, clone and reverse mirror the bounce-in ease, with
 * reverse wrapping the inner reverse in a bounce-in ease.
 */
#include "actions/EaseBounceOut.h"

#include "actions/EaseBounceIn.h"
#include "actions/EaseCurves.h"

namespace ge {

EaseBounceOut* EaseBounceOut::create(ActionInterval* action) {
    return wrap(new (std::nothrow) EaseBounceOut(), action);
}

EaseBounceOut* EaseBounceOut::clone() const {
    ActionInterval* copy = innerCopy("EaseBounceOut");
    return copy ? create(copy) : nullptr;
}

EaseBounce* EaseBounceOut::reverse() const {
    ActionInterval* reversed = innerReverse("EaseBounceOut");
    return reversed ? EaseBounceIn::create(reversed) : nullptr;
}

void EaseBounceOut::update(float t) {
    // Example: at t 0.5, bounceTime takes its second branch and hands the inner action 0.765625.
    inner->update(bounceEaseOut(t));
}

}  // namespace ge
