/*
 * Checks reference counting and autorelease pools through TrackedRef objects, which append their
 * name to a journal when deleted so each test can read the order of deletions. PoolManager keeps
 * pools whose newest is the current pool: create autoreleases into it, and clear releases every
 * entry once. Destroying the manager drains its pools, and getInstance then rebuilds a default
 * pool named "ge autorelease pool". The fixture clears the current pool before and after each test
 * so objects do not carry over between tests.
 */
#include "TrackedRef.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

using test::TrackedRef;

class AutoreleasePoolTest : public ::testing::Test {
  protected:
    void SetUp() override { pool()->clear(); }
    void TearDown() override { pool()->clear(); }
    // Reads whichever pool is current at the moment of the call, which changes while an inner pool
    // exists.
    static AutoreleasePool* pool() { return PoolManager::getInstance()->getCurrentPool(); }
    std::vector<std::string> journal;
};

TEST_F(AutoreleasePoolTest, IdsCountUpWhetherOrNotEarlierObjectsLive) {
    auto* a = new TrackedRef("a", nullptr);
    // Ids keep rising even after the first object is freed: if a gets 7, then b and c get 8 and 9.
    unsigned int firstId = a->_id;
    a->release();
    auto* b = new TrackedRef("b", nullptr);
    auto* c = new TrackedRef("c", nullptr);
    EXPECT_GE(firstId, 1u);
    EXPECT_EQ(b->_id, firstId + 1);
    EXPECT_EQ(c->_id, firstId + 2);
    EXPECT_EQ(b->getReferenceCount(), 1u);
    b->release();
    c->release();
}

TEST_F(AutoreleasePoolTest, ClearDeletesUnretainedAndKeepsRetainedOnce) {
    auto* loose = TrackedRef::create("loose", &journal);
    auto* kept = TrackedRef::create("kept", &journal);
    // kept holds two references, so the single release from clear leaves it alive with a count of
    // 1.
    kept->retain();
    EXPECT_EQ(kept->getReferenceCount(), 2u);
    EXPECT_EQ(loose->getReferenceCount(), 1u);

    pool()->clear();
    EXPECT_EQ(journal, std::vector<std::string>{"loose"});
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(journal, (std::vector<std::string>{"loose", "kept"}));
}

TEST_F(AutoreleasePoolTest, TwiceAutoreleasedIsReleasedTwice) {
    auto* twice = TrackedRef::create("twice", &journal);
    // The object gets two pool entries plus one retain. create gives count 1 and retain makes it
    // 2; clear then releases twice, from 2 down to 0, so the object is deleted exactly once.
    twice->autorelease();
    twice->retain();
    pool()->clear();
    EXPECT_EQ(journal, std::vector<std::string>{"twice"});
}

TEST_F(AutoreleasePoolTest, ClearReleasesInInsertionOrder) {
    TrackedRef::create("first", &journal);
    TrackedRef::create("second", &journal);
    TrackedRef::create("third", &journal);
    pool()->clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(AutoreleasePoolTest, ObjectAutoreleasedDuringClearWaitsForNextClear) {
    auto* late = new TrackedRef("late", &journal);
    auto* trigger = TrackedRef::create("trigger", &journal);
    // late is autoreleased from inside trigger's deletion, that is, while clear is running.
    trigger->onDelete = [late] { late->autorelease(); };

    pool()->clear();
    EXPECT_EQ(journal, std::vector<std::string>{"trigger"});
    // An object autoreleased during clear lands in the pool for the next clear rather than being
    // released in the current one.
    EXPECT_TRUE(pool()->contains(late));
    pool()->clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"trigger", "late"}));
}

TEST_F(AutoreleasePoolTest, FirstPoolIsNamedAndRebuiltAfterDestroy) {
    EXPECT_EQ(pool()->getName(), "ge autorelease pool");
    EXPECT_EQ(PoolManager::getInstance()->getPoolCount(), 1u);
    TrackedRef::create("pending", &journal);

    // Destroying the manager releases pending objects; the next getCurrentPool call builds a
    // fresh, empty default pool.
    PoolManager::destroyInstance();
    EXPECT_EQ(journal, std::vector<std::string>{"pending"});
    EXPECT_EQ(pool()->getName(), "ge autorelease pool");
    EXPECT_EQ(pool()->getObjectCount(), 0u);
}

TEST_F(AutoreleasePoolTest, DestroyingTheManagerAlsoReleasesObjectsAutoreleasedByDestructors) {
    auto* late = new TrackedRef("late", &journal);
    auto* trigger = TrackedRef::create("trigger", &journal);
    trigger->onDelete = [late] { late->autorelease(); };
    PoolManager::destroyInstance();
    EXPECT_EQ(journal, (std::vector<std::string>{"trigger", "late"}));
}

TEST_F(AutoreleasePoolTest, InnerPoolCollectsUntilItEnds) {
    TrackedRef::create("outer", &journal);
    {
        // Constructing a pool makes it current. Deleting it releases only its own objects and
        // makes the outer pool current again, so the outer object waits for the outer clear.
        auto* inner = new AutoreleasePool("inner");
        EXPECT_EQ(pool(), inner);
        TrackedRef::create("inner object", &journal);
        delete inner;
    }
    EXPECT_EQ(journal, std::vector<std::string>{"inner object"});
    EXPECT_EQ(pool()->getName(), "ge autorelease pool");
    pool()->clear();
    EXPECT_EQ(journal, (std::vector<std::string>{"inner object", "outer"}));
}

// An exit() while main's pool is on the stack runs the static teardown, which
// destroys the manager: the pool is emptied, never freed.
TEST_F(AutoreleasePoolTest, TearingDownTheManagerLeavesACallersPoolToItsCreator) {
    {
        AutoreleasePool onTheStack("main");
        TrackedRef::create("pooled", &journal);
        PoolManager::destroyInstance();
        EXPECT_EQ(journal, std::vector<std::string>{"pooled"});
        EXPECT_EQ(onTheStack.getObjectCount(), 0u);
    }
    // Once the stack pool's scope ends, getInstance rebuilds a manager that holds just the default
    // pool.
    EXPECT_EQ(pool()->getName(), "ge autorelease pool");
    EXPECT_EQ(PoolManager::getInstance()->getPoolCount(), 1u);
}

TEST_F(AutoreleasePoolTest, ReleasingADeadCountDoesNotDeleteTwice) {
    // A subclass that keeps itself alive lets us reach count 0 without deleting.
    struct Immortal : Ref {
        void dropToZero() { _referenceCount = 0; }
    } immortal;
    immortal.dropToZero();
    // release on a count already at zero must neither delete the object, which lives on the stack,
    // nor change the count.
    immortal.release();
    EXPECT_EQ(immortal.getReferenceCount(), 0u);
}

}  // namespace
}  // namespace ge
