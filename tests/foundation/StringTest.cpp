/*
 * Tests the engine string object: printf-style formatting with a length cap, equality, cloning and
 * visiting. Objects made by create, createWithFormat and clone are autoreleased into the current
 * pool, and TearDown clears that pool so each test's objects die when the test ends. formatString
 * applies the same formatting and the same cap but returns a std::string.
 */
#include "TrackedRef.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/DataVisitor.h"
#include "foundation/String.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class StringTest : public testing::Test {
  protected:
    // Objects created autoreleased by a test die with the pool's clear at its end.
    void TearDown() override { ge::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

TEST_F(StringTest, FormatsPrintfStyle) {
    ge::__String* s = ge::__String::createWithFormat("%d%%", 42);
    EXPECT_STREQ(s->getCString(), "42%");
    // The object comes back autoreleased: it is in the current pool and holds one reference, which
    // the pool owns.
    EXPECT_TRUE(ge::PoolManager::getInstance()->getCurrentPool()->contains(s));
    EXPECT_EQ(s->getReferenceCount(), 1u);
    EXPECT_EQ(ge::formatString("coin => %d", 7), "coin => 7");
}

TEST_F(StringTest, LongResultsAreCut) {
    std::string longText(ge::kMaxFormattedLength + 500, 'y');
    ge::__String* s = ge::__String::createWithFormat("%s", longText.c_str());
    EXPECT_EQ(std::string(s->getCString()), std::string(ge::kMaxFormattedLength, 'y'));
    // The cap counts the whole formatted result, so the "!" after the long argument is cut off as
    // well.
    EXPECT_EQ(ge::formatString("%s!", longText.c_str()).size(), ge::kMaxFormattedLength);
}

TEST_F(StringTest, Equality) {
    ge::__String* abc = ge::__String::create("abc");
    ge::test::TrackedRef* other = ge::test::TrackedRef::create("other", nullptr);
    EXPECT_TRUE(abc->isEqual(ge::__String::create("abc")));
    EXPECT_FALSE(abc->isEqual(ge::__String::create("abcd")));
    // isEqual returns false for an object of another type and for null.
    EXPECT_FALSE(abc->isEqual(other));
    EXPECT_FALSE(abc->isEqual(nullptr));
    // Texts with an embedded NUL compare by every byte.
    ge::__String* withNul = ge::__String::create(std::string("ab\0c", 4));
    EXPECT_FALSE(withNul->isEqual(ge::__String::create(std::string("ab\0d", 4))));
}

TEST_F(StringTest, CloneIsDistinctAndAutoreleased) {
    ge::__String* original = ge::__String::create("copy me");
    ge::__String* copy = original->clone();
    ASSERT_NE(copy, original);
    EXPECT_TRUE(copy->isEqual(original));
    // A clone gets its own id, a reference count of 1 and a place in the current pool, the same as
    // an object made by create.
    EXPECT_NE(copy->_id, original->_id);
    EXPECT_EQ(copy->getReferenceCount(), 1u);
    EXPECT_TRUE(ge::PoolManager::getInstance()->getCurrentPool()->contains(copy));

    ge::Clonable* asClonable = original;
    // Cloning through the Clonable base still produces an engine string object.
    auto* viaInterface = dynamic_cast<ge::__String*>(asClonable->clone());
    ASSERT_NE(viaInterface, nullptr);
    EXPECT_STREQ(viaInterface->getCString(), "copy me");
}

TEST_F(StringTest, AcceptVisitorCallsTheStringOperation) {
    struct Recorder : ge::DataVisitor {
        const ge::__String* seen = nullptr;
        void visit(const ge::__String* value) override { seen = value; }
    } recorder;
    ge::__String* s = ge::__String::create("v");
    s->acceptVisitor(recorder);
    EXPECT_EQ(recorder.seen, s);
}

}  // namespace
