/*
 * Tests two growable pointer arrays: RefArray, which retains the engine objects it holds, and
 * PlainArray, which stores raw values. Each test fills an array and then reads count, capacity and
 * items directly to check growth, shifting, lookup and release. TrackedRef objects write their
 * names into the fixture's journal when they are deleted, so the order in which a free releases
 * them can be compared as a list.
 */
#include "TrackedRef.h"
#include "foundation/RefArray.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

using test::TrackedRef;

class RefArrayTest : public ::testing::Test {
  protected:
    // Each object starts with one reference, held by the test. Its name reaches the journal only
    // after the test has released that reference, or has handed the object to an array and then
    // released its own.
    TrackedRef* make(const char* name) { return new TrackedRef(name, &journal); }
    std::vector<std::string> journal;
};

TEST_F(RefArrayTest, DefaultCapacityDoublesOnTheEighthAppend) {
    // A requested capacity of 0 gives the default of 7, so seven appends fit and the eighth
    // doubles the capacity to 14.
    RefArray* array = refArrayNew(0);
    EXPECT_EQ(array->capacity, 7);
    std::vector<TrackedRef*> objects;
    for (int i = 0; i < 8; ++i) {
        objects.push_back(make(std::to_string(i).c_str()));
        refArrayAppendObjectWithResize(array, objects.back());
        objects.back()->release();  // the array is now the only owner
    }
    EXPECT_EQ(array->capacity, 14);
    EXPECT_EQ(array->count, 8);
    EXPECT_EQ(refArrayGetIndexOfObject(array, objects[5]), 5);
    refArrayFree(array);
    // refArrayFree clears the caller's pointer, so the second free below is handed null.
    EXPECT_EQ(array, nullptr);
    // Freed from the last to the first.
    EXPECT_EQ(journal, (std::vector<std::string>{"7", "6", "5", "4", "3", "2", "1", "0"}));
    refArrayFree(array);  // null: nothing
}

TEST_F(RefArrayTest, RemoveAtIndexReleasesOnlyWhenAsked) {
    struct Case {
        bool release;
        unsigned int countAfter;
    };
    // Object a starts at count 1 and the array retains it, making 2. Removing it with release
    // drops the count back to 1; without release the count stays at 2.
    for (Case c : {Case{true, 1u}, Case{false, 2u}}) {
        RefArray* array = refArrayNew(3);
        TrackedRef *a = make("a"), *b = make("b"), *x = make("x");
        for (TrackedRef* o : {a, b, x}) refArrayAppendObject(array, o);
        refArrayRemoveObjectAtIndex(array, 0, c.release);
        EXPECT_EQ(a->getReferenceCount(), c.countAfter);
        ASSERT_EQ(array->count, 2);
        EXPECT_EQ(array->items[0], b);
        EXPECT_EQ(array->items[1], x);
        EXPECT_EQ(refArrayGetIndexOfObject(array, a), -1);
        EXPECT_FALSE(refArrayContainsObject(array, a));
        EXPECT_TRUE(refArrayContainsObject(array, x));
        refArrayFree(array);
        // Releases a as many times as it is still held, so each case deletes all three objects and
        // the journal ends with six names.
        for (int i = 0; i < static_cast<int>(c.countAfter); ++i) a->release();
        b->release();
        x->release();
    }
    EXPECT_EQ(journal.size(), 6u);
}

TEST_F(RefArrayTest, EnsureExtraCapacityDoublesUntilItFits) {
    RefArray* array = refArrayNew(2);
    // Doubling from 2 goes 4, 8, 16; 16 is the first capacity that holds 9 more items on top of a
    // count of 0.
    refArrayEnsureExtraCapacity(array, 9);
    EXPECT_EQ(array->capacity, 16);
    refArrayDoubleCapacity(array);
    EXPECT_EQ(array->capacity, 32);
    refArrayFree(array);
}

TEST_F(RefArrayTest, OutOfRangeRemovalIsRefused) {
    RefArray* array = refArrayNew(0);
    TrackedRef* a = make("a");
    refArrayAppendObject(array, a);
    refArrayRemoveObjectAtIndex(array, 1, true);
    refArrayRemoveObjectAtIndex(array, -1, true);
    EXPECT_EQ(array->count, 1);
    // The two references are one from make and one from the append, so neither refused removal
    // released anything.
    EXPECT_EQ(a->getReferenceCount(), 2u);
    refArrayFree(array);
    a->release();
}

TEST(PlainArrayTest, InsertKeepsOneSlotFreeAndShiftsValues) {
    PlainArray* array = plainArrayNew(0);
    EXPECT_EQ(array->capacity, 7);
    auto value = [](intptr_t v) { return reinterpret_cast<void*>(v); };
    for (intptr_t v = 0; v < 6; ++v) plainArrayInsertValueAtIndex(array, value(v * 10), v);
    EXPECT_EQ(array->capacity, 7);
    plainArrayInsertValueAtIndex(array, value(5), 1);  // the seventh value: count 6 -> 7
    EXPECT_EQ(array->capacity, 14);
    ASSERT_EQ(array->count, 7);
    std::vector<intptr_t> seen;
    for (int64_t i = 0; i < array->count; ++i) seen.push_back(reinterpret_cast<intptr_t>(array->items[i]));
    EXPECT_EQ(seen, (std::vector<intptr_t>{0, 5, 10, 20, 30, 40, 50}));

    plainArrayRemoveValueAtIndex(array, 0);
    // After the first removal the values are 5, 10, 20, 30, 40, 50, so index 5 is the last value,
    // 50.
    plainArrayRemoveValueAtIndex(array, 5);
    seen.clear();
    for (int64_t i = 0; i < array->count; ++i) seen.push_back(reinterpret_cast<intptr_t>(array->items[i]));
    EXPECT_EQ(seen, (std::vector<intptr_t>{5, 10, 20, 30, 40}));
    plainArrayFree(array);
    plainArrayFree(nullptr);
}

}  // namespace
}  // namespace ge
