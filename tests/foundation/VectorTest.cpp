/*
 * Tests ge::Vector holding reference-counted TrackedRef pointers, checking counts through
 * getReferenceCount and deletions through the fixture's journal, which gets the object's name when
 * an object is deleted. The tests cover one retain per slot, copy, move, assignment and replace
 * with sole-owned elements, editing order, and how clear relates to an element's destructor. New
 * objects start with a count of 1.
 */
#include "TrackedRef.h"
#include "foundation/Vector.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

using test::TrackedRef;

class VectorTest : public ::testing::Test {
  protected:
    // Each object gets the fixture's journal, so its deletion can be seen after the fact.
    TrackedRef* make(const char* name) { return new TrackedRef(name, &journal); }
    std::vector<std::string> journal;
};

// Creation gives 1, and two pushes of a bring it to 3. The copy adds 2 more for 5, and the move
// changes nothing. eraseObject with true drops both of v's slots, leaving 3. When the scope ends,
// the moved vector releases its two, which leaves 1.
TEST_F(VectorTest, HoldsOneReferencePerSlot) {
    TrackedRef *a = make("a"), *b = make("b");
    {
        Vector<TrackedRef*> v;
        v.reserve(4);
        v.pushBack(a);
        v.pushBack(b);
        v.pushBack(a);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        Vector<TrackedRef*> copy(v);
        EXPECT_EQ(a->getReferenceCount(), 5u);
        EXPECT_EQ(copy.back(), a);
        Vector<TrackedRef*> moved(std::move(copy));
        EXPECT_EQ(a->getReferenceCount(), 5u);
        v.eraseObject(a, true);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        EXPECT_EQ(v.size(), 1u);
    }
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(journal.size(), 2u);
}

// After the release the vector is the only owner. Assigning from same must retain before it
// releases, or the object would be deleted; the count of 2 is v plus same.
TEST_F(VectorTest, CopyAssignmentKeepsSharedSoleOwnedElementsAlive) {
    Vector<TrackedRef*> v;
    TrackedRef* only = make("only");
    v.pushBack(only);
    only->release();  // the vector is the sole owner
    Vector<TrackedRef*> same(v);
    v = same;  // releases old elements only after retaining the new ones
    v = v;     // self-assignment changes nothing
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(only->getReferenceCount(), 2u);
    same.clear();
    v.clear();
    EXPECT_EQ(journal, std::vector<std::string>{"only"});
}

// Replacing a slot with the object it already holds, at count 1, must not delete that object.
TEST_F(VectorTest, ReplaceWithTheSameSoleOwnedObjectKeepsIt) {
    Vector<TrackedRef*> v;
    TrackedRef* only = make("only");
    v.pushBack(only);
    only->release();
    v.replace(0, only);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(v.at(0)->getReferenceCount(), 1u);
}

// Inserting c at 1 gives a,c,b, and appending itself gives a,c,b,a,c,b. getIndex finds c's first
// slot, 1. Cutting from 3 leaves a,c,b, popBack leaves a,c, and erasing slot 0 leaves c. Once the
// creation references are released, a and b die, and c lives until clear.
TEST_F(VectorTest, EditingKeepsOrderAndCounts) {
    TrackedRef *a = make("a"), *b = make("b"), *c = make("c");
    Vector<TrackedRef*> v{a, b};
    v.insert(1, c);
    v.pushBack(v);  // appending itself doubles the list
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v.getIndex(c), 1);
    EXPECT_EQ(v.getIndex(nullptr), -1);
    v.erase(v.begin() + 3, v.end());
    std::vector<std::string> names;
    for (TrackedRef* o : v) names.push_back(o->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "b"}));
    v.popBack();
    v.erase(size_t{0});
    EXPECT_EQ(v.front(), c);
    EXPECT_TRUE(v.contains(c));
    EXPECT_FALSE(v.contains(a));
    for (TrackedRef* o : {a, b, c}) o->release();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b"}));
    v.clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"a", "b", "c"}));
}

// The destructor runs during clear and sees the vector already empty, so clear empties its storage
// before it releases the elements.
TEST_F(VectorTest, ElementDestructorMayUseTheVectorDuringClear) {
    Vector<TrackedRef*> v;
    TrackedRef* a = make("a");
    a->onDelete = [&v] { EXPECT_TRUE(v.empty()); };
    v.pushBack(a);
    a->release();
    v.clear();
    EXPECT_EQ(journal, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace ge
