#include "actions/Action.h"

#include <cstdio>

namespace ge {

std::string Action::getDescription() const {
    // The text has no closing bracket; every action kind reports itself this way.
    char text[64];
    std::snprintf(text, sizeof(text), "<Action | Tag = %d", _tag);
    return text;
}

void Action::startWithTarget(Node* target) {
    _lastTarget = target;
    _target = target;
}

void Action::stop() {
    _target = nullptr;
}

}  // namespace ge
