/*
 * Runs opacity and scale actions on nodes through the fixture's hand-stepped manager and reads
 * back the values after each update. One case table covers FadeTo, FadeIn and FadeOut from
 * different starting opacities. Another test checks that a reversed fade returns to where its
 * partner started, even after the partner is released, while a clone fades the full way. The last
 * test covers ScaleTo with a single scale value.
 */
#include "actions/FadeIn.h"
#include "actions/FadeOut.h"
#include "actions/FadeTo.h"
#include "actions/NodeActionTest.h"
#include "actions/ScaleTo.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class FadeToTest : public NodeActionTest {};

TEST_F(FadeToTest, OpacityStepByStep) {
    struct Case {
        const char* name;
        Action* action;
        uint8_t start;
        std::vector<int> expected;  // after steps 0, 0.5, 0.25, 0.25 of a 1 s fade
    };
    // The values are truncated, not rounded: fading in from 100 at t = 0.5 gives 100 + 155 * 0.5 =
    // 177.5, which is stored as 177, and fading 255 to 0 at t = 0.75 gives 63.75, stored as 63.
    const Case cases[] = {
        {"fade to 255 from 0", FadeTo::create(1, 255), 0, {0, 127, 191, 255}},
        {"fade to 0 from 255", FadeTo::create(1, 0), 255, {255, 127, 63, 0}},
        {"fade in from 100", FadeIn::create(1), 100, {100, 177, 216, 255}},
        {"fade out from 100", FadeOut::create(1), 100, {100, 50, 25, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node* node = Node::create();
        node->setOpacity(c.start);
        run(c.action, node);
        std::vector<int> seen;
        for (float dt : {0.0f, 0.5f, 0.25f, 0.25f}) {
            manager->update(dt);
            seen.push_back(node->getOpacity());
        }
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(FadeToTest, ReversedFadeReturnsToWhereItsPartnerStartedEvenAfterThePartnerIsGone) {
    Node* node = makeNode();
    node->setOpacity(60);
    FadeIn* in = FadeIn::create(1);
    // Both actions are retained so that each outlives the autorelease pool clear below, until the
    // test releases it by hand.
    in->retain();
    FadeTo* out = in->reverse();
    out->retain();
    run(in, node);
    manager->update(0);
    manager->update(1);
    ASSERT_EQ(node->getOpacity(), 255);
    // The manager has dropped the fade-in; let go of the last outside reference too.
    PoolManager::getInstance()->getCurrentPool()->clear();
    in->release();

    run(out, node);
    out->release();
    manager->update(0);
    manager->update(1);
    // 60 is the opacity the fade-in started from, which the reversed action still remembers after
    // the fade-in has been freed.
    EXPECT_EQ(node->getOpacity(), 60);

    // A clone has no partner: it fades all the way.
    FadeOut* plain = FadeOut::create(1);
    Node* other = Node::create();
    other->setOpacity(200);
    // Two reverses give back a fade-out, which is cast so that its clone can be taken.
    run(static_cast<FadeOut*>(plain->reverse()->reverse())->clone(), other);
    manager->update(0);
    manager->update(1);
    EXPECT_EQ(other->getOpacity(), 0);
}

TEST_F(FadeToTest, ScaleToScalesAllAxes) {
    Node* node = Node::create();
    node->setScaleX(2);
    node->setScaleY(1);
    // A single value is applied to X, Y and Z. At half time X goes from 2 to 2.5 and Y from 1 to
    // 2, and Z also shows 2, halfway from a start of 1.
    run(ScaleTo::create(1, 3), node);
    manager->update(0);
    manager->update(0.5f);
    EXPECT_FLOAT_EQ(node->getScaleX(), 2.5f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 2);
    EXPECT_FLOAT_EQ(node->getScaleZ(), 2);
}

}  // namespace
}  // namespace ge::test
