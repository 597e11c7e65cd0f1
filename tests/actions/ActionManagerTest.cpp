/*
 * Checks the order in which the action manager steps targets and their actions, and what it does
 * when actions are added, removed or paused in the middle of an update. Nodes come from makeNode,
 * and run hands an action and a node to `manager`. settle clears the autorelease pool first and
 * the journal after it, so each test sees only what its updates do. Reference counts show whether
 * the manager still holds a node.
 */
#include "actions/CallFunc.h"
#include "actions/CallFuncN.h"
#include "actions/NodeActionTest.h"
#include "actions/Sequence.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class ActionManagerTest : public NodeActionTest {
  protected:
    CallFunc* note(const std::string& text) {
        return CallFunc::create([this, text] { journal.push_back(text); });
    }
    // Clears the journal after the pool: what the pool frees is not what the test watches.
    void settle() {
        PoolManager::getInstance()->getCurrentPool()->clear();
        journal.clear();
    }
    Journal journal;
};

// b gets an action first, so b is stepped before a even though a's action was added in between,
// and b's two actions run in the order they were added.
TEST_F(ActionManagerTest, StepsNodesInInsertionOrderAndActionsInArrayOrder) {
    Node* a = makeNode();
    Node* b = makeNode();
    run(RecordingAction::create("b1", 1, &journal), b);
    run(RecordingAction::create("a1", 1, &journal), a);
    run(RecordingAction::create("b2", 1, &journal), b);
    settle();
    manager->update(0);
    EXPECT_EQ(journal, (Journal{"b1:update 0", "b2:update 0", "a1:update 0"}));
}

// Worked steps: update(0) gives both actions 0; at update(0.5), short reaches 0.5 / 0.5 = 1, is
// stopped and freed, and long reaches 0.5 / 2 = 0.25. Removing long afterwards frees it with no
// stop entry.
TEST_F(ActionManagerTest, OnlyActionsThatFinishAreStoppedRemovedOnesAreJustReleased) {
    Node* node = makeNode();
    run(RecordingAction::create("short", 0.5f, &journal), node);
    run(RecordingAction::create("long", 2, &journal), node);
    settle();
    manager->update(0);
    manager->update(0.5f);
    EXPECT_EQ(journal, (Journal{"short:update 0", "long:update 0", "short:update 1", "short:stop", "short:deleted",
                                "long:update 0.25"}));
    journal.clear();
    manager->removeAllActionsFromTarget(node);
    EXPECT_EQ(journal, (Journal{"long:deleted"}));
    // The node is no longer held by the manager.
    EXPECT_EQ(node->getReferenceCount(), 1u);
}

// The count of 2 is the node's own reference plus the manager's hold on it while the node has
// actions.
TEST_F(ActionManagerTest, CallThatStopsAllActionsOfItsNodeFinishesItsStepFirst) {
    Node* node = makeNode();
    run(RecordingAction::create("before", 1, &journal), node);
    run(CallFunc::create([this, node] {
            journal.push_back("call");
            manager->removeAllActionsFromTarget(node);
            journal.push_back("call returns");
        }),
        node);
    run(RecordingAction::create("after", 1, &journal), node);
    settle();
    EXPECT_EQ(node->getReferenceCount(), 2u);
    manager->update(0);
    // No stop anywhere; "after" is never stepped; the call is freed after its step.
    EXPECT_EQ(journal, (Journal{"before:update 0", "call", "after:deleted", "before:deleted", "call returns"}));
    EXPECT_EQ(node->getReferenceCount(), 1u);
    journal.clear();
    manager->update(1);
    EXPECT_TRUE(journal.empty());
}

// In adding order the node holds earlier, the call, later and last. The call itself writes
// nothing, so its work shows only as the two deleted entries.
TEST_F(ActionManagerTest, RemovalBySiblingsKeepsTheIndexRight) {
    Node* node = makeNode();
    RecordingAction* earlier = RecordingAction::create("earlier", 1, &journal);
    RecordingAction* later = RecordingAction::create("later", 1, &journal);
    run(earlier, node);
    run(CallFunc::create([this, earlier, later] {
            manager->removeAction(earlier);
            manager->removeAction(later);
        }),
        node);
    run(later, node);
    run(RecordingAction::create("last", 1, &journal), node);
    settle();
    manager->update(0);
    // "later" is gone before its turn; "last" moved down two places and is not skipped.
    EXPECT_EQ(journal, (Journal{"earlier:update 0", "earlier:deleted", "later:deleted", "last:update 0"}));
}

