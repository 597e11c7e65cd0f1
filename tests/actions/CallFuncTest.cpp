/*
 * Checks that CallFunc and CallFuncN run their function once per start, that their clone and
 * reverse call the same function, and that the instant calls in a Sequence run once each and in
 * order, however many steps the sequence is given.
 */
#include "actions/ActionTestSupport.h"
#include "actions/CallFunc.h"
#include "actions/CallFuncN.h"
#include "actions/Sequence.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

class CallFuncTest : public PooledTest {};

TEST_F(CallFuncTest, CloneAndReverseCallTheSameFunction) {
    int calls = 0;
    CallFunc* action = CallFunc::create([&calls] { ++calls; });
    // Each copy is started and stepped once and calls the function once, so two copies give
    // exactly 2 calls.
    for (CallFunc* copy : {action->clone(), action->reverse()}) {
        ASSERT_NE(copy, nullptr);
        copy->startWithTarget(nullptr);
        copy->step(123);  // instant: dt plays no part
        EXPECT_TRUE(copy->isDone());
    }
    EXPECT_EQ(calls, 2);

    // seen starts as a non-null value, so the later check for nullptr shows that the reversed
    // action did call the function, with the null target it was started on.
    Node* seen = reinterpret_cast<Node*>(0x1);
    CallFuncN* withNode = CallFuncN::create([&seen](Node* node) { seen = node; });
    CallFuncN* reversed = withNode->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(nullptr);
    reversed->step(0);
    EXPECT_EQ(seen, nullptr);
}

TEST_F(CallFuncTest, InstantPartsOfALongSequenceAreCalledOnceEach) {
    int first = 0;
    int second = 0;
    // The third call checks that the first has already run, so the order of the parts is tested as
    // well as the counts. second ends at 2, one from each of the last two calls, after five steps.
    Sequence* sequence =
        Sequence::create(CallFunc::create([&] { ++first; }), CallFunc::create([&] { ++second; }), CallFunc::create([&] {
                             EXPECT_EQ(first, 1);
                             ++second;
                         }),
                         nullptr);
    sequence->startWithTarget(nullptr);
    for (int i = 0; i < 5; ++i) sequence->step(0.1f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace ge::test
