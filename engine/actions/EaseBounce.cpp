/*
 * Gives the bounce eases shared helpers that copy or reverse the wrapped inner action. When the
 * result is null, the helpers log under the caller's name, so each ease's clone and reverse can
 * return null.
 */
#include "actions/EaseBounce.h"

#include "foundation/Log.h"

namespace ge {

ActionInterval* EaseBounce::innerCopy(const char* name) const {
    ActionInterval* copy = inner->clone();
    if (!copy) log("%s clone: the copy action cannot be copied", name);
    return copy;
}

ActionInterval* EaseBounce::innerReverse(const char* name) const {
    ActionInterval* reversed = inner->reverse();
    if (!reversed) log("%s reverse: the reversed action has no reverse", name);
    return reversed;
}

}  // namespace ge
