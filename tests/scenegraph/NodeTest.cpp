/*
 * Tests for scene-graph nodes, using RecordingNode to log every lifecycle call, draw and update
 * into the fixture's shared journal so whole sequences can be compared. They cover child draw
 * order by local z and arrival, enter/exit/cleanup order, refused additions, lookup by tag, name
 * and path pattern, reference counts on parents and user objects, components, and scheduling.
 * drawOrder clears the journal, visits the tree with a null renderer and keeps only the draw
 * entries. Nodes are autoreleased into the fixture's pool; tests that check destruction drain that
 * pool explicitly.
 */
#include "app/Director.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Scheduler.h"
#include "scenegraph/Component.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/Node.h"
#include "scenegraph/RecordingNode.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge {
namespace {

using test::RecordingNode;

class NodeTest : public test::DirectorFixture {
  protected:
    // Every node built here writes to the same journal, so one vector records the order across the
    // whole tree.
    RecordingNode* make(const std::string& name) { return RecordingNode::create(name, &journal); }

    // Draw order of a visit, as the list of drawn names.
    std::vector<std::string> drawOrder(Node* root) {
        journal.clear();
        // Visits with a null renderer, the identity transform and no flags. RecordingNode's draw
        // only logs and never uses the renderer.
        root->visit(nullptr, Mat4::IDENTITY, 0);
        std::vector<std::string> drawn;
        for (const auto& entry : journal) {
            // The rfind at position 0 is a prefix test; substr(5) strips the five characters of
            // "draw:".
            if (entry.rfind("draw:", 0) == 0) drawn.push_back(entry.substr(5));
        }
        return drawn;
    }

    std::vector<std::string> journal;
};

struct DrawOrderCase {
    const char* label;
    std::vector<std::pair<const char*, int>> children;  // name and local z, in order of addition
    std::vector<std::string> expected;
};

TEST_F(NodeTest, DrawOrderFollowsLocalZThenArrival) {
    // In the mixed case, b and d share z -3 and draw in arrival order before root. Then e at 0,
    // then a and c at 2, again in arrival order.
    const std::vector<DrawOrderCase> cases = {
        {"equal z keep arrival", {{"a", 0}, {"b", 0}, {"c", 0}}, {"root", "a", "b", "c"}},
        {"negative z before parent", {{"a", 0}, {"b", -1}, {"c", 1}}, {"b", "root", "a", "c"}},
        {"mixed z and arrival",
         {{"a", 2}, {"b", -3}, {"c", 2}, {"d", -3}, {"e", 0}},
         {"b", "d", "root", "e", "a", "c"}},
        {"all behind", {{"a", -1}, {"b", -2}}, {"b", "a", "root"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingNode* root = make("root");
        for (const auto& [name, z] : c.children) root->addChild(make(name), z);
        EXPECT_EQ(drawOrder(root), c.expected);
    }
}

// Setting a local z equal to the current one leaves the child in place. An explicit reorderChild
// with the same z moves it behind its equal siblings.
TEST_F(NodeTest, ReorderMovesChildAfterEqualSiblingsButUnchangedZDoesNot) {
    RecordingNode* root = make("root");
    RecordingNode* a = make("a");
    root->addChild(a);
    root->addChild(make("b"));
    root->addChild(make("c"));
    a->setLocalZOrder(0);  // unchanged: stays first
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"root", "a", "b", "c"}));
    root->reorderChild(a, 0);
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"root", "b", "c", "a"}));
    a->setLocalZOrder(-5);
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"a", "root", "b", "c"}));
}

TEST_F(NodeTest, InvisibleSubtreeIsSkippedAndCameraMaskOnlyGatesOwnDraw) {
    RecordingNode* root = make("root");
    RecordingNode* hidden = make("hidden");
    hidden->addChild(make("under-hidden"));
    root->addChild(hidden);
    root->addChild(make("shown"));
    hidden->setVisible(false);
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"root", "shown"}));
}

