#pragma once

#include "actions/ExtraAction.h"

#include <cstdarg>

namespace ge {

// What Sequence::create and Spawn::create share: the null-terminated list after
// `action` is combined from the left with Combined::createWithTwoActions, so (a, b, c)
// is ((a, b), c), and a lone action is paired with an ExtraAction. Null for a null
// first action or when a combination fails. The caller owns va_start and va_end.
template <class Combined>
Combined* combineActionList(FiniteTimeAction* action, va_list rest) {
    if (!action) return nullptr;
    FiniteTimeAction* result = action;
    FiniteTimeAction* next = va_arg(rest, FiniteTimeAction*);
    if (!next) {
        result = Combined::createWithTwoActions(action, ExtraAction::create());
    }
    while (next && result) {
        result = Combined::createWithTwoActions(result, next);
        next = va_arg(rest, FiniteTimeAction*);
    }
    return static_cast<Combined*>(result);
}

}  // namespace ge
