/*
 * Tests JumpBy and JumpTo by stepping a node through a whole action in quarters and comparing its
 * positions. These positions show where the arcs touch the line and where they peak. Further
 * checks cover reverse and the destination copied by clone.
 */
#include "actions/JumpBy.h"
#include "actions/JumpTo.h"
#include "actions/NodeActionTest.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class JumpByTest : public NodeActionTest {};

TEST_F(JumpByTest, TwoJumpsTouchThePathAtWholeJumpsAndPeakBetween) {
    struct Case {
        const char* name;
        Action* action;
        std::vector<Vec2> expected;  // at t = 0, 0.25, 0.5, 0.75, 1
    };
    // With two jumps over t in [0, 1], each jump takes half the time, so the arc peaks at 0.25 and
    // 0.75 and is down again at 0.5 and 1. In the rising case the height 30 adds to the straight
    // line, giving y = 10 + 30 = 40 at 0.25. A negative jump count leaves the node at the origin
    // throughout.
    const Case cases[] = {
        {"jump by", JumpBy::create(1, Vec2(80, 0), 30, 2), {{0, 0}, {20, 30}, {40, 0}, {60, 30}, {80, 0}}},
        {"jump to rising", JumpTo::create(1, Vec2(80, 40), 30, 2), {{0, 0}, {20, 40}, {40, 20}, {60, 60}, {80, 40}}},
        {"negative jump count waits", JumpBy::create(1, Vec2(80, 0), 30, -1), {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"jump to with negative jump count waits",
         JumpTo::create(1, Vec2(80, 0), 30, -1),
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        run(c.action, node);
        std::vector<Vec2> seen;
        for (float dt : {0.0f, 0.25f, 0.25f, 0.25f, 0.25f}) {
            manager->update(dt);
            seen.push_back(node->getPosition());
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(JumpByTest, ReverseJumpsBackAndCloneCopiesTheDestination) {
    Node* node = Node::create();
    node->setPosition(Vec2(100, 0));
    // The reverse jumps by the opposite offset, (+50, -10), so (100, 0) ends at (150, -10).
    run(JumpBy::create(1, Vec2(-50, 10), 20, 1)->reverse(), node);
    manager->update(0);
    manager->update(1);
    EXPECT_EQ(node->getPosition(), Vec2(150, -10));

    Node* other = Node::create();
    JumpTo* original = JumpTo::create(2, Vec2(5, 6), 7, 3);
    // The clone lands on the original's destination (5, 6) even though the node starts at the
    // origin.
    run(original->clone(), other);
    manager->update(0);
    manager->update(2);
    EXPECT_EQ(other->getPosition(), Vec2(5, 6));
}

}  // namespace
}  // namespace ge::test
