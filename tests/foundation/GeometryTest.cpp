// Vectors, sizes, rectangles, their text forms and the engine-wide number helpers.
#include "foundation/EngineUtils.h"
#include "foundation/GeometryText.h"
#include "foundation/Rect.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

namespace {

// One row of the vec2FromString table: the input text and the expected coordinates.
struct Vec2Case {
    const char* text;
    float x, y;
};

TEST(GeometryText, Vec2FromStringTable) {
    // Only text with a single brace pair holding two non-empty parts split by one comma parses.
    // Text around the braces is ignored, and every other shape gives (0, 0).
    const Vec2Case cases[] = {
        {"{12,-3.5}", 12.0f, -3.5f}, {"abc{1,2}xyz", 1.0f, 2.0f},
        {"{ 4, 5}", 4.0f, 5.0f},  // the number conversion skips leading blanks
        {"1,2", 0.0f, 0.0f},         {"{1,2,3}", 0.0f, 0.0f},
        {"{,2}", 0.0f, 0.0f},        {"{1,}", 0.0f, 0.0f},
        {"}1,2{", 0.0f, 0.0f},       {"", 0.0f, 0.0f},
        {"{", 0.0f, 0.0f},           {"{1,2", 0.0f, 0.0f},
        {"{}", 0.0f, 0.0f},          {"{{1,2}", 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        ge::Vec2 v = ge::vec2FromString(c.text);
        EXPECT_EQ(v.x, c.x) << c.text;
        EXPECT_EQ(v.y, c.y) << c.text;
    }
}

TEST(GeometryText, SplitBracedPairEmptiesOutputOnFailure) {
    // out starts with a stale entry to show that a failed split clears it rather than leaving old
    // parts.
    std::vector<std::string> out = {"stale"};
    EXPECT_FALSE(ge::splitBracedPair("{1,2,3}", out));
    EXPECT_TRUE(out.empty());
    // Parts come back as raw text with their blanks kept, and they need not be numbers.
    EXPECT_TRUE(ge::splitBracedPair("x{ 1,b}y", out));
    EXPECT_EQ(out, (std::vector<std::string>{" 1", "b"}));
}

TEST(GeometryText, SizeFromStringRejectsBraceInsidePair) {
    // A second opening brace before the pair makes the size text invalid, so zero comes back.
    EXPECT_TRUE(ge::sizeFromString("{{1,2}").equals(ge::Size::ZERO));
    EXPECT_TRUE(ge::sizeFromString("{64,32}").equals(ge::Size(64, 32)));
}

struct RectCase {
    const char* text;
    ge::Rect expected;
};

TEST(GeometryText, RectFromStringTable) {
    // A rect text needs an outer brace pair around two braced pairs split by a comma; any missing
    // brace, comma or number gives Rect::ZERO.
    const RectCase cases[] = {
        {"{{0,0},{64,32}}", ge::Rect(0, 0, 64, 32)},
        {"{{1.5,-2},{3,4}}", ge::Rect(1.5f, -2, 3, 4)},
        {"{{0,0},{64}}", ge::Rect::ZERO},
        {"{{0,0},{64,32}", ge::Rect::ZERO},  // only two closing braces
        {"", ge::Rect::ZERO},
        {"{{0,0}{64,32}}", ge::Rect::ZERO},  // no comma between the halves
        {"}}}{", ge::Rect::ZERO},
        {"{}}}", ge::Rect::ZERO},
        {"{{1,2}}}", ge::Rect::ZERO},
    };
    for (const auto& c : cases) EXPECT_TRUE(ge::rectFromString(c.text).equals(c.expected)) << c.text;
}

TEST(GeometryText, MalformedTextNeverReadsPastItsEnd) {
    // Every cut-off prefix of a valid text gives the zero value; the address
    // sanitizer watches the reads.
    const std::string full = "{{10.25,-3},{640.5,480}}";
    // n runs up to the full length, so the last round parses the complete text; only the shorter
    // prefixes must give zero.
    for (size_t n = 0; n <= full.size(); ++n) {
        std::string prefix = full.substr(0, n);
        ge::Rect r = ge::rectFromString(prefix);
        if (n < full.size()) {
            EXPECT_TRUE(r.equals(ge::Rect::ZERO)) << prefix;
        }
        // The vector and size results are ignored; these calls run only so the sanitizer sees
        // their reads.
        ge::vec2FromString(prefix);
        ge::sizeFromString(prefix);
    }
    EXPECT_TRUE(ge::rectFromString(full).equals(ge::Rect(10.25f, -3, 640.5f, 480)));
}

TEST(EngineUtils, StringToDoubleKeepsSevenDecimals) {
    struct Case {
        const char* text;
        double expected;
    };
    // The results behave as if digits past the seventh decimal were cut off before conversion.
    // "0.123456789" keeps 0.1234567, and "1.00000001e5" keeps "1.0000000", losing its exponent and
    // giving 1.0. "1.5e3" has no excess digits and keeps its exponent. Text after the number is
    // ignored, and unparsable text gives 0.
    const Case cases[] = {
        {"0.123456789", 0.1234567}, {"1.00000001e5", 1.0}, {"1.5e3", 1500.0}, {"abc", 0.0},
        {"  -2.5", -2.5},           {"12abc", 12.0},       {"", 0.0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ge::stringToDouble(c.text), c.expected) << c.text;
    EXPECT_EQ(ge::stringToDouble(nullptr), 0.0);
    // A text longer than the conversion buffer is read from its first 255 characters.
    std::string longText = std::string(300, '1');
    // The expected value is the number made of 255 ones, so the test matches only if the remaining
    // 45 characters are ignored.
    EXPECT_DOUBLE_EQ(ge::stringToDouble(longText.c_str()), std::stod(std::string(255, '1')));
}

TEST(EngineUtils, NextPowerOfTwoTable) {
    struct Case {
        int n, expected;
    };
    // Zero and every negative input, down to INT_MIN, give 0; an exact power of two comes back
    // unchanged, and 65 rounds up to 128.
    const Case cases[] = {
        {1, 1},
        {2, 2},
        {3, 4},
        {64, 64},
        {65, 128},
        {0, 0},
        {-5, 0},
        {INT_MIN, 0},
        {1 << 30, 1 << 30},
        {(1 << 29) + 1, 1 << 30},
        // No power of two above 2^30 fits in an int.
        {(1 << 30) + 1, 0},
        {INT_MAX, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ge::nextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(EngineUtils, Version) {
    EXPECT_STREQ(ge::engineVersion(), "ge 3.5");
}

TEST(Vec2, EqualityIsStrictWithinEpsilon) {
    ge::Vec2 a(1.0f, 1.0f);
    // equals needs each difference to be strictly below FLT_EPSILON, so a difference of exactly
    // FLT_EPSILON fails while 0.99 of it or half of it passes.
    EXPECT_FALSE(a.equals(ge::Vec2(1.0f + FLT_EPSILON, 1.0f)));  // differs by exactly 2^-23
    EXPECT_FALSE(ge::Vec2(0.0f, 0.0f).equals(ge::Vec2(0.0f, -FLT_EPSILON)));
    EXPECT_TRUE(ge::Vec2(0.0f, 0.0f).equals(ge::Vec2(0.0f, -FLT_EPSILON * 0.99f)));
    EXPECT_TRUE(ge::Vec2(0.0f, 0.0f).equals(ge::Vec2(FLT_EPSILON / 2, 0.0f)));
}

TEST(Vec2, NormalizingLeavesVanishingVectorsAlone) {
    // A 3-4-5 triangle: dividing by the length 5 gives (0.6, 0.8).
    ge::Vec2 n = ge::Vec2(3, 4).getNormalized();
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.y, 0.8f);
    EXPECT_EQ(ge::Vec2(0, 0).getNormalized().x, 0.0f);
    // Zero and very short vectors come back unchanged instead of being scaled to unit length, and
    // the Vec3 normalize below follows the same rule.
    EXPECT_EQ(ge::Vec2(1e-38f, 0).getNormalized().x, 1e-38f);

    ge::Vec3 v(0, 3, 4);
    v.normalize();
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    ge::Vec3 tiny(1e-38f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny.x, 1e-38f);
}

TEST(Vec3, CrossMayWriteIntoItsInput) {
    ge::Vec3 a(1, 0, 0), b(0, 1, 0);
    // The destination is a itself, and the result must still be x cross y = z, so writing into an
    // input must not disturb the computation.
    ge::Vec3::cross(a, b, &a);
    EXPECT_TRUE(a == ge::Vec3(0, 0, 1));
    ge::Vec3 z(0, 0, 0);
    // Negating zero gives negative zero in every component, which signbit detects even though -0
    // == 0.
    z.negate();
    EXPECT_TRUE(std::signbit(z.x) && std::signbit(z.y) && std::signbit(z.z));
}

TEST(Rect, BordersBelongToTheRectangle) {
    ge::Rect r(0, 0, 10, 20);
    // All four corners and a point on each edge count as inside.
    const ge::Vec2 inside[] = {{0, 0}, {10, 0}, {0, 20}, {10, 20}, {5, 0}, {10, 7}, {5, 20}, {0, 7}};
    for (const auto& p : inside) EXPECT_TRUE(r.containsPoint(p)) << p.x << "," << p.y;
    EXPECT_FALSE(r.containsPoint(ge::Vec2(10.001f, 5)));
    EXPECT_FALSE(r.containsPoint(ge::Vec2(5, -0.001f)));

    // Touching counts as intersecting: (10, 0, 5, 5) spans x from 10 to 15 and meets r's right
    // edge, while (-5, 20, 5, 5) meets only the corner (0, 20).
    EXPECT_TRUE(r.intersectsRect(ge::Rect(10, 0, 5, 5)));   // shares an edge
    EXPECT_TRUE(r.intersectsRect(ge::Rect(-5, 20, 5, 5)));  // shares a corner
    // A gap of 0.5 on the right, or of 1 below since (0, -6, 5, 5) ends at y -1, means no
    // intersection.
    EXPECT_FALSE(r.intersectsRect(ge::Rect(10.5f, 0, 5, 5)));
    EXPECT_FALSE(r.intersectsRect(ge::Rect(0, -6, 5, 5)));
}

}  // namespace
