/*
 * Checks the bounce easing curve and the two ease actions that wrap an inner action with it. A
 * table of break points tests the raw curve and the ease-out directly, and the ease-in through its
 * mirror image. A RecordingAction inner action writes every start, update and stop into the
 * fixture's journal, so the tests can read exactly which times the ease hands on. The tests also
 * check reverse and clone by the dynamic type they return.
 */
#include "actions/ActionTestSupport.h"
#include "actions/EaseBounceIn.h"
#include "actions/EaseBounceOut.h"
#include "actions/EaseCurves.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class EaseBounceTest : public PooledTest {
  protected:
    Journal journal;
};

TEST(EaseCurves, BounceBreakPoints) {
    struct Case {
        double t;
        float expected;
    } const cases[] = {
        {0, 0},
        {1 / 2.75, 1},        // first landing
        {1.5 / 2.75, 0.75f},  // top of the first rebound
        {2 / 2.75, 1},        // second landing
        {2.25 / 2.75, 0.9375f},
        {2.5 / 2.75, 1},
        {2.625 / 2.75, 0.984375f},
        {1, 1},
        {0.5 / 2.75, 0.25f},  // quarter height on the way up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // The tolerance of 2e-6 allows for t being rounded from double to float before the curve
        // sees it.
        EXPECT_NEAR(bounceTime(static_cast<float>(c.t)), c.expected, 2e-6);
        EXPECT_NEAR(bounceEaseOut(static_cast<float>(c.t)), c.expected, 2e-6);
        // The ease-in is the ease-out turned about its centre, in(x) = 1 - out(1 - x); for
        // example, out(1.5/2.75) = 0.75, so in(1 - 1.5/2.75) must give 0.25.
        EXPECT_NEAR(bounceEaseIn(1 - static_cast<float>(c.t)), 1 - c.expected, 2e-6);
    }
}

TEST_F(EaseBounceTest, EaseHandsItsInnerActionTheReshapedTime) {
    RecordingAction* inner = RecordingAction::create("a", 2.75f, &journal);
    EaseBounceOut* ease = EaseBounceOut::create(inner);
    EXPECT_FLOAT_EQ(ease->getDuration(), 2.75f);
    ease->startWithTarget(nullptr);
    ease->step(0);
    ease->step(1);     // t = 1/2.75: the curve has reached its end
    ease->step(0.5f);  // t = 1.5/2.75: top of the first rebound
    // This brings elapsed time to 2.75, the full duration, so t = 1 and the curve ends on 1 again.
    ease->step(1.25f);
    EXPECT_EQ(journal, (Journal{"a:start", "a:update 0", "a:update 1", "a:update 0.75", "a:update 1"}));
    EXPECT_TRUE(ease->isDone());
    // The inner action runs on the ease's clock only.
    EXPECT_EQ(inner->getElapsed(), 0);
    journal.clear();
    ease->stop();
    EXPECT_EQ(journal, (Journal{"a:stop"}));
}

TEST_F(EaseBounceTest, ReverseSwapsTheCurveAroundTheReversedAction) {
    EaseBounceOut* ease = EaseBounceOut::create(RecordingAction::create("a", 1, &journal));
    // The reverse is expected to be an ease-in around the reversed inner action, whose journal
    // name carries the extra prime.
    auto* reversed = dynamic_cast<EaseBounceIn*>(ease->reverse());
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(nullptr);
    EXPECT_EQ(journal, (Journal{"a':start"}));
    EXPECT_NE(dynamic_cast<EaseBounceOut*>(reversed->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<EaseBounceOut*>(ease->clone()), nullptr);

    // An inner action created with false has no reverse, and the ease then has none either; a null
    // inner action makes create fail.
    EXPECT_EQ(EaseBounceIn::create(RecordingAction::create("fixed", 1, &journal, false))->reverse(), nullptr);
    EXPECT_EQ(EaseBounceOut::create(nullptr), nullptr);
}

}  // namespace
}  // namespace ge::test
