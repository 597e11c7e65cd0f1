/*
 * Tests Follow, which moves a layer so that a followed node stays at the centre of a 320 by 480
 * view. The layer's position is clamped by an optional boundary rectangle. The fixture attaches a
 * fixed-size view to the director before the base setup, and ends the director afterwards. The
 * case table traces the centring and the clamping, and a second test uses reference counts to show
 * the manager drops the follow once the followed node stops running.
 */
#include <gtest/gtest.h>

#include "actions/Follow.h"
#include "actions/NodeActionTest.h"
#include "app/Director.h"
#include "support/FixedSizeView.h"

namespace ge::test {
namespace {

class FollowTest : public NodeActionTest {
  protected:
    void SetUp() override {
        FixedSizeView::attach(Director::getInstance(), 320, 480);
        NodeActionTest::SetUp();
    }
    // The director is ended and one pass of its main loop is run after end() is called.
    void TearDown() override {
        NodeActionTest::TearDown();
        Director::getInstance()->end();
        Director::getInstance()->mainLoop();
    }
};

TEST_F(FollowTest, KeepsTheFollowedNodeCentredWithinTheBoundary) {
    struct Case {
        const char* name;
        Rect boundary;
        Vec2 followed;
        Vec2 expected;
    } const cases[] = {
        {"no boundary", Rect::ZERO, Vec2(100, 600), Vec2(60, -360)},
        {"no boundary, far out", Rect::ZERO, Vec2(-1000, 0), Vec2(1160, 240)},
        {"inside the limits", Rect(0, 0, 1000, 1000), Vec2(300, 600), Vec2(-140, -360)},
        {"clamped at the origin", Rect(0, 0, 1000, 1000), Vec2(10, 10), Vec2(0, 0)},
        {"clamped at the far corner", Rect(0, 0, 1000, 1000), Vec2(990, 990), Vec2(-680, -520)},
        {"narrower than the window: x pinned to the middle", Rect(0, 0, 200, 1000), Vec2(100, 600), Vec2(60, -360)},
        {"smaller on both axes: never moves", Rect(0, 0, 100, 100), Vec2(500, 500), Vec2(7, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* layer = Node::create();
        layer->setPosition(Vec2(7, 7));
        Node* hero = Node::create();
        hero->onEnter();  // followed nodes must be running
        hero->setPosition(c.followed);
        run(Follow::create(hero, c.boundary), layer);
        manager->update(0.016f);
        EXPECT_EQ(layer->getPosition(), c.expected);
        hero->onExit();
        // This empties the manager of the finished case's action before the next case adds its
        // own.
        manager->removeAllActionsFromTarget(layer);
    }
}

TEST_F(FollowTest, DroppedInTheFrameTheFollowedNodeStopsRunning) {
    Node* layer = makeNode();
    Node* hero = makeNode();
    hero->onEnter();
    const unsigned int unheld = layer->getReferenceCount();
    run(Follow::create(hero), layer);
    manager->update(0.016f);
    EXPECT_EQ(layer->getReferenceCount(), unheld + 1);  // the manager holds it while it follows
    hero->onExit();
    manager->update(0.016f);
    EXPECT_EQ(layer->getReferenceCount(), unheld);
    // Follow cannot be created without a node to follow.
    EXPECT_EQ(Follow::create(nullptr), nullptr);
}

}  // namespace
}  // namespace ge::test