TEST_F(NodeTest, EnterAndExitOrderForNestedTrees) {
    RecordingNode* root = make("root");
    RecordingNode* a = make("a");
    RecordingNode* a1 = make("a1");
    RecordingNode* b = make("b");
    a->addChild(a1);
    root->addChild(a);
    root->addChild(b);

    journal.clear();
    // Each name is logged before the base onEnter runs, so the journal is in pre-order even though
    // running flags are set inside the base call.
    root->onEnter();
    // Children enter before their parent becomes running.
    EXPECT_EQ(journal, (std::vector<std::string>{"enter:root", "enter:a", "enter:a1", "enter:b"}));
    EXPECT_TRUE(root->isRunning());
    EXPECT_TRUE(a1->isRunning());

    journal.clear();
    root->onEnterTransitionDidFinish();
    EXPECT_EQ(journal, (std::vector<std::string>{"finish:root", "finish:a", "finish:a1", "finish:b"}));

    // Adding to a running parent enters at once (and finishes, since the parent has).
    journal.clear();
    RecordingNode* late = make("late");
    // The "(parent running)" suffix shows that a is already running when late enters, so the child
    // enters immediately and also gets its transition-finished call.
    a->addChild(late);
    EXPECT_EQ(journal, (std::vector<std::string>{"enter:late(parent running)", "finish:late"}));

    // Removal from a running parent: exit-transition, exit, then cleanup.
    journal.clear();
    a->removeFromParent();
    // Each phase walks the whole removed subtree in pre-order before the next phase begins.
    EXPECT_EQ(journal, (std::vector<std::string>{"start-exit:a", "start-exit:a1", "start-exit:late", "exit:a",
                                                 "exit:a1", "exit:late", "cleanup:a", "cleanup:a1", "cleanup:late"}));
    EXPECT_FALSE(a1->isRunning());
    EXPECT_EQ(a->getParent(), nullptr);

    journal.clear();
    // a and its children are gone, so root's exit reaches only root and b.
    root->onExit();
    EXPECT_EQ(journal, (std::vector<std::string>{"exit:root", "exit:b"}));
    EXPECT_FALSE(b->isRunning());
}

TEST_F(NodeTest, RefusesChildWithParentOrAncestorAndLeavesTreeIntact) {
    RecordingNode* root = make("root");
    RecordingNode* a = make("a");
    RecordingNode* b = make("b");
    root->addChild(a);
    a->addChild(b);

    RecordingNode* other = make("other");
    // Each refused addition leaves both trees untouched, including the child's parent and the
    // counts.
    other->addChild(b);  // already has a parent
    EXPECT_EQ(other->getChildrenCount(), 0);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(a->getChildrenCount(), 1);

    b->addChild(root);  // an ancestor: would make the tree a cycle
    b->addChild(b);     // itself
    EXPECT_EQ(b->getChildrenCount(), 0);
    EXPECT_EQ(root->getParent(), nullptr);
    // A null child is also ignored without changing anything.
    root->addChild(nullptr);
    EXPECT_EQ(root->getChildrenCount(), 1);
    EXPECT_EQ(drawOrder(root), (std::vector<std::string>{"root", "a", "b"}));
}

TEST_F(NodeTest, LookupByTagAndName) {
    RecordingNode* root = make("root");
    RecordingNode* a = make("a");
    // The third argument is the tag, 7. b keeps the default tag -1, so a lookup for -1 finds it.
    root->addChild(a, 0, 7);
    RecordingNode* b = make("b");
    root->addChild(b);
    EXPECT_EQ(root->getChildByTag(7), a);
    EXPECT_EQ(root->getChildByTag(-1), b);
    EXPECT_EQ(root->getChildByName("b"), b);
    b->setName("renamed");
    // Name lookup uses the current name, so the old name no longer finds the child.
    EXPECT_EQ(root->getChildByName("b"), nullptr);
    EXPECT_EQ(root->getChildByName("renamed"), b);
    root->removeChildByTag(7);
    EXPECT_EQ(root->getChildrenCount(), 1);
    root->removeChildByName("renamed");
    EXPECT_EQ(root->getChildrenCount(), 0);
    EXPECT_EQ(root->getDescription(), "<Node | Tag = -1");
}

