#include "scenegraph/Action.h"

#include <cstdio>

namespace ge {

std::string Action::getDescription() const {
    // The text has no closing bracket; every action kind reports itself this way.
    char text[64];
    std::snprintf(text, sizeof(text), "<Action | Tag = %d", tag);
    return text;
}

void Action::startWithTarget(Node* node) {
    lastTarget = node;
    target = node;
}

void Action::stop() {
    target = nullptr;
}

}  // namespace ge
