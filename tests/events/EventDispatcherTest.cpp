/*
 * Checks the fixture's event dispatcher: the order in which fixed-priority and scene-graph
 * listeners are called, how touches are claimed and swallowed, and what happens when listeners are
 * added, removed or re-sorted during a dispatch. The fixture runs a fresh scene for each test and
 * builds RecordingNodes that append to a shared journal. Its helpers clear the journal, send one
 * event and return what was logged. Table-driven tests build each case under a throwaway root
 * node, then remove that root and its listeners so cases do not see each other's listeners.
 */
#include "app/Director.h"
#include "events/EventAcceleration.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerAcceleration.h"
#include "events/EventListenerCustom.h"
#include "events/EventListenerTouchAllAtOnce.h"
#include "events/EventListenerTouchOneByOne.h"
#include "events/EventTouch.h"
#include "events/Touch.h"
#include "foundation/AutoreleasePool.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/RecordingNode.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::RecordingNode;

// Holds the running scene, the journal that nodes and listeners write to, and the touches it
// creates, which it releases itself in TearDown.
class EventDispatcherTest : public test::DirectorFixture {
  protected:
    void SetUp() override {
        DirectorFixture::SetUp();
        scene = Scene::create();
        // Running the scene puts nodes added to it into the running tree, and the tests rely on
        // that to unpause their scene-graph listeners.
        runScene(scene);
    }
    void TearDown() override {
        DirectorFixture::TearDown();
        // Touches come from new in touchAt, so the fixture holds the only reference and must drop
        // it here.
        for (Touch* touch : touches) touch->release();
    }

    // The default Rect gives a zero-size node at the origin, and z is the local z order among
    // siblings. The node logs into journal, so sends also collect what the node records.
    RecordingNode* addNode(Node* parent, const std::string& name, Rect area = Rect(), int z = 0) {
        RecordingNode* node = RecordingNode::create(name, &journal);
        node->setPosition(area.origin);
        node->setContentSize(area.size);
        parent->addChild(node, z);
        return node;
    }

    EventListenerCustom* customOn(Node* node, const std::string& event, const std::string& label) {
        // The label is captured by value, so each listener keeps its own text after the caller's
        // string goes away.
        auto* listener = EventListenerCustom::create(event, [this, label](EventCustom*) { journal.push_back(label); });
        // With a null node the listener is built but never registered, and the caller gets it back
        // unattached.
        if (node) {
            dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
        }
        return listener;
    }

    EventListenerCustom* customFixed(int priority, const std::string& event, const std::string& label) {
        auto* listener = EventListenerCustom::create(event, [this, label](EventCustom*) { journal.push_back(label); });
        dispatcher->addEventListenerWithFixedPriority(listener, priority);
        return listener;
    }

    // Returns a copy of the journal, so the result holds only what this one dispatch logged.
    std::vector<std::string> send(const std::string& name) {
        journal.clear();
        EventCustom event(name);
        dispatcher->dispatchEvent(&event);
        return journal;
    }

    // The touch is remembered so that TearDown releases it; id and view coordinates go through
    // setTouchInfo.
    Touch* touchAt(int id, float x, float y) {
        Touch* touch = new Touch();
        touch->setTouchInfo(id, x, y);
        touches.push_back(touch);
        return touch;
    }

    // Sends one EventTouch of the given phase carrying list, and returns what listeners and nodes
    // logged for it.
    std::vector<std::string> sendTouches(EventTouch::EventCode code, const std::vector<Touch*>& list) {
        journal.clear();
        EventTouch event;
        event.setEventCode(code);
        event.setTouches(list);
        dispatcher->dispatchEvent(&event);
        return journal;
    }

    Scene* scene = nullptr;
    std::vector<std::string> journal;
    std::vector<Touch*> touches;
};

using Journal = std::vector<std::string>;

TEST_F(EventDispatcherTest, DisabledDispatcherCallsNobody) {
    // A dispatcher made directly starts disabled, unlike the fixture's, which the sends below show
    // to be enabled.
    EventDispatcher* fresh = new EventDispatcher();
    EXPECT_FALSE(fresh->isEnabled());
    fresh->release();
    customFixed(1, "ping", "fixed");
    // While the dispatcher is disabled even a registered fixed listener stays silent; enabling it
    // again restores the listener without registering it again.
    dispatcher->setEnabled(false);
    EXPECT_EQ(send("ping"), Journal{});
    dispatcher->setEnabled(true);
    EXPECT_EQ(send("ping"), Journal{"fixed"});
}

