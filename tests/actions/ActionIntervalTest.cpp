/*
 * Checks how an interval action turns the delta times given to step into the normalised time
 * passed to update, with RecordingAction writing each call to a journal. Each case creates an
 * action, starts it on a null target, clears the start entry from the journal, then applies its
 * steps and compares both the journal and isDone. The second test checks that a zero duration is
 * replaced and that starting again resets the elapsed time.
 */
#include "actions/ActionTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace ge::test {
namespace {

class ActionIntervalTest : public PooledTest {
  protected:
    Journal journal;
};

struct StepCase {
    const char* name;
    float duration;
    std::vector<float> steps;
    Journal expected;
    bool doneAfter;
};

TEST_F(ActionIntervalTest, StepsTurnDeltaTimeIntoNormalisedTime) {
    // Worked case "never past 1", with a duration of 2: the first step gives 0, then 1.5 / 2 =
    // 0.75, then 3 / 2 = 1.5, which is clamped to 1, and the action is done.
    const StepCase cases[] = {
        // The first step after a start updates to 0 whatever dt is.
        {"first step ignores dt", 2, {5}, {"a:update 0"}, false},
        {"halfway", 2, {0, 1}, {"a:update 0", "a:update 0.5"}, false},
        {"never past 1", 2, {0, 1.5f, 1.5f}, {"a:update 0", "a:update 0.75", "a:update 1"}, true},
        {"negative elapsed gives 0", 2, {0, -1}, {"a:update 0", "a:update 0"}, false},
        // A zero duration becomes FLT_EPSILON: update 0, then 1 on the next positive step.
        {"zero duration", 0, {0.25f, 0.016f}, {"a:update 0", "a:update 1"}, true},
    };
    // The journal is cleared for each case, and again after startWithTarget, so only the update
    // entries of this case are compared.
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        RecordingAction* action = RecordingAction::create("a", c.duration, &journal);
        action->startWithTarget(nullptr);
        journal.clear();
        for (float dt : c.steps) action->step(dt);
        EXPECT_EQ(journal, c.expected);
        EXPECT_EQ(action->isDone(), c.doneAfter);
    }
}

TEST_F(ActionIntervalTest, ZeroDurationBecomesEpsilonAndRestartResetsTime) {
    RecordingAction* action = RecordingAction::create("a", 0, &journal);
    // The duration is replaced already at creation, before any start.
    EXPECT_EQ(action->getDuration(), FLT_EPSILON);

    RecordingAction* timed = RecordingAction::create("b", 1, &journal);
    timed->startWithTarget(nullptr);
    timed->step(0);
    timed->step(1);
    ASSERT_TRUE(timed->isDone());
    // Starting again after the action is done resets both isDone and the elapsed time, so a
    // finished action can be run again.
    timed->startWithTarget(nullptr);
    EXPECT_FALSE(timed->isDone());
    EXPECT_EQ(timed->getElapsed(), 0);
}

}  // namespace
}  // namespace ge::test
