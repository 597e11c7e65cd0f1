#pragma once

#include "foundation/Ref.h"

namespace ge {

class Action;
class Node;

// Holds the running actions of every node and advances them once per frame, before
// every other per-frame update. Nodes are stepped in the order they first got an
// action, their actions in the order added. An action may remove itself, its
// siblings or all its node's actions while it steps: it finishes its step first.
// Only an action that finishes by itself is stopped; a removed one is released
// without its stop.
class ActionManager : public Ref {
  public:
    struct TargetElement;

    ActionManager();
    ~ActionManager() override;

    // Starts the action on the target. A target that already has actions keeps its
    // paused state; paused only applies to a target's first action.
    void addAction(Action* action, Node* target, bool paused);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(Node* target);
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // One frame; scheduled on the scheduler with the system priority.
    void update(float dt);

  protected:
    void removeActionAtIndex(long index, TargetElement* element);
    void deleteHashElement(TargetElement* element);
    void allocActionArray(TargetElement* element);

    TargetElement* targets = nullptr;
    TargetElement* currentTarget = nullptr;
    bool currentTargetEmptied = false;
};

}  // namespace ge
