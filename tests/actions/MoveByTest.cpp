/*
 * Tests MoveBy and MoveTo in 3-D by stepping a node through a 1 s action in uneven steps. One case
 * table covers a plain move, a move to a 2-D point, and a reversed move. The second test shows
 * that two moves on one node add their offsets per frame, and that a position set from outside
 * shifts what is left of both paths rather than being undone.
 */
#include "actions/MoveBy.h"
#include "actions/MoveTo.h"
#include "actions/NodeActionTest.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class MoveByTest : public NodeActionTest {};

TEST_F(MoveByTest, PositionsStepByStep) {
    struct Case {
        const char* name;
        Action* action;
        Vec3 start;
        std::vector<Vec3> expected;  // after the steps 0, 0.25, 0.25, 0.5 of a 1 s action
    };
    // At t = 0.25 the move by (100, -40, 8) from (10, 10, 0) is at (35, 0, 2). The move to the 2-D
    // point (0, 100) treats the target z as 0, so z goes 20, 15, 10, 0.
    const Case cases[] = {
        {"move by",
         MoveBy::create(1, Vec3(100, -40, 8)),
         Vec3(10, 10, 0),
         {{10, 10, 0}, {35, 0, 2}, {60, -10, 4}, {110, -30, 8}}},
        {"move to a 2-D point drives z to 0",
         MoveTo::create(1, Vec2(0, 100)),
         Vec3(40, 0, 20),
         {{40, 0, 20}, {30, 25, 15}, {20, 50, 10}, {0, 100, 0}}},
        {"reverse of a move by",
         MoveBy::create(1, Vec3(100, 0, 0))->reverse(),
         Vec3(0, 0, 0),
         {{0, 0, 0}, {-25, 0, 0}, {-50, 0, 0}, {-100, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setPosition3D(c.start);
        run(c.action, node);
        std::vector<Vec3> seen;
        for (float dt : {0.0f, 0.25f, 0.25f, 0.5f}) {
            manager->update(dt);
            seen.push_back(node->getPosition3D());
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(MoveByTest, MovesOnOneNodeAddUpAndOutsideMovesShiftThePath) {
    Node* node = Node::create();
    run(MoveBy::create(1, Vec3(100, 0, 0)), node);
    run(MoveBy::create(1, Vec3(0, 100, 0)), node);
    manager->update(0);
    manager->update(0.5f);
    EXPECT_EQ(node->getPosition(), Vec2(50, 50));
    // The game moves the node: the rest of both moves continues from there.
    node->setPosition(Vec2(60, 40));
    manager->update(0.5f);
    // Each move adds only the offset for its own half step, 50 on its axis, to wherever the node
    // now is: (60 + 50, 40 + 50).
    EXPECT_EQ(node->getPosition(), Vec2(110, 90));
}

}  // namespace
}  // namespace ge::test
