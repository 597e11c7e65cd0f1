/*
 * Feeds good and bad input to the server's input checks (parseForm, normaliseUuid, parseNumber,
 * isUtf8 and checkGift) and compares each result with the expected one. A refused input shows as
 * an empty optional, or as a non-empty message from checkGift, whose empty string means accepted.
 * Most checks stream the input so that a failing row can be found in its table.
 */
#include "Validation.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace velloria::test {
namespace {

using Fields = std::map<std::string, std::string>;

// A body is decoded in full or refused whole: a duplicate key, a stray & at either end, a pair
// without = or with an empty key, and a % not followed by two hex digits each refuse it. Keys are
// percent-decoded as values are, + becomes a space, and only the first = splits, so "a=1=2" gives
// "1=2".
TEST(ValidationTest, FormBodiesAreDecodedOrRefusedWhole) {
    const struct {
        const char* body;
        std::optional<Fields> fields;
    } cases[] = {
        {"", Fields{}},
        {"a=1", Fields{{"a", "1"}}},
        {"a=1&b=", Fields{{"a", "1"}, {"b", ""}}},
        {"a=x+y%2Bz%26", Fields{{"a", "x y+z&"}}},
        {"%61=1", Fields{{"a", "1"}}},
        {"a=1&a=2", std::nullopt},
        {"a=1&", std::nullopt},
        {"&a=1", std::nullopt},
        {"a", std::nullopt},
        {"=1", std::nullopt},
        {"a=%", std::nullopt},
        {"a=%4", std::nullopt},
        {"a=%G1", std::nullopt},
        {"a=1=2", Fields{{"a", "1=2"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseForm(c.body), c.fields) << c.body;
}

TEST(ValidationTest, UuidsAreCheckedAndWrittenInUpperCase) {
    EXPECT_EQ(normaliseUuid("0a1b2c3d-4e5f-6789-abcd-ef0123456789"), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    EXPECT_EQ(normaliseUuid("0A1B2C3D-4E5F-6789-ABCD-EF0123456789"), "0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    // Each bad string breaks one rule: empty, wrong length, missing or misplaced hyphens, a
    // non-hex character or a leading space.
    for (const char* bad : {"", "0A1B2C3D4E5F6789ABCDEF0123456789", "0A1B2C3D-4E5F-6789-ABCD-EF012345678",
                            "0A1B2C3D-4E5F-6789-ABCD-EF01234567890", "0A1B2C3D-4E5F-6789-ABCD_EF0123456789",
                            "0A1B2C3D-4E5F-6789-ABCDE-F0123456789", "GA1B2C3D-4E5F-6789-ABCD-EF0123456789",
                            " A1B2C3D-4E5F-6789-ABCD-EF0123456789"}) {
        EXPECT_FALSE(normaliseUuid(bad).has_value()) << bad;
    }
    // The length is 36, the same as a good UUID, but the last character is NUL, which the length
    // constructor keeps, so length alone cannot pass it.
    EXPECT_FALSE(normaliseUuid(std::string("0A1B2C3D-4E5F-6789-ABCD-EF012345678\0", 36)).has_value());
}

TEST(ValidationTest, NumbersArePlainDecimalsThatFitTheGame) {
    const struct {
        const char* text;
        std::optional<int64_t> value;
    } cases[] = {
        {"1", 1},          {"42", 42},       {"2147483647", 2147483647}, {"2147483648", std::nullopt},
        {"0", std::nullopt}, {"-1", std::nullopt}, {"+1", std::nullopt},   {"01", std::nullopt},
        {"", std::nullopt},  {" 1", std::nullopt}, {"1 ", std::nullopt},   {"1e3", std::nullopt},
        {"99999999999", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
}

TEST(ValidationTest, Utf8IsWellFormed) {
    for (const char* good : {"", "plain", "é", "日本語", "ภาษาไทย", "\xf0\x9f\x8e\x81"}) EXPECT_TRUE(isUtf8(good)) << good;
    for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"}) {
        EXPECT_FALSE(isUtf8(bad));
    }
}

TEST(ValidationTest, GiftsNeedCoinsATitleAndAMessage) {
    EXPECT_EQ(checkGift(50, "Sorry", "For the wait\nThank you"), "");
    // The upper limits are 2147483647 coins, a 200-character title and a 2000-character message;
    // one past each is refused below.
    EXPECT_EQ(checkGift(2147483647, std::string(200, 't'), std::string(2000, 'm')), "");
    EXPECT_NE(checkGift(0, "t", "m"), "");
    EXPECT_NE(checkGift(-1, "t", "m"), "");
    EXPECT_NE(checkGift(2147483648LL, "t", "m"), "");
    EXPECT_NE(checkGift(1, "", "m"), "");
    EXPECT_NE(checkGift(1, "t", ""), "");
    EXPECT_NE(checkGift(1, std::string(201, 't'), "m"), "");
    EXPECT_NE(checkGift(1, "t", std::string(2001, 'm')), "");
    // A newline is allowed in the message but not in the title; a tab, DEL and invalid UTF-8 are
    // refused too.
    EXPECT_NE(checkGift(1, "a\nb", "m"), "");
    EXPECT_NE(checkGift(1, "t", "tab\there"), "");
    EXPECT_NE(checkGift(1, "t\x7f", "m"), "");
    EXPECT_NE(checkGift(1, "\xff", "m"), "");
}

}  // namespace
}  // namespace velloria::test
