/*
 * Tests Sequence on RecordingAction and CallFunc parts, starting each sequence without a target
 * and stepping it by hand as the manager would. Each part gets its share of the sequence's time in
 * turn. Instant parts run in the step that reaches them, and a large or backwards jump in time
 * finishes, stops or restarts parts to reach the new time. The tests also cover nesting to the
 * left in create's list, summed durations, reverse, and clone.
 */
#include "actions/ActionTestSupport.h"
#include "actions/CallFunc.h"
#include "actions/DelayTime.h"
#include "actions/Sequence.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class SequenceTest : public PooledTest {
  protected:
    // Starts the action and steps it through the given deltas, as the manager would.
    void run(Action* action, std::initializer_list<float> steps) {
        action->startWithTarget(nullptr);
        for (float dt : steps) action->step(dt);
    }
    CallFunc* call(const char* name) {
        // The name is captured as a pointer, so it must be a string literal or otherwise outlive
        // the sequence.
        return CallFunc::create([this, name] { journal.push_back(std::string(name) + ":call"); });
    }
    Journal journal;
};

TEST_F(SequenceTest, TwoInstantActionsAreCalledOnceInTheFirstStepInOrder) {
    // Both parts take no time, so the first step runs both, and later steps call neither again.
    Sequence* sequence = Sequence::create(call("a"), call("b"), nullptr);
    run(sequence, {0});
    EXPECT_EQ(journal, (Journal{"a:call", "b:call"}));
    sequence->step(0.1f);
    sequence->step(0.1f);
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(sequence->isDone());
}

TEST_F(SequenceTest, InstantFirstPartRunsThroughBeforeTheSecondStarts) {
    Sequence* sequence = Sequence::create(call("a"), RecordingAction::create("move", 1, &journal), nullptr);
    run(sequence, {0});
    EXPECT_EQ(journal, (Journal{"a:call", "move:start", "move:update 0"}));
}

TEST_F(SequenceTest, CallAtTheEndHappensInTheStepThatFinishesTheFirstPart) {
    Sequence* sequence = Sequence::create(RecordingAction::create("move", 1, &journal), call("done"), nullptr);
    run(sequence, {0, 0.5f});
    EXPECT_EQ(journal, (Journal{"move:start", "move:update 0", "move:update 0.5"}));
    journal.clear();
    sequence->step(0.5f);
    // The move is updated to 1 and stopped before the instant part is called, all in the step that
    // ends the first part.
    EXPECT_EQ(journal, (Journal{"move:update 1", "move:stop", "done:call"}));
    EXPECT_TRUE(sequence->isDone());
}

TEST_F(SequenceTest, LargeStepPlaysASkippedFirstPartThrough) {
    Sequence* sequence =
        Sequence::create(RecordingAction::create("a", 1, &journal), RecordingAction::create("b", 1, &journal), nullptr);
    sequence->startWithTarget(nullptr);
    // Skip the first tick's update 0 by feeding a time past the split directly.
    sequence->update(0.75f);
    EXPECT_EQ(journal, (Journal{"a:start", "a:update 1", "a:stop", "b:start", "b:update 0.5"}));
    journal.clear();
    sequence->update(0.25f);  // backwards into the first part
    // Going back before the split rewinds b to 0 and stops it, then restarts a at 0.25 / 0.5 =
    // 0.5.
    EXPECT_EQ(journal, (Journal{"b:update 0", "b:stop", "a:start", "a:update 0.5"}));
    journal.clear();
    sequence->stop();
    // Only the part running at the time is stopped.
    EXPECT_EQ(journal, (Journal{"a:stop"}));
}

TEST_F(SequenceTest, ListsNestToTheLeftAndSumDurations) {
    // A list that starts with null gives no sequence; a single action still makes one, with its
    // own duration.
    EXPECT_EQ(Sequence::create(nullptr, nullptr), nullptr);
    Sequence* single = Sequence::create(DelayTime::create(2), nullptr);
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2);

    // ((a, b), c): at half of six seconds the inner pair is played out and c starts.
    Sequence* three =
        Sequence::create(RecordingAction::create("a", 1, &journal), RecordingAction::create("b", 2, &journal),
                         RecordingAction::create("c", 3, &journal), nullptr);
    EXPECT_FLOAT_EQ(three->getDuration(), 6);
    run(three, {0});
    journal.clear();
    three->step(3);
    // The outer split lies at 3 of 6 s, so step(3) plays the inner pair to its end: b is started,
    // updated to 1 and stopped in the same step, and then c starts at 0.
    EXPECT_EQ(journal, (Journal{"a:update 1", "a:stop", "b:start", "b:update 1", "b:stop", "c:start", "c:update 0"}));
}

TEST_F(SequenceTest, ReverseRunsReversedPartsBackwards) {
    Sequence* sequence =
        Sequence::create(RecordingAction::create("a", 1, &journal), RecordingAction::create("b", 2, &journal), nullptr);
    Sequence* reversed = sequence->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 3);
    run(reversed, {0});
    // The reversed parts run in the opposite order, so the primed b comes first; the duration
    // stays 1 + 2.
    EXPECT_EQ(journal, (Journal{"b':start", "b':update 0"}));
}

TEST_F(SequenceTest, ReverseWithAPartThatHasNoReverseIsRefused) {
    Sequence* sequence = Sequence::create(RecordingAction::create("a", 1, &journal),
                                          RecordingAction::create("fixed", 1, &journal, false), nullptr);
    EXPECT_EQ(sequence->reverse(), nullptr);
    Sequence* nested = Sequence::create(sequence, DelayTime::create(1), nullptr);
    // A part with no reverse makes any sequence holding it, even one nested deeper, unable to
    // reverse.
    EXPECT_EQ(nested->reverse(), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(nullptr, DelayTime::create(1)), nullptr);
}

TEST_F(SequenceTest, CloneIsBuiltFromClonesOfItsParts) {
    Sequence* sequence = Sequence::create(RecordingAction::create("a", 1, &journal), call("c"), nullptr);
    Sequence* copy = sequence->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, sequence);
    run(copy, {0, 1});
    // The copy records under the same names, so its parts are clones of a and the callback rather
    // than new actions.
    EXPECT_EQ(journal, (Journal{"a:start", "a:update 0", "a:update 1", "a:stop", "c:call"}));
}

}  // namespace
}  // namespace ge::test
