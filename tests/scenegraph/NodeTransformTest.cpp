/*
 * Tests for node geometry: how anchor, rotation, skew and scale build the node-to-parent
 * transform, and how point conversion between node, parent and world space round-trips through
 * single nodes and chains. Each conversion is checked through the matrix, its inverse and the
 * affine-transform path, so the paths must agree. Further tests cover rotation against quaternion,
 * normalized positions resolved during a visit, the dirty flags and model-view passed to children
 * on each visit, and opacity and colour cascading.
 */
#include "foundation/AutoreleasePool.h"
#include "scenegraph/DirectorFixture.h"
#include "scenegraph/Node.h"
#include "scenegraph/RecordingNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::RecordingNode;

class NodeTransformTest : public test::DirectorFixture {
  protected:
    // Sets position, size and anchor in that order on a fresh autoreleased node.
    Node* node(Vec2 position, Size size, Vec2 anchor) {
        Node* n = Node::create();
        n->setPosition(position);
        n->setContentSize(size);
        n->setAnchorPoint(anchor);
        return n;
    }
    std::vector<std::string> journal;
};

void expectNear(const Vec2& actual, const Vec2& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST_F(NodeTransformTest, AnchorPlacesNodeOnPosition) {
    Node* n = node({100, 50}, {20, 10}, {0.5f, 0.5f});
    const Mat4& m = n->getNodeToParentTransform();
    // The anchor in points is (0.5·20, 0.5·10) = (10, 5), so the translation is (100 − 10, 50 − 5)
    // = (90, 45). Elements 12 and 13 are the translation of the column-major matrix.
    EXPECT_FLOAT_EQ(m.m[12], 90);
    EXPECT_FLOAT_EQ(m.m[13], 45);
    n->setIgnoreAnchorPointForPosition(true);
    // Ignoring the anchor makes the translation equal the position.
    EXPECT_FLOAT_EQ(n->getNodeToParentTransform().m[12], 100);
    EXPECT_FLOAT_EQ(n->getNodeToParentTransform().m[13], 50);
}

TEST_F(NodeTransformTest, BoundingBoxFollowsScale) {
    Node* n = node({0, 0}, {20, 10}, {0, 0});
    // With a zero anchor the box origin stays at the position, and scale 2 doubles a 20 x 10 size
    // to 40 x 20.
    n->setScale(2);
    Rect box = n->getBoundingBox();
    EXPECT_FLOAT_EQ(box.origin.x, 0);
    EXPECT_FLOAT_EQ(box.origin.y, 0);
    EXPECT_FLOAT_EQ(box.size.width, 40);
    EXPECT_FLOAT_EQ(box.size.height, 20);
}

struct ConversionCase {
    const char* label;
    Vec2 position;
    Size size;
    Vec2 anchor;
    float rotation;
    float skewX;
    float skewY;
    Vec2 scale;
    Vec2 nodePoint;
    Vec2 parentPoint;  // where the node point lands in the parent
};

TEST_F(NodeTransformTest, NodeToParentConversions) {
    const float r3 = std::sqrt(3.0f);
    // Worked rows: rotating 90 turns (1, 0) into (0, −1), so positive angles are clockwise. Point
    // (20, 5) lies 10 right of the anchor (10, 5) and ends up 10 below the position. Scaling (2,
    // 3) stretches the offset (10, 5) to (20, 15), landing at (120, 65). Skew x 45 adds 10·tan 45
    // = 10 to x, and skew y 30 adds √3·tan 30 = 1 to y.
    const std::vector<ConversionCase> cases = {
        {"plain translation", {10, 20}, {0, 0}, {0, 0}, 0, 0, 0, {1, 1}, {1, 2}, {11, 22}},
        {"rotation is clockwise", {0, 0}, {0, 0}, {0, 0}, 90, 0, 0, {1, 1}, {1, 0}, {0, -1}},
        {"anchor lands on position", {100, 50}, {20, 10}, {0.5f, 0.5f}, 0, 0, 0, {1, 1}, {10, 5}, {100, 50}},
        {"rotation about the anchor", {100, 50}, {20, 10}, {0.5f, 0.5f}, 90, 0, 0, {1, 1}, {20, 5}, {100, 40}},
        {"scale about the anchor", {100, 50}, {20, 10}, {0.5f, 0.5f}, 0, 0, 0, {2, 3}, {20, 10}, {120, 65}},
        {"skew x shears along x", {0, 0}, {0, 0}, {0, 0}, 0, 45, 0, {1, 1}, {0, 10}, {10, 10}},
        {"skew y shears along y", {0, 0}, {0, 0}, {0, 0}, 0, 0, 30, {1, 1}, {r3, 0}, {r3, 1}},
        {"skewed node keeps anchor on position", {30, 40}, {20, 10}, {0.5f, 0.5f}, 0, 45, 0, {1, 1}, {10, 5}, {30, 40}},
        {"skew and rotation about anchor", {30, 40}, {20, 10}, {0.5f, 0.5f}, 90, 20, 10, {2, 2}, {10, 5}, {30, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The parent is a fresh node at the origin, so its transform is the identity and world
        // space equals parent space.
        Node* parent = Node::create();
        Node* n = node(c.position, c.size, c.anchor);
        n->setRotation(c.rotation);
        n->setSkewX(c.skewX);
        n->setSkewY(c.skewY);
        n->setScale(c.scale.x, c.scale.y);
        parent->addChild(n);
        expectNear(n->convertToWorldSpace(c.nodePoint), c.parentPoint);
        expectNear(n->convertToNodeSpace(c.parentPoint), c.nodePoint);
        AffineTransform t = n->getNodeToParentAffineTransform();
        expectNear(pointApplyAffineTransform(c.nodePoint, t), c.parentPoint);
    }
}

TEST_F(NodeTransformTest, WorldConversionRoundTripsThroughAChain) {
    Node* a = node({50, 60}, {100, 80}, {0.5f, 0.5f});
    a->setRotation(30);
    a->setScale(1.5f, 0.5f);
    Node* b = node({10, -20}, {40, 40}, {0.25f, 0.75f});
    b->setSkewX(15);
    b->setRotation(-70);
    Node* c = node({5, 5}, {10, 10}, {1, 0});
    c->setScale(-2);
    a->addChild(b);
    b->addChild(c);
    for (Vec2 p : {Vec2(0, 0), Vec2(3, -7), Vec2(123.5f, 42.25f)}) {
        // The chain mixes rotation, unequal and negative scale, skew and off-centre anchors. Each
        // point must survive the round trip and give the same result through the matrix and affine
        // paths.
        expectNear(c->convertToNodeSpace(c->convertToWorldSpace(p)), p);
        expectNear(pointApplyAffineTransform(p, c->getNodeToWorldAffineTransform()), c->convertToWorldSpace(p));
        expectNear(pointApplyAffineTransform(c->convertToWorldSpace(p), c->getWorldToNodeAffineTransform()), p);
    }
}

TEST_F(NodeTransformTest, RotationAndQuaternionStayInStep) {
    Node* n = Node::create();
    n->setRotationSkewX(30);
    n->setRotationSkewY(0);
    // A rotation skew on X alone gives no quaternion rotation about z.
    EXPECT_FLOAT_EQ(n->getRotationQuat().z, 0);  // the skew goes through the matrix only
    // Only the node's Y axis turns.
    EXPECT_FLOAT_EQ(n->getNodeToParentTransform().m[0], 1);
    // Only the Y axis column turns: m[4] is sin 30 = 0.5 and m[5] is cos 30, while the X axis
    // keeps m[0] = 1. The constant 0.017453292 is π/180, converting degrees to radians.
    EXPECT_NEAR(n->getNodeToParentTransform().m[4], 0.5f, 1e-5f);
    EXPECT_NEAR(n->getNodeToParentTransform().m[5], std::cos(30 * 0.017453292f), 1e-5f);

    const float half = 22.5f * 0.017453292f;
    // A half-angle of 22.5 about z is a 45-degree counter-clockwise turn. Node rotations are
    // clockwise-positive, so it reads back as −45.
    n->setRotationQuat(Quaternion(0, 0, std::sin(half), std::cos(half)));
    Vec3 r = n->getRotation3D();
    EXPECT_NEAR(r.x, 0, 1e-4f);
    EXPECT_NEAR(r.y, 0, 1e-4f);
    EXPECT_NEAR(r.z, -45, 1e-3f);
    EXPECT_NEAR(n->getRotationSkewY(), -45, 1e-3f);
}

TEST_F(NodeTransformTest, NormalizedPositionFollowsParentSize) {
    Node* parent = node({0, 0}, {200, 100}, {0, 0});
    Node* child = Node::create();
    parent->addChild(child);
    child->setNormalizedPosition({0.5f, 0.5f});
    // The normalized position is turned into points during the visit: (0.5·200, 0.5·100) = (100,
    // 50), and after the resize (0.5·400, 0.5·40) = (200, 20).
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectNear(child->getPosition(), {100, 50});
    parent->setContentSize({400, 40});
    parent->visit(nullptr, Mat4::IDENTITY, 0);
    expectNear(child->getPosition(), {200, 20});
}

TEST_F(NodeTransformTest, VisitPassesFlagsAndModelViewDown) {
    RecordingNode* root = RecordingNode::create("root", &journal);
    RecordingNode* child = RecordingNode::create("child", &journal);
    root->addChild(child);
    root->setPosition(10, 0);
    child->setPosition(0, 5);
    root->visit(nullptr, Mat4::IDENTITY, 0);
    // On the first visit the child's transform is new, so the dirty flag is set. The model-view
    // combines root's x of 10 with the child's y of 5.
    EXPECT_EQ(child->lastDrawFlags & Node::FLAGS_TRANSFORM_DIRTY, Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_FLOAT_EQ(child->lastDrawTransform.m[12], 10);
    EXPECT_FLOAT_EQ(child->lastDrawTransform.m[13], 5);
    // Nothing changed: no dirty flags on the next visit.
    root->visit(nullptr, Mat4::IDENTITY, 0);
    EXPECT_EQ(child->lastDrawFlags, 0u);
    // A parent's move reaches the child through the flags.
    root->setPosition(20, 0);
    root->visit(nullptr, Mat4::IDENTITY, 0);
    // The child itself did not change, but its parent's move reaches it as the dirty flag with the
    // updated translation.
    EXPECT_EQ(child->lastDrawFlags, Node::FLAGS_TRANSFORM_DIRTY);
    EXPECT_FLOAT_EQ(child->lastDrawTransform.m[12], 20);
}

TEST_F(NodeTransformTest, OpacityAndColourCascade) {
    Node* parent = Node::create();
    Node* child = Node::create();
    parent->addChild(child);
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setOpacity(128);
    // With cascading, the child shows 128·128/255 ≈ 64. Turning cascade off restores the child's
    // own 128.
    EXPECT_EQ(child->getDisplayedOpacity(), 64);
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
    EXPECT_EQ(parent->getDisplayedOpacity(), 128);

    parent->setCascadeColorEnabled(true);
    parent->setColor(Color3B(255, 128, 0));
    child->setColor(Color3B(128, 255, 255));
    // Each channel is multiplied and divided by 255: 255·128 gives 128, 128·255 gives 128, and
    // 0·255 gives 0.
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 128, 0));
    parent->setCascadeColorEnabled(false);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(128, 255, 255));

    Node* lone = Node::create();
    lone->setCascadeOpacityEnabled(true);
    lone->setOpacity(77);
    // With no parent, a cascading node shows its own opacity unchanged.
    EXPECT_EQ(lone->getDisplayedOpacity(), 77);
}

}  // namespace
}  // namespace ge
