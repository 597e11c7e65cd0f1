#pragma once

#include "foundation/Ref.h"

namespace ge {

class Action;
class Node;

// Runs the actions of all nodes; the director schedules its update first in every frame.
class ActionManager : public Ref {
  public:
    ActionManager() = default;
    ~ActionManager() override = default;

    // Steps every running action by dt. No actions exist yet.
    virtual void update(float dt) {}

    // What nodes call on their actions. Nothing to do while no actions exist.
    void addAction(Action* action, Node* target, bool paused) {}
    void removeAllActionsFromTarget(Node* target) {}
    void pauseTarget(Node* target) {}
    void resumeTarget(Node* target) {}
};

}  // namespace ge