TEST_F(ActionManagerTest, ActionsAddedDuringThePassRunInTheSamePass) {
    Node* node = makeNode();
    Node* fresh = makeNode();
    run(CallFunc::create([this, node, fresh] {
            run(RecordingAction::create("same node", 1, &journal), node);
            run(RecordingAction::create("new node", 1, &journal), fresh);
        }),
        node);
    settle();
    manager->update(0.5f);
    // run starts each new action at once (the start entries), and both are then updated in the
    // same pass with 0, their first step, even the one on a node the manager had not seen before.
    EXPECT_EQ(journal, (Journal{"same node:start", "new node:start", "same node:update 0", "new node:update 0"}));
}

TEST_F(ActionManagerTest, PausedTargetKeepsItsStateAndItsElapsedTime) {
    Node* node = makeNode();
    RecordingAction* first = RecordingAction::create("first", 1, &journal);
    manager->addAction(first, node, true);
    // A later add with paused = false does not resume the node.
    manager->addAction(RecordingAction::create("second", 1, &journal), node, false);
    settle();
    // Worked elapsed times: nothing runs while paused; after resume, update(0) is the first step
    // and update(0.25) brings elapsed to 0.25. update(0.5) while paused adds nothing, and the last
    // update(0.25) brings it to 0.5.
    manager->update(0.25f);
    EXPECT_TRUE(journal.empty());
    manager->resumeTarget(node);
    manager->update(0);
    manager->update(0.25f);
    manager->pauseTarget(node);
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(first->getElapsed(), 0.25f);
    manager->resumeTarget(node);
    manager->update(0.25f);
    EXPECT_FLOAT_EQ(first->getElapsed(), 0.5f);
    // Pausing a node without actions is not remembered.
    Node* other = makeNode();
    manager->pauseTarget(other);
    run(RecordingAction::create("other", 1, &journal), other);
    journal.clear();
    // The action added after pauseTarget runs, which shows that the earlier pause of a node with
    // no actions had no effect.
    manager->update(0);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "other:update 0"), journal.end());
}

TEST_F(ActionManagerTest, CallThatRemovesItsNodeWithCleanupLeavesNothingBehind) {
    Node* parent = makeNode();
    Node* child = makeNode();
    child->setActionManager(manager);
    parent->addChild(child);
    Node* seen = nullptr;
    // The sequence's first part removes the child from its parent with cleanup in the middle of
    // the step; seen records the target that the callback was given.
    child->runAction(Sequence::create(CallFuncN::create([&seen](Node* target) {
                                          seen = target;
                                          target->removeFromParentAndCleanup(true);
                                      }),
                                      RecordingAction::create("rest", 1, &journal), nullptr));
    // The child is not running, so its actions start paused.
    manager->resumeTarget(child);
    settle();
    manager->update(0);
    EXPECT_EQ(seen, child);
    EXPECT_EQ(parent->getChildrenCount(), 0);
    // The sequence carried on to its second part within the step that removed it.
    EXPECT_EQ(journal, (Journal{"rest:start", "rest:update 0", "rest:deleted"}));
}

// run does not call the function; the first update does. The second update finds nothing, and the
// count back at 1 shows the manager let go of the node once its only action had finished.
TEST_F(ActionManagerTest, CallFuncRunsOnceInTheNextUpdateAndIsGone) {
    Node* node = makeNode();
    int calls = 0;
    run(CallFunc::create([&calls] { ++calls; }), node);
    settle();
    EXPECT_EQ(calls, 0);
    manager->update(0.016f);
    manager->update(0.016f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getReferenceCount(), 1u);
}

}  // namespace
}  // namespace ge::test
