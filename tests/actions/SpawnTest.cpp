/*
 * Tests Spawn, which runs its parts side by side for the duration of the longest one. The shorter
 * part is padded so that it finishes early and the spawn then waits out the rest. The
 * RecordingAction parts write to one journal, which shows the order in which the two sides are
 * started, updated and stopped within each step. The tests also cover reverse, the refusal to
 * reverse when a part cannot be, and a single action paired with a filler.
 */
#include "actions/ActionTestSupport.h"
#include "actions/Spawn.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class SpawnTest : public PooledTest {
  protected:
    Journal journal;
};

TEST_F(SpawnTest, ShorterPartRunsFirstAndWaitsOutTheRest) {
    Spawn* spawn = Spawn::create(RecordingAction::create("move", 1, &journal),
                                 RecordingAction::create("fade", 3, &journal), nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 3);
    spawn->startWithTarget(nullptr);
    // The move sits in a sequence with its padding delay, which starts it on its first update.
    EXPECT_EQ(journal, (Journal{"fade:start"}));
    journal.clear();
    spawn->step(0);
    spawn->step(1.5f);
    // At 1.5 of 3 s the move has finished in its first second.
    EXPECT_EQ(journal, (Journal{"move:start", "move:update 0", "fade:update 0", "move:update 1", "move:stop",
                                "fade:update 0.5"}));
    journal.clear();
    spawn->step(1.5f);
    spawn->stop();
    // Only the fade is left to stop, since the move stopped in the earlier step.
    EXPECT_EQ(journal, (Journal{"fade:update 1", "fade:stop"}));
}

TEST_F(SpawnTest, ReverseRefusesAPartWithoutReverse) {
    Spawn* spawn = Spawn::create(RecordingAction::create("a", 1, &journal),
                                 RecordingAction::create("fixed", 2, &journal, false), nullptr);
    EXPECT_EQ(spawn->reverse(), nullptr);
    Spawn* reversible =
        Spawn::create(RecordingAction::create("a", 1, &journal), RecordingAction::create("b", 2, &journal), nullptr);
    Spawn* reversed = reversible->reverse();
    ASSERT_NE(reversed, nullptr);
    // The reversed spawn keeps the longest duration, 2.
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2);
}

TEST_F(SpawnTest, SingleActionIsPairedWithAFiller) {
    EXPECT_EQ(Spawn::create(nullptr, nullptr), nullptr);
    Spawn* spawn = Spawn::create(RecordingAction::create("a", 2, &journal), nullptr);
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 2);
    spawn->startWithTarget(nullptr);
    spawn->step(0);
    spawn->step(2);
    // The filler records nothing, and after a full 2 s the single action is updated to 1 but has
    // not yet been stopped.
    EXPECT_EQ(journal, (Journal{"a:start", "a:update 0", "a:update 1"}));
}

}  // namespace
}  // namespace ge::test