// The expected order is negative fixed priorities ascending (-7 before -1), then scene-graph
// listeners with the top node first (b was added after a), then positive fixed ones. The listener
// from addCustomEventListener lands between the scene-graph listeners and priority 5.
TEST_F(EventDispatcherTest, ThreeBandsNegativeFixedThenSceneGraphThenPositiveFixed) {
    RecordingNode* a = addNode(scene, "a");
    RecordingNode* b = addNode(scene, "b");
    customFixed(5, "ping", "fixed+5");
    customOn(a, "ping", "node a");
    dispatcher->addCustomEventListener("ping", [this](EventCustom*) { journal.push_back("fixed+1"); });
    customFixed(-1, "ping", "fixed-1");
    customOn(b, "ping", "node b");
    customFixed(-7, "ping", "fixed-7");
    EXPECT_EQ(send("ping"), (Journal{"fixed-7", "fixed-1", "node b", "node a", "fixed+1", "fixed+5"}));
}

// One scene layout: build adds named nodes under a fresh root and fills the map, and expected
// lists the names in calling order.
struct OrderCase {
    const char* label;
    std::function<void(Node* root, std::map<std::string, Node*>& nodes)> build;
    Journal expected;
};

TEST_F(EventDispatcherTest, SceneGraphListenersAskTheNodeOnTopFirst) {
    const std::vector<OrderCase> cases = {
        {"later sibling is on top",
         [this](Node* root, auto& n) {
             n["a"] = addNode(root, "a");
             n["b"] = addNode(root, "b");
         },
         {"b", "a"}},
        {"child behind its parent",
         [this](Node* root, auto& n) {
             n["p"] = addNode(root, "p");
             // Local z -1 puts the child behind its parent, so it is asked after p, while front at
             // z 0 comes ahead of p.
             n["behind"] = addNode(n["p"], "behind", Rect(), -1);
             n["front"] = addNode(n["p"], "front", Rect(), 0);
         },
         {"front", "p", "behind"}},
        {"global z wins over tree position",
         [this](Node* root, auto& n) {
             n["high"] = addNode(root, "high");
             // Global z 10 outranks tree position, so high comes first even though p and c sit
             // later in the tree.
             n["high"]->setGlobalZOrder(10);
             n["p"] = addNode(root, "p");
             n["c"] = addNode(n["p"], "c");
         },
         {"high", "c", "p"}},
        {"local z reorders siblings",
         [this](Node* root, auto& n) {
             // Local z 3, 2, 1 gives the order a, c, b, whatever the insertion order.
             n["a"] = addNode(root, "a", Rect(), 3);
             n["b"] = addNode(root, "b", Rect(), 1);
             n["c"] = addNode(root, "c", Rect(), 2);
         },
         {"a", "c", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Node* root = Node::create();
        scene->addChild(root);
        std::map<std::string, Node*> nodes;
        c.build(root, nodes);
        // The map iterates by name, so listeners are registered alphabetically; the expected order
        // therefore has to come from the nodes, not from registration order.
        for (auto& [name, node] : nodes) customOn(node, "order", name);
        EXPECT_EQ(send("order"), c.expected);
        // Clearing the listeners and detaching the root keeps one case from leaking into the next.
        dispatcher->removeCustomEventListeners("order");
        root->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, ZOrderChangeReordersListeners) {
    RecordingNode* a = addNode(scene, "a");
    RecordingNode* b = addNode(scene, "b");
    customOn(a, "ping", "a");
    customOn(b, "ping", "b");
    EXPECT_EQ(send("ping"), (Journal{"b", "a"}));
    // Raising a's local z to 5 puts it above b (z 0), and the very next dispatch follows the new
    // order.
    a->setLocalZOrder(5);
    EXPECT_EQ(send("ping"), (Journal{"a", "b"}));
}

TEST_F(EventDispatcherTest, ListenersFollowTheirNodesInAndOutOfTheRunningTree) {
    Node* loose = RecordingNode::create("loose", &journal);
    customOn(loose, "ping", "loose");
    EXPECT_EQ(send("ping"), Journal{});  // paused until the node runs
    scene->addChild(loose);
    EXPECT_EQ(send("ping"), Journal{"loose"});
    // The retain keeps the node alive once the scene lets go of it. Removing it without cleanup
    // leaves its listener registered but paused, so adding the node again resumes the listener.
    loose->retain();
    loose->removeFromParentAndCleanup(false);
    EXPECT_EQ(send("ping"), Journal{});
    scene->addChild(loose);
    EXPECT_EQ(send("ping"), Journal{"loose"});
    loose->release();
}

TEST_F(EventDispatcherTest, DestroyedNodeTakesItsListenersAlong) {
    RecordingNode* node = addNode(scene, "n");
    EventListenerCustom* listener = customOn(node, "ping", "n");
    // Retained so the listener can still be inspected after its node is gone.
    listener->retain();
    node->removeFromParent();
    // Clearing the fixture's pool drops the last reference to the detached node, which destroys
    // it.
    pool.clear();
    EXPECT_FALSE(listener->isRegistered());
    EXPECT_EQ(listener->getAssociatedNode(), nullptr);
    EXPECT_EQ(send("ping"), Journal{});
    // Only the test's own retain remains, so the dispatcher has released its reference along with
    // the node.
    EXPECT_EQ(listener->getReferenceCount(), 1u);
    listener->release();
}

// Per-case touch setup: swallow flags for the two nodes, an optional fixed one-by-one listener,
// the touch point in view coordinates, and the journals expected for began and ended.
struct TouchCase {
    const char* label;
    bool frontSwallows;
    bool backSwallows;
    int fixedPriority;  // 0: no fixed listener
    bool fixedSwallows;
    Vec2 point;
    Journal began;
    Journal ended;
};

// The expectations show that each node logs every began it is asked about but claims only touches
// inside its area, and only claimers get ended. For example, at (25, 25) front is asked first and
// declines, then back claims, so ended reaches back only.
TEST_F(EventDispatcherTest, TouchClaimAndSwallowAcrossOverlappingNodes) {
    // back covers (0..100, 0..100); front, added later and so on top, covers (50..150, 50..150).
    const std::vector<TouchCase> cases = {
        {"front claims and swallows", true, true, 0, false, {75, 75}, {"began:front"}, {"ended:front"}},
        {"front claims, passes on",
         false,
         true,
         0,
         false,
         {75, 75},
         {"began:front", "began:back"},
         {"ended:front", "ended:back"}},
        {"front declines", true, true, 0, false, {25, 25}, {"began:front", "began:back"}, {"ended:back"}},
        {"nobody claims", true, true, 0, false, {200, 200}, {"began:front", "began:back"}, {}},
        {"negative fixed swallows first", true, true, -1, true, {75, 75}, {"began:fixed"}, {"ended:fixed"}},
        {"negative fixed passes on",
         true,
         true,
         -1,
         false,
         {75, 75},
         {"began:fixed", "began:front"},
         {"ended:fixed", "ended:front"}},
        {"positive fixed comes after nodes", true, true, 1, true, {75, 75}, {"began:front"}, {"ended:front"}},
        {"positive fixed gets what nodes leave",
         true,
         true,
         1,
         true,
         {300, 300},
         {"began:front", "began:back", "began:fixed"},
         {"ended:fixed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Node* root = Node::create();
        scene->addChild(root);
        RecordingNode* back = addNode(root, "back", Rect(0, 0, 100, 100));
        RecordingNode* front = addNode(root, "front", Rect(50, 50, 100, 100));
        // Back is registered before front, but front was added to the tree later, so front is
        // asked first.
        dispatcher->addEventListenerWithSceneGraphPriority(back->listenForTouches(c.backSwallows), back);
        dispatcher->addEventListenerWithSceneGraphPriority(front->listenForTouches(c.frontSwallows), front);
        if (c.fixedPriority != 0) {
            auto* fixed = EventListenerTouchOneByOne::create();
            fixed->setSwallowTouches(c.fixedSwallows);
            // The fixed listener claims every touch it is offered, so whether it swallows is
            // decided by fixedSwallows alone.
            fixed->onTouchBegan = [this](Touch*, Event*) {
                journal.push_back("began:fixed");
                return true;
            };
            fixed->onTouchEnded = [this](Touch*, Event*) { journal.push_back("ended:fixed"); };
            dispatcher->addEventListenerWithFixedPriority(fixed, c.fixedPriority);
        }
        Touch* touch = touchAt(0, c.point.x, c.point.y);
        EXPECT_EQ(sendTouches(EventTouch::EventCode::BEGAN, {touch}), c.began);
        EXPECT_EQ(sendTouches(EventTouch::EventCode::ENDED, {touch}), c.ended);
        // Claims end with the touch: a second end reaches nobody.
        EXPECT_EQ(sendTouches(EventTouch::EventCode::ENDED, {touch}), Journal{});
        // Removes the node listeners and the fixed one-by-one listener together before the next
        // case.
        dispatcher->removeEventListenersForListenerID(EventListenerTouchOneByOne::LISTENER_ID);
        root->removeFromParent();
    }
}

// The button swallows touches inside (0..10, 0..10); the all-at-once listener at fixed priority 1
// runs after it.
TEST_F(EventDispatcherTest, SwallowedTouchIsLeftOutOfMultiTouchList) {
    RecordingNode* button = addNode(scene, "button", Rect(0, 0, 10, 10));
    dispatcher->addEventListenerWithSceneGraphPriority(button->listenForTouches(true), button);
    auto* multi = EventListenerTouchAllAtOnce::create();
    std::vector<std::vector<int>> seen;
    multi->onTouchesBegan = [&seen](const std::vector<Touch*>& list, Event*) {
        std::vector<int> ids;
        for (Touch* t : list) ids.push_back(t->getId());
        seen.push_back(ids);
    };
    dispatcher->addEventListenerWithFixedPriority(multi, 1);

    Touch* inside = touchAt(1, 5, 5);
    Touch* outside = touchAt(2, 50, 50);
    // Touch 1 at (5, 5) is swallowed by the button, so the multi-touch listener sees only touch 2.
    sendTouches(EventTouch::EventCode::BEGAN, {outside, inside});
    // With its only touch swallowed, the list is empty and onTouchesBegan is not called, which
    // leaves seen with one entry.
    sendTouches(EventTouch::EventCode::BEGAN, {inside});
    EXPECT_EQ(seen, (std::vector<std::vector<int>>{{2}}));
    // Moves of the swallowed touch go to its claimer only.
    EXPECT_EQ(sendTouches(EventTouch::EventCode::MOVED, {inside}), Journal{"moved:button"});
}

TEST_F(EventDispatcherTest, ListenerRemovedInsideCallbackIsNotCalledAgain) {
    RecordingNode* a = addNode(scene, "a");
    RecordingNode* b = addNode(scene, "b");
    RecordingNode* c = addNode(scene, "c");
    EventListenerCustom* la = customOn(a, "ping", "a");
    EventListenerCustom* lc = nullptr;
    customOn(b, "ping", "b");
    // c is on top and called first; it removes a (called last) and itself.
    lc = EventListenerCustom::create("ping", [&](EventCustom*) {
        journal.push_back("c");
        dispatcher->removeEventListener(la);
        // lc is captured by reference, so it already holds the listener by the time the callback
        // runs.
        dispatcher->removeEventListener(lc);
    });
    dispatcher->addEventListenerWithSceneGraphPriority(lc, c);
    la->retain();
    // a is removed while the walk is in progress and is skipped, but b still runs.
    EXPECT_EQ(send("ping"), (Journal{"c", "b"}));
    EXPECT_EQ(la->getReferenceCount(), 2u);  // the test's and the pool's: the dispatcher let go
    // On the next dispatch c has removed itself and a is gone, so only b is called.
    EXPECT_EQ(send("ping"), Journal{"b"});
    la->release();
}

TEST_F(EventDispatcherTest, ListenerAddedInsideCallbackWaitsForNextDispatch) {
    RecordingNode* a = addNode(scene, "a");
    bool added = false;
    auto* adder = EventListenerCustom::create("ping", [&](EventCustom*) {
        journal.push_back("adder");
        // The flag adds just one listener; without it each dispatch would add another.
        if (!added) {
            added = true;
            customFixed(-1, "ping", "added");
        }
    });
    dispatcher->addEventListenerWithSceneGraphPriority(adder, a);
    // The priority -1 listener added mid-dispatch is not called in the same walk; on the next
    // dispatch it runs first, as a negative fixed listener.
    EXPECT_EQ(send("ping"), Journal{"adder"});
    EXPECT_EQ(send("ping"), (Journal{"added", "adder"}));
}

// The walk starts as c, b, a (local z 3, 2, 1). Inside c's callback the test flips a and c to z 3
// and 1 and dispatches the same kind again. outerCalls then shows that the outer walk still called
// each listener exactly once.
TEST_F(EventDispatcherTest, NestedDispatchOfSameKindDoesNotReorderTheOuterWalk) {
    RecordingNode* a = addNode(scene, "a", Rect(), 1);
    RecordingNode* b = addNode(scene, "b", Rect(), 2);
    RecordingNode* c = addNode(scene, "c", Rect(), 3);
    std::map<std::string, int> outerCalls;
    int depth = 0;
    bool turned = false;
    auto listenerFor = [&](RecordingNode* node) {
        std::string name = node->getName();
        auto* listener = EventListenerCustom::create("ping", [&, name](EventCustom*) {
            journal.push_back(name);
            // Nested calls only log to the journal, so outerCalls counts the outer walk alone.
            if (depth > 0) return;
            ++outerCalls[name];
            if (name == "c" && !turned) {
                turned = true;
                // Turn the drawing order around, then send the same kind again.
                a->setLocalZOrder(3);
                c->setLocalZOrder(1);
                ++depth;
                EventCustom nested("ping");
                dispatcher->dispatchEvent(&nested);
                --depth;
            }
        });
        dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
    };
    listenerFor(a);
    listenerFor(b);
    listenerFor(c);
    send("ping");
    EXPECT_EQ(outerCalls, (std::map<std::string, int>{{"a", 1}, {"b", 1}, {"c", 1}}));
    // The new order holds from the next dispatch on.
    EXPECT_EQ(send("ping"), (Journal{"a", "b", "c"}));
}

TEST_F(EventDispatcherTest, AccelerationListenerWithoutCallbackDoesNotCrash) {
    RecordingNode* node = addNode(scene, "n");
    // A listener with a null callback shares the node with a working one; the dispatch must pass
    // over it and still reach the second.
    dispatcher->addEventListenerWithSceneGraphPriority(EventListenerAcceleration::create(nullptr), node);
    double seen = 0;
    dispatcher->addEventListenerWithSceneGraphPriority(
        EventListenerAcceleration::create([&seen](Acceleration* acc, Event*) { seen = acc->y; }), node);
    Acceleration sample;
    sample.y = 0.5;
    EventAcceleration event(sample);
    dispatcher->dispatchEvent(&event);
    EXPECT_EQ(seen, 0.5);
}

// The expectations imply a view 480 high with y flipped. View point (160, 200) maps to (160, 480 -
// 200 = 280), the start stays at the first point (0, 480), and the delta is (160, 280 - 480 =
// -200).
TEST_F(EventDispatcherTest, TouchLocationIsInGLCoordinates) {
    auto expectNear = [](Vec2 actual, Vec2 expected) {
        EXPECT_NEAR(actual.x, expected.x, 1e-3f);
        EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    };
    Touch* touch = touchAt(0, 0, 0);
    expectNear(touch->getLocation(), Vec2(0, 480));
    touch->setTouchInfo(0, 160, 200);
    expectNear(touch->getLocation(), Vec2(160, 280));
    expectNear(touch->getStartLocation(), Vec2(0, 480));
    expectNear(touch->getDelta(), Vec2(160, -200));
}

TEST_F(EventDispatcherTest, StoppedEventEndsDispatch) {
    auto* stopper = EventListenerCustom::create("ping", [this](EventCustom* e) {
        journal.push_back("stopper");
        // Stopping propagation in the -1 listener keeps the priority 1 listener from running at
        // all.
        e->stopPropagation();
    });
    dispatcher->addEventListenerWithFixedPriority(stopper, -1);
    customFixed(1, "ping", "later");
    EXPECT_EQ(send("ping"), Journal{"stopper"});
}

// The foreground listener survives removeAllEventListeners while the plain custom one does not, so
// the test has to remove it by name at the end.
TEST_F(EventDispatcherTest, RemoveAllKeepsInternalListeners) {
    dispatcher->addCustomEventListener("event_come_to_foreground", [this](EventCustom*) { journal.push_back("fg"); });
    customFixed(1, "ping", "ping");
    dispatcher->removeAllEventListeners();
    EXPECT_EQ(send("ping"), Journal{});
    EXPECT_EQ(send("event_come_to_foreground"), Journal{"fg"});
    dispatcher->removeCustomEventListeners("event_come_to_foreground");
}

}  // namespace
}  // namespace ge
