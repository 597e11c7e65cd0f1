/*
 * Checks that ge::Data owns its byte buffer. Copies duplicate the bytes, while moves hand the same
 * pointer over and leave the source null. Self-assignment and copying from inside its own buffer
 * keep the right bytes, sizes of zero or below empty it, and fastSet stores a malloc'd buffer as
 * given.
 */
#include "foundation/Data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

std::string contents(const ge::Data& d) {
    // A null Data maps to the empty string, so tests can compare contents without checking for
    // null first.
    return d.isNull() ? std::string() : std::string(reinterpret_cast<const char*>(d.getBytes()), d.getSize());
}

ge::Data makeData(const char* text) {
    ge::Data d;
    // The terminating zero is not copied, so getSize equals strlen.
    d.copy(reinterpret_cast<const unsigned char*>(text), static_cast<int64_t>(strlen(text)));
    return d;
}

TEST(Data, CopiesOwnTheirBytes) {
    ge::Data a = makeData("hello");
    ge::Data b(a);
    ASSERT_NE(a.getBytes(), b.getBytes());
    // Writing through b's buffer must leave a untouched, which shows the copy has its own bytes.
    b.getBytes()[0] = 'J';
    EXPECT_EQ(contents(a), "hello");
    EXPECT_EQ(contents(b), "Jello");

    ge::Data c;
    c = a;
    EXPECT_EQ(contents(c), "hello");
    EXPECT_NE(c.getBytes(), a.getBytes());
}

TEST(Data, AssigningToItselfKeepsTheBytes) {
    ge::Data a = makeData("keep me");
    ge::Data& alias = a;
    // Both a copy and a move from a reference to the same object must keep the bytes in place.
    a = alias;
    EXPECT_EQ(contents(a), "keep me");
    a = std::move(alias);
    EXPECT_EQ(contents(a), "keep me");
}

TEST(Data, CopyFromInsideItsOwnBuffer) {
    ge::Data a = makeData("abcdef");
    // The source range is bytes 2 to 4 of a's own "abcdef", and the result must still be "cde".
    a.copy(a.getBytes() + 2, 3);
    EXPECT_EQ(contents(a), "cde");
}

TEST(Data, MovesHandTheBufferOver) {
    ge::Data a = makeData("xyz");
    unsigned char* bytes = a.getBytes();
    ge::Data b(std::move(a));
    EXPECT_EQ(b.getBytes(), bytes);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a.getSize(), 0);

    ge::Data c = makeData("old");
    c = std::move(b);
    EXPECT_EQ(c.getBytes(), bytes);
    EXPECT_TRUE(b.isNull());
}

TEST(Data, SizesOfZeroOrBelowLeaveItEmpty) {
    ge::Data a = makeData("abc");
    // A size of zero or below leaves a null buffer whatever the source pointer, and getBytes then
    // returns nullptr.
    a.copy(reinterpret_cast<const unsigned char*>("x"), 0);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(a.getBytes(), nullptr);
    a.copy(reinterpret_cast<const unsigned char*>("x"), -4);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(ge::Data::Null.isNull());
}

TEST(Data, FastSetAdoptsMallocBuffer) {
    ge::Data a = makeData("replaced");  // freed by fastSet; the leak checker would see it otherwise
    auto* raw = static_cast<unsigned char*>(malloc(4));
    memcpy(raw, "wxyz", 4);
    // fastSet stores the pointer it is given instead of copying, which getBytes confirms.
    a.fastSet(raw, 4);
    EXPECT_EQ(a.getBytes(), raw);
    EXPECT_EQ(contents(a), "wxyz");
}

}  // namespace
