/*
 * Keeps one hash-table element for every node with actions, holding the node (retained), its
 * action array and the stepping state that update uses. update walks every element, steps each
 * action of nodes that are not paused, and removes finished ones. Removals made while an action
 * steps are deferred: currentActionHeld keeps the action alive, and currentTargetEmptied delays
 * deleting the element until its loop ends, so the table and arrays stay walkable.
 */
#include "scenegraph/ActionManager.h"

#include "foundation/HashTable.h"
#include "foundation/Log.h"
#include "foundation/RefArray.h"
#include "scenegraph/Action.h"
#include "scenegraph/Node.h"

#include <cstdlib>

namespace ge {

// actions is null until the first addAction; actionIndex and currentAction are update's loop
// position and action; currentActionHeld says an extra retain keeps currentAction alive.
struct ActionManager::TargetElement {
    RefArray* actions;
    Node* target;
    int actionIndex;
    Action* currentAction;
    bool currentActionHeld;
    bool paused;
    UT_hash_handle hh;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Always the head of the table: releasing one node may free others and their
    // elements, so no successor is kept across a removal.
    while (targets) removeAllActionsFromTarget(targets->target);
}

// Frees the array, unlinks the element, then drops the node reference taken in addAction.
void ActionManager::deleteHashElement(TargetElement* element) {
    refArrayFree(element->actions);
    HASH_DEL(targets, element);
    element->target->release();
    std::free(element);
}

void ActionManager::allocActionArray(TargetElement* element) {
    if (!element->actions) {
        // Starts at 4 entries and doubles when full, giving 4, 8, 16 and so on.
        element->actions = refArrayNew(4);
    } else if (element->actions->count == element->actions->capacity) {
        refArrayDoubleCapacity(element->actions);
    }
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        log("ActionManager addAction: %s is missing", action ? "the target" : "the action");
        return;
    }
    TargetElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element) {
        // calloc zeroes the element, so actions starts null and the indices start at 0.
        element = static_cast<TargetElement*>(std::calloc(1, sizeof(TargetElement)));
        if (!element) {
            log("ActionManager addAction: out of memory");
            return;
        }
        element->paused = paused;
        target->retain();
        element->target = target;
        HASH_ADD_PTR(targets, target, element);
        // If the table could not grow, the element is undone entirely: the node reference is
        // dropped and nothing is added.
        if (hashInsertFailed()) {
            log("ActionManager addAction: out of memory");
            target->release();
            std::free(element);
            return;
        }
    }
    allocActionArray(element);
    refArrayAppendObject(element->actions, action);
    // The action is started at once, even when the node is paused.
    action->startWithTarget(target);
}

void ActionManager::removeActionAtIndex(long index, TargetElement* element) {
    Ref* action = element->actions->items[index];
    if (action == element->currentAction && !element->currentActionHeld) {
        // Keep the stepping action alive until its step returns.
        element->currentAction->retain();
        element->currentActionHeld = true;
    }
    refArrayRemoveObjectAtIndex(element->actions, index, true);
    // Keeps update's position just before the next action: removing index 2 while update is at 3
    // moves it to 2, and the loop's increment then reaches the action that shifted into 3.
    if (element->actionIndex >= index) element->actionIndex--;
    if (element->actions->count == 0) {
        // The element update is walking is only marked here; update deletes it after its loop.
        if (currentTarget == element) {
            currentTargetEmptied = true;
        } else {
            deleteHashElement(element);
        }
    }
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* target = action->getLastTarget();
    TargetElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element || !element->actions) return;
    int64_t index = refArrayGetIndexOfObject(element->actions, action);
    // An action not in the array is ignored.
    if (index >= 0) removeActionAtIndex(static_cast<long>(index), element);
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (!target) return;
    TargetElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (!element) return;
    // The same hold as for a single removal, so the stepping action survives the clearing.
    if (element->actions && element->currentAction && !element->currentActionHeld &&
        refArrayContainsObject(element->actions, element->currentAction)) {
        element->currentAction->retain();
        element->currentActionHeld = true;
    }
    if (element->actions) refArrayRemoveAllObjects(element->actions);
    if (currentTarget == element) {
        currentTargetEmptied = true;
    } else {
        deleteHashElement(element);
    }
}

void ActionManager::pauseTarget(Node* target) {
    TargetElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (element) element->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    TargetElement* element = nullptr;
    HASH_FIND_PTR(targets, &target, element);
    if (element) element->paused = false;
}

void ActionManager::update(float dt) {
    for (TargetElement* element = targets; element;) {
        currentTarget = element;
        currentTargetEmptied = false;
        if (!element->paused) {
            // The count is read again before every step: steps may add or remove actions.
            for (element->actionIndex = 0; element->actions && element->actionIndex < element->actions->count;
                 element->actionIndex++) {
                element->currentAction = static_cast<Action*>(element->actions->items[element->actionIndex]);
                if (!element->currentAction) continue;
                // Reset before each step, so only a removal during this step sets it.
                element->currentActionHeld = false;
                element->currentAction->step(dt);
                if (element->currentActionHeld) {
                    // Removed while it stepped: drop the hold that kept it alive.
                    element->currentAction->release();
                } else if (element->currentAction->isDone()) {
                    element->currentAction->stop();
                    Action* action = element->currentAction;
                    element->currentAction = nullptr;
                    // currentAction is cleared first so the removal takes no hold on an action
                    // that finished normally, and removal by identity finds its index again even
                    // if the step moved it.
                    removeAction(action);
                }
                element->currentAction = nullptr;
            }
        }
        // The successor is read before this element may be deleted.
        TargetElement* next = static_cast<TargetElement*>(element->hh.next);
        // Only an element that is still empty is deleted, so actions added after it was emptied
        // keep it.
        if (currentTargetEmptied && element->actions->count == 0) deleteHashElement(element);
        element = next;
    }
    currentTarget = nullptr;
}

}  // namespace ge
