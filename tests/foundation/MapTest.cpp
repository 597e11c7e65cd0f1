/*
 * Checks that ge::Map retains each value it stores and releases it when the value is replaced,
 * erased, overwritten by assignment or dropped with the map. It uses TrackedRef objects whose
 * deletion is logged in journal.
 */
#include "TrackedRef.h"
#include "foundation/Map.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ge {
namespace {

using test::TrackedRef;

class MapTest : public ::testing::Test {
  protected:
    // Objects start with a reference count of 1, which the test itself owns.
    TrackedRef* make(const char* name) { return new TrackedRef(name, &journal); }
    std::vector<std::string> journal;
};

TEST_F(MapTest, InsertReplacesAndReleasesTheOldValue) {
    TrackedRef *a = make("a"), *b = make("b");
    {
        Map<std::string, TrackedRef*> m;
        m.insert("k", a);
        // After this release m holds the only reference to a, so replacing it deletes a.
        a->release();
        EXPECT_EQ(m.at("k"), a);
        m.insert("k", b);
        EXPECT_EQ(journal, std::vector<std::string>{"a"});
        EXPECT_EQ(m.at("k"), b);
        EXPECT_EQ(m.at("missing"), nullptr);
        // b is counted twice, once by the test and once by m, until m's scope ends.
        EXPECT_EQ(b->getReferenceCount(), 2u);
    }
    EXPECT_EQ(b->getReferenceCount(), 1u);
    b->release();
}

TEST_F(MapTest, InsertingTheSameSoleOwnedValueAgainKeepsIt) {
    Map<std::string, TrackedRef*> m;
    TrackedRef* only = make("only");
    m.insert("k", only);
    only->release();
    // Re-inserting the value that is the map's only reference must not free it, and the count
    // stays at 1.
    m.insert("k", only);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(m.at("k")->getReferenceCount(), 1u);
}

TEST_F(MapTest, CopiesEraseAndKeys) {
    TrackedRef *a = make("a"), *b = make("b");
    Map<std::string, TrackedRef*> m;
    m.insert("a1", a);
    m.insert("a2", a);
    m.insert("b", b);
    Map<std::string, TrackedRef*> copy(m);
    // a is referenced five times: once by the test, twice by m under a1 and a2, and twice by copy.
    EXPECT_EQ(a->getReferenceCount(), 5u);
    auto keysOfA = m.keys(a);
    // Sorted so that the check does not depend on the order in which keys returns them.
    std::sort(keysOfA.begin(), keysOfA.end());
    EXPECT_EQ(keysOfA, (std::vector<std::string>{"a1", "a2"}));
    // erase returns how many entries it removed: 1 the first time, and 0 once the key is gone.
    EXPECT_EQ(m.erase("a1"), 1u);
    EXPECT_EQ(m.erase("a1"), 0u);
    m.erase(std::vector<std::string>{"a2", "b"});
    EXPECT_TRUE(m.empty());
    // Assigning the empty map releases every value copy held, leaving each object with only the
    // test's reference.
    copy = m;
    EXPECT_EQ(a->getReferenceCount(), 1u);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    a->release();
    b->release();
    EXPECT_EQ(journal.size(), 2u);
}

}  // namespace
}  // namespace ge
