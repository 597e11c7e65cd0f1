#pragma once

#include "foundation/Ref.h"

namespace ge {

// Runs the actions of all nodes; the director schedules its update first in every frame.
class ActionManager : public Ref {
  public:
    ActionManager() = default;
    ~ActionManager() override = default;

    // Steps every running action by dt. No actions exist yet.
    virtual void update(float dt) {}
};

}  // namespace ge
