/*
 * Tests RepeatForever with a 1 s RecordingAction inside, stepped by hand. When the inner action
 * runs past its end, it is updated to 1, started again, and given the overshoot; an overshoot
 * longer than one run is folded down. The tests also check that stopping the repeat leaves the
 * inner action untouched, and that reverse and create fail when they have nothing to work with.
 */
#include "actions/ActionTestSupport.h"
#include "actions/RepeatForever.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class RepeatForeverTest : public PooledTest {
  protected:
    Journal journal;
};

TEST_F(RepeatForeverTest, RestartCarriesTheOvershootIntoTheNextRun) {
    RecordingAction* inner = RecordingAction::create("a", 1, &journal);
    RepeatForever* repeat = RepeatForever::create(inner);
    repeat->startWithTarget(nullptr);
    repeat->step(0);
    journal.clear();
    repeat->step(1.5f);
    // After step(0), the 1.5 s step finishes the first run, restarts it, and plays the remaining
    // 0.5 s as one update. The repeat itself never finishes, and its own elapsed time stays 0.
    EXPECT_EQ(journal, (Journal{"a:update 1", "a:start", "a:update 0", "a:update 0.5"}));
    EXPECT_FLOAT_EQ(inner->getElapsed(), 0.5f);
    EXPECT_FALSE(repeat->isDone());
    EXPECT_EQ(repeat->getElapsed(), 0);
}

TEST_F(RepeatForeverTest, OvershootLongerThanOneRunIsFolded) {
    RecordingAction* inner = RecordingAction::create("a", 1, &journal);
    RepeatForever* repeat = RepeatForever::create(inner);
    repeat->startWithTarget(nullptr);
    repeat->step(0);
    repeat->step(3.25f);
    // 3.25 s is folded to 0.25 s into the current run, not played out as several runs.
    EXPECT_FLOAT_EQ(inner->getElapsed(), 0.25f);
}

TEST_F(RepeatForeverTest, StopDoesNotStopTheInnerActionAndReverseNeedsOne) {
    RecordingAction* inner = RecordingAction::create("a", 1, &journal);
    RepeatForever* repeat = RepeatForever::create(inner);
    repeat->startWithTarget(nullptr);
    journal.clear();
    repeat->stop();
    EXPECT_TRUE(journal.empty());

    EXPECT_NE(repeat->reverse(), nullptr);
    // The repeat can only be reversed when its inner action can be, and it cannot be created
    // around null.
    EXPECT_EQ(RepeatForever::create(RecordingAction::create("fixed", 1, &journal, false))->reverse(), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

}  // namespace
}  // namespace ge::test