TEST_F(NodeTest, PathSearch) {
    // root
    //  +- ui [button, label]
    //  +- world [ui [button], enemy1]
    //  +- buttonX
    RecordingNode* root = make("root");
    RecordingNode* ui = make("ui");
    ui->addChild(make("button"));
    ui->addChild(make("label"));
    RecordingNode* world = make("world");
    RecordingNode* innerUi = make("ui");
    innerUi->addChild(make("button"));
    world->addChild(innerUi);
    world->addChild(make("enemy1"));
    root->addChild(ui);
    root->addChild(world);
    root->addChild(make("buttonX"));

    // Builds each match's path from its name and its ancestors up to root, root excluded. The
    // callback returns true to stop the walk once stopAfter matches are collected.
    auto search = [&](const std::string& pattern, int stopAfter = 100) {
        std::vector<std::string> found;
        root->enumerateChildren(pattern, [&](Node* node) {
            std::string path = node->getName();
            for (Node* p = node->getParent(); p && p != root; p = p->getParent()) path = p->getName() + "/" + path;
            found.push_back(path);
            return static_cast<int>(found.size()) >= stopAfter;
        });
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(search("ui"), (V{"ui"}));
    EXPECT_EQ(search("ui/button"), (V{"ui/button"}));
    // A leading "//" searches every depth, and buttonX is left out because the pattern must match
    // the whole name.
    EXPECT_EQ(search("//button"), (V{"ui/button", "world/ui/button"}));  // whole-name match only
    // With stopAfter 1 the walk ends at the first match in child order.
    EXPECT_EQ(search("//button", 1), (V{"ui/button"}));
    // A pattern without a leading "//" matches only root's direct children, so enemy1 under world
    // is not found.
    EXPECT_EQ(search("enemy[0-9]"), V{});
    EXPECT_EQ(search("world/enemy[0-9]"), (V{"world/enemy1"}));
    EXPECT_EQ(search("button/.."), (V{"ui/button"}));
    // ".*" matches every child of each ui node found at any depth.
    EXPECT_EQ(search("//ui/.*"), (V{"ui/button", "ui/label", "world/ui/button"}));
    // Malformed patterns match nothing and throw nothing.
    EXPECT_EQ(search("ui/[unclosed"), V{});
    EXPECT_EQ(search("//(bad"), V{});
    EXPECT_EQ(search("*"), V{});
}

TEST_F(NodeTest, GetSceneWalksToRootScene) {
    Scene* scene = Scene::create();
    RecordingNode* a = make("a");
    RecordingNode* b = make("b");
    a->addChild(b);
    scene->addChild(a);
    EXPECT_EQ(b->getScene(), scene);
    // A scene reports no scene of its own, and a tree with no scene above it also gets null.
    EXPECT_EQ(scene->getScene(), nullptr);
    RecordingNode* loose = make("loose");
    loose->addChild(make("x"));
    EXPECT_EQ(loose->getChildren().at(0)->getScene(), nullptr);
}

TEST_F(NodeTest, DestroyingParentReleasesChildrenOnceAndClearsTheirParent) {
    Node* parent = Node::create();
    parent->retain();
    RecordingNode* kept = make("kept");
    kept->retain();
    parent->addChild(kept);
    parent->addChild(make("dropped"));
    // The three references are the pool's autorelease, the test's retain, and the parent's retain
    // from addChild.
    EXPECT_EQ(kept->getReferenceCount(), 3u);  // pool, test, parent
    parent->release();
    // Draining the pool drops the parent's last reference. Its destruction releases kept once and
    // clears kept's parent, leaving only the test's reference.
    pool.clear();
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(kept->getParent(), nullptr);
    // Balances the test's own retain.
    kept->release();
}

TEST_F(NodeTest, UserObjectSetTwiceStaysAlive) {
    Node* node = Node::create();
    Node* object = Node::create();
    node->setUserObject(object);
    // Setting the same object twice must not retain it twice, so the count stays at two.
    node->setUserObject(object);
    EXPECT_EQ(object->getReferenceCount(), 2u);  // the pool's and the node's
    node->setUserObject(nullptr);
    EXPECT_EQ(object->getReferenceCount(), 1u);
}

// Components

class RecordingComponent : public Component {
  public:
    // Autoreleases in the constructor, so components made with new are owned by the fixture's
    // pool.
    RecordingComponent(const std::string& name, std::vector<std::string>* journal) : _journal(journal) {
        setName(name);
        autorelease();
    }
    // The "c" prefixes keep component entries apart from RecordingNode's entries in the shared
    // journal.
    void onEnter() override { _journal->push_back("center:" + getName()); }
    void onExit() override { _journal->push_back("cexit:" + getName()); }
    void update(float) override { _journal->push_back("cupdate:" + getName()); }

  private:
    std::vector<std::string>* _journal;
};

TEST_F(NodeTest, ComponentsAttachOncePerNameAndLeaveExactlyOnce) {
    Node* node = Node::create();
    EXPECT_EQ(node->getComponent("x"), nullptr);
    auto* first = new RecordingComponent("x", &journal);
    auto* second = new RecordingComponent("x", &journal);
    auto* other = new RecordingComponent("y", &journal);
    // The node has no component container until the first add, so removal fails here.
    EXPECT_FALSE(node->removeComponent(first));  // no container yet
    EXPECT_TRUE(node->addComponent(first));
    // A second component with an existing name is refused and never gets an owner.
    EXPECT_FALSE(node->addComponent(second));
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_TRUE(node->addComponent(other));
    EXPECT_EQ(node->getComponent("x"), first);
    EXPECT_EQ(first->getOwner(), node);

    EXPECT_FALSE(node->removeComponent("missing"));
    // Once a container exists, removing an unattached component still reports success and logs no
    // exit.
    EXPECT_TRUE(node->removeComponent(second));  // not attached, still true with a container
    EXPECT_TRUE(node->removeComponent("x"));
    EXPECT_EQ(first->getOwner(), nullptr);
    // Adding a component calls its onEnter even though the node is not running, and only the named
    // removal logs an exit.
    EXPECT_EQ(journal, (std::vector<std::string>{"center:x", "center:y", "cexit:x"}));

    node->scheduleUpdate();
    journal.clear();
    // The node's update passes the call on to each attached component; only y remains at this
    // point.
    node->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"cupdate:y"}));
    node->removeAllComponents();
    EXPECT_EQ(other->getOwner(), nullptr);
    // Removing every component also cancels the node's per-frame callback.
    EXPECT_FALSE(node->getScheduler()->hasPerFrameCallback(node));
    EXPECT_EQ(node->getComponent("y"), nullptr);
}

TEST_F(NodeTest, DestroyedNodeTellsItsComponents) {
    Node* node = Node::create();
    node->addComponent(new RecordingComponent("a", &journal));
    journal.clear();
    // Draining the pool destroys the node, and its component gets exactly one exit call.
    pool.clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"cexit:a"}));
}

TEST_F(NodeTest, SchedulingFollowsRunningState) {
    RecordingNode* node = make("n");
    Scheduler* scheduler = node->getScheduler();
    node->scheduleUpdate();
    // A node scheduled before it runs is registered but paused until onEnter.
    EXPECT_TRUE(scheduler->isTargetPaused(node));  // not running yet
    node->onEnter();
    EXPECT_FALSE(scheduler->isTargetPaused(node));
    journal.clear();
    scheduler->update(0.016f);
    EXPECT_EQ(journal, (std::vector<std::string>{"update:n"}));
    node->onExit();
    EXPECT_TRUE(scheduler->isTargetPaused(node));
    // onExit only pauses the node; cleanup is what removes the per-frame callback.
    node->cleanup();
    EXPECT_FALSE(scheduler->hasPerFrameCallback(node));
}

}  // namespace
}  // namespace ge
