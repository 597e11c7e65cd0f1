/*
 * Tests for ParallaxNode, which moves each child it holds a ratio for, so that the child's
 * position follows the node's absolute position scaled by that ratio. Children come in only
 * through addChildWithRatio, which places them at once. Later moves of the node or of any ancestor
 * take effect on the next visit, done here from a root as a frame would do it. The tests also
 * check which additions get an entry and that removing a child drops its entry.
 */
#include "app/Director.h"
#include "content/ParallaxNode.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>

namespace ge {
namespace {

class ParallaxNodeTest : public ::testing::Test {
  protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }

    // One visit of the tree below the root, as a frame does.
    static void visit(Node* root) { root->visit(nullptr, Mat4::IDENTITY, 0); }

    static void expectAt(const Node* node, float x, float y) {
        EXPECT_FLOAT_EQ(node->getPositionX(), x);
        EXPECT_FLOAT_EQ(node->getPositionY(), y);
    }
};

struct PlacementCase {
    const char* name;
    Vec2 ratio;
    Vec2 offset;
    Vec2 nodePosition;
    Vec2 parentPosition;
    Vec2 expected;
};

class ParallaxPlacementTest : public ParallaxNodeTest, public ::testing::WithParamInterface<PlacementCase> {};

// Child position = offset + (p x ratio - p), p the node's absolute position.
TEST_P(ParallaxPlacementTest, PlacesTheChildByItsRatioOfTheAbsolutePosition) {
    const PlacementCase& c = GetParam();
    Node* root = Node::create();
    root->setPosition(c.parentPosition);
    ParallaxNode* parallax = ParallaxNode::create();
    root->addChild(parallax);
    parallax->setPosition(c.nodePosition);
    Node* child = Node::create();
    parallax->addChildWithRatio(child, 0, c.ratio, c.offset);
    // addChildWithRatio places the child at once, without a visit. In halfX, p = (-200, 0) gives x
    // = 10 + (-100 + 200) = 110 and y = 20.
    expectAt(child, c.expected.x, c.expected.y);

    // A visit keeps the placement, and after a move places the child anew.
    visit(root);
    expectAt(child, c.expected.x, c.expected.y);
    parallax->setPosition(c.nodePosition + Vec2(-40, 10));
    visit(root);
    // p is the node's absolute position after the move: the sum of its own position and its
    // parent's.
    const Vec2 p = c.nodePosition + c.parentPosition + Vec2(-40, 10);
    expectAt(child, c.offset.x + p.x * c.ratio.x - p.x, c.offset.y + p.y * c.ratio.y - p.y);
}

// In ancestorsCount the parent adds to the position, so p = (-160, 0), giving x = 1 + (-80 + 160)
// = 81 and y = 2.
INSTANTIATE_TEST_SUITE_P(
    Ratios, ParallaxPlacementTest,
    ::testing::Values(PlacementCase{"halfX", {0.5f, 0}, {10, 20}, {-200, 0}, {0, 0}, {110, 20}},
                      PlacementCase{"fixedOnScreen", {0, 0}, {5, 5}, {-300, -50}, {0, 0}, {305, 55}},
                      PlacementCase{"movesWithNode", {1, 1}, {7, -3}, {-300, 80}, {0, 0}, {7, -3}},
                      PlacementCase{"faster", {2, 1.5f}, {0, 0}, {-100, 40}, {0, 0}, {-100, 20}},
                      PlacementCase{"ancestorsCount", {0.5f, 0.5f}, {1, 2}, {-100, -20}, {-60, 20}, {81, 2}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(ParallaxNodeTest, MovingAnAncestorRepositionsOnTheNextVisit) {
    Node* root = Node::create();
    Node* camera = Node::create();
    root->addChild(camera);
    ParallaxNode* parallax = ParallaxNode::create();
    camera->addChild(parallax);
    Node* far = Node::create();
    Node* near = Node::create();
    parallax->addChildWithRatio(far, -1, Vec2(0.25f, 0), Vec2(0, 100));
    parallax->addChildWithRatio(near, 1, Vec2(1.5f, 1), Vec2(0, 0));
    visit(root);
    expectAt(far, 0, 100);
    expectAt(near, 0, 0);

    camera->setPosition(-400, 0);
    expectAt(far, 0, 100);  // only a visit moves the children
    visit(root);
    // With the camera at (-400, 0), far gets x = 0.25 x -400 + 400 = 300 and near gets x = 1.5 x
    // -400 + 400 = -200; the camera has no y move, so neither y changes.
    expectAt(far, 300, 100);
    expectAt(near, -200, 0);
}

TEST_F(ParallaxNodeTest, TheFirstVisitPlacesChildrenUnlessAtTheStartingMark) {
    // The two starts differ only by one in y. At exactly (-100, -100) the first visit leaves the
    // child where the test moved it; at the other start the visit puts it back where
    // addChildWithRatio placed it.
    for (const Vec2& start : {Vec2(-100, -100), Vec2(-100, -99)}) {
        ParallaxNode* parallax = ParallaxNode::create();
        parallax->setPosition(start);
        Node* child = Node::create();
        parallax->addChildWithRatio(child, 0, Vec2(0.5f, 0.5f), Vec2(0, 0));
        const Vec2 placed = child->getPosition();
        // Moving the child by hand shows whether the visit repositions it.
        child->setPosition(1, 1);
        visit(parallax);
        if (start == Vec2(-100, -100)) {
            expectAt(child, 1, 1);
        } else {
            expectAt(child, placed.x, placed.y);
        }
    }
}

TEST_F(ParallaxNodeTest, ChildrenComeInOnlyWithARatioAndLeaveWithTheirEntry) {
    ParallaxNode* parallax = ParallaxNode::create();
    Node* plain = Node::create();
    // Each plain addChild form is refused: the node gets no parent and no entry.
    parallax->addChild(plain);
    parallax->addChild(plain, 3);
    parallax->addChild(plain, 3, 9);
    parallax->addChild(plain, 3, std::string("plain"));
    EXPECT_EQ(parallax->getChildrenCount(), 0);
    EXPECT_EQ(parallax->getEntryCount(), 0);
    EXPECT_EQ(plain->getParent(), nullptr);

    Node* a = Node::create();
    a->setName("a");
    Node* b = Node::create();
    parallax->addChildWithRatio(a, 2, Vec2(0, 0), Vec2(0, 0));
    parallax->addChildWithRatio(b, 1, Vec2(0, 0), Vec2(0, 0));
    EXPECT_EQ(parallax->getChildByName("a"), a);
    EXPECT_EQ(a->getLocalZOrder(), 2);
    EXPECT_EQ(parallax->getEntryCount(), 2);
    // A child that already has a parent gets no entry either.
    parallax->addChildWithRatio(a, 0, Vec2(1, 1), Vec2(0, 0));
    EXPECT_EQ(parallax->getEntryCount(), 2);

    b->retain();
    // The retain keeps b alive after its removal, so the test can check that a visit no longer
    // moves it.
    b->removeFromParentAndCleanup(true);
    EXPECT_EQ(parallax->getEntryCount(), 1);
    b->setPosition(5, 5);
    parallax->setPosition(-50, -50);
    visit(parallax);
    expectAt(b, 5, 5);  // no longer moved
    // a has ratio 0, so it sits at 0 + (0 + 50) = 50 on each axis, which cancels out the node's
    // move.
    expectAt(a, 50, 50);
    b->release();

    // removeAllChildren drops each entry along with its child.
    parallax->removeAllChildren();
    EXPECT_EQ(parallax->getEntryCount(), 0);
    EXPECT_EQ(parallax->getChildrenCount(), 0);
}

}  // namespace
}  // namespace ge
