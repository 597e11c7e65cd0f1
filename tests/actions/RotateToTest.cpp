/*
 * Tests RotateTo and RotateBy on nodes driven by the fixture's manager. RotateTo::calculateAngles
 * is checked on its own for the short-way turn. SetterNode records which rotation setters an
 * update uses: the single rotation setter while both skews match, and both skew setters when they
 * differ. RotateBy adds its angle without folding it into a turn, reverses to the negative angle,
 * and has a 3-D form.
 */
#include "actions/NodeActionTest.h"
#include "actions/RotateBy.h"
#include "actions/RotateTo.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class RotateToTest : public NodeActionTest {};

TEST(RotateToAngles, TurnsTheShortWay) {
    struct Case {
        float start, target, reducedStart, delta;
    } const cases[] = {
        {350, 10, 350, 20}, {10, 350, 10, -20}, {720, 90, 0, 90},     {-400, 0, -40, 40},
        {0, 180, 0, 180},   {0, 181, 0, -179},  {-90, 180, -90, -90}, {540, 0, 180, -180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.target);
        float start = c.start;
        float delta = 0;
        RotateTo::calculateAngles(start, delta, c.target);
        EXPECT_FLOAT_EQ(start, c.reducedStart);
        EXPECT_FLOAT_EQ(delta, c.delta);
    }
}

TEST_F(RotateToTest, RotationStepByStepAndTheSettersUsed) {
    SetterNode* node = SetterNode::create();
    node->setRotation(350);
    run(RotateTo::create(1, 10), node);
    node->calls.clear();
    std::vector<float> seen;
    for (float dt : {0.0f, 0.5f, 0.5f}) {
        manager->update(dt);
        seen.push_back(node->getRotation());
    }
    // The start stays at 350 rather than its reduced form, so the node passes 360 and ends on 370,
    // not on 10.
    EXPECT_EQ(seen, (std::vector<float>{350, 360, 370}));
    EXPECT_EQ(node->calls, (std::vector<std::string>{"rotation", "rotation", "rotation"}));

    // Different skew angles turn through the two skew setters.
    SetterNode* skewed = SetterNode::create();
    skewed->setRotationSkewX(10);
    skewed->setRotationSkewY(20);
    run(RotateTo::create(1, 90), skewed);
    skewed->calls.clear();
    manager->update(0);
    manager->update(1);
    EXPECT_EQ(skewed->calls, (std::vector<std::string>{"skewX", "skewY", "skewX", "skewY"}));
    EXPECT_FLOAT_EQ(skewed->getRotationSkewX(), 90);
    EXPECT_FLOAT_EQ(skewed->getRotationSkewY(), 90);
}

TEST_F(RotateToTest, RotateByAddsWithoutFoldingAndReverses) {
    Node* node = Node::create();
    node->setRotation(350);
    RotateBy* by = RotateBy::create(1, 400);
    run(by, node);
    manager->update(0);
    manager->update(1);
    // 350 + 400 = 750 is not folded, and the reverse turns by -400 back to 350.
    EXPECT_FLOAT_EQ(node->getRotation(), 750);
    run(by->reverse(), node);
    manager->update(0);
    manager->update(1);
    EXPECT_FLOAT_EQ(node->getRotation(), 350);

    Node* spatial = Node::create();
    run(RotateBy::create3D(1, Vec3(10, 20, 30)), spatial);
    manager->update(0);
    manager->update(0.5f);
    // Halfway through, each axis has turned half of its angle.
    EXPECT_EQ(spatial->getRotation3D(), Vec3(5, 10, 15));
}

}  // namespace
}  // namespace ge::test
