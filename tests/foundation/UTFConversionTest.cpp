/*
 * Tests the engine's UTF-8, UTF-16 and UTF-32 conversions and its character-class helpers. The
 * low-level converters take cursor pointers and advance them, so after a failure they show where
 * conversion stopped and how much output was written. The string-level wrappers return a bool, and
 * on failure they leave their output empty instead of partly filled. The bytes helper builds a
 * std::string from raw byte values, so the tests can feed in sequences that are not valid text.
 */
#include "foundation/UTFConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytes(std::initializer_list<unsigned char> list) {
    return std::string(list.begin(), list.end());
}

TEST(UTFConversion, LegalityOfSequences) {
    struct Case {
        std::string seq;
        bool legal;
    };
    const Case cases[] = {
        {bytes({0x41}), true},
        {bytes({0xC3, 0xA9}), true},
        {bytes({0xE3, 0x81, 0x82}), true},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), true},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},   // U+10FFFF
        {bytes({0xE0, 0x80, 0x80}), false},        // overlong
        {bytes({0xC0, 0x80}), false},              // overlong
        {bytes({0xC1, 0xBF}), false},              // overlong
        {bytes({0xED, 0xA0, 0x80}), false},        // surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), false},  // above U+10FFFF
        {bytes({0xF0, 0x80, 0x80, 0x80}), false},  // overlong
        {bytes({0xF5, 0x80, 0x80, 0x80}), false},
        {bytes({0x80}), false},  // stray continuation byte
        {bytes({0xC3, 0x28}), false},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const unsigned char*>(c.seq.data());
        EXPECT_EQ(ge::isLegalUTF8(p, static_cast<int>(c.seq.size())), c.legal) << testing::PrintToString(c.seq);
    }
    const unsigned char five[] = {0xF8, 0x88, 0x80, 0x80, 0x80};
    // A five-byte sequence is rejected even when its length is passed explicitly.
    EXPECT_FALSE(ge::isLegalUTF8(five, 5));
}

TEST(UTFConversion, LegalStringStopsOnTheBadSequence) {
    std::string text = "ab" + bytes({0xE3, 0x81});  // truncated three-byte sequence
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* cursor = begin;
    EXPECT_FALSE(ge::isLegalUTF8String(&cursor, begin + text.size()));
    // The cursor is left at the start of the sequence that failed, after the two valid bytes.
    EXPECT_EQ(cursor - begin, 2);
}

TEST(UTFConversion, RoundTrips) {
    const std::string samples[] = {"plain", "caf\xC3\xA9", "\xE3\x81\x82\xE3\x81\x84", "\xF0\x9F\x98\x80!",
                                   "\xF4\x8F\xBF\xBF"};
    for (const auto& s : samples) {
        std::u16string wide;
        ASSERT_TRUE(ge::UTF8ToUTF16(s, wide)) << s;
        std::string back;
        ASSERT_TRUE(ge::UTF16ToUTF8(wide, back)) << s;
        EXPECT_EQ(back, s);
    }
    std::u16string emoji;
    ASSERT_TRUE(ge::UTF8ToUTF16(bytes({0xF0, 0x9F, 0x98, 0x80}), emoji));
    EXPECT_EQ(emoji, (std::u16string{0xD83D, 0xDE00}));
}

TEST(UTFConversion, IllFormedUTF8FailsWithEmptyOutput) {
    const std::string bad[] = {
        bytes({0xC3, 0x28}),
        bytes({0xE0, 0x80, 0x80}),
        bytes({0xED, 0xA0, 0x80}),
        bytes({0xF4, 0x90, 0x80, 0x80}),
        "ok" + bytes({0xE3, 0x81}),  // truncated
        bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}),
        "x" + bytes({0xFF}),
    };
    for (const auto& s : bad) {
        std::u16string out = u"stale";
        EXPECT_FALSE(ge::UTF8ToUTF16(s, out)) << testing::PrintToString(s);
        // The output is cleared even though it held text before the call.
        EXPECT_TRUE(out.empty());
    }
    std::u16string out = u"stale";
    EXPECT_TRUE(ge::UTF8ToUTF16("", out));
    // Empty input succeeds and produces empty output.
    EXPECT_TRUE(out.empty());
}

TEST(UTFConversion, NulEndsTheUTF16Result) {
    std::u16string out;
    ASSERT_TRUE(ge::UTF8ToUTF16(std::string("ab\0cd", 5), out));
    // Conversion stops at the first NUL byte, so the bytes after it are dropped without any
    // failure.
    EXPECT_EQ(out, u"ab");
}

TEST(UTFConversion, TruncatedInputReportsSourceExhausted) {
    std::string text = "a" + bytes({0xE3, 0x81});
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* source = begin;
    char16_t buffer[8];
    char16_t* target = buffer;
    EXPECT_EQ(ge::convertUTF8toUTF16(&source, begin + text.size(), &target, buffer + 8, ge::UTF_STRICT),
              ge::UTF_SOURCE_EXHAUSTED);
    // The source cursor stops at the start of the truncated sequence; only the unit for "a" was
    // written.
    EXPECT_EQ(source - begin, 1);
    EXPECT_EQ(target - buffer, 1);

    // A full target stops before the pair that does not fit.
    std::string emoji = "a" + bytes({0xF0, 0x9F, 0x98, 0x80});
    begin = reinterpret_cast<const unsigned char*>(emoji.data());
    source = begin;
    target = buffer;
    EXPECT_EQ(ge::convertUTF8toUTF16(&source, begin + emoji.size(), &target, buffer + 2, ge::UTF_STRICT),
              ge::UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(source - begin, 1);
    // The surrogate pair needs two units, but only one is left after "a", so neither the pair nor
    // its source bytes are consumed.
    EXPECT_EQ(target - buffer, 1);
}

TEST(UTFConversion, UTF8ToUTF32) {
    std::string text = "a" + bytes({0xF0, 0x9F, 0x98, 0x80});
    std::vector<char32_t> out(text.size());
    void* cursor = out.data();
    // With 4 as the first argument, the output is read as char32_t; the cursor is advanced past
    // each unit written.
    ASSERT_TRUE(ge::convertUTF8ToWide(4, text, &cursor, nullptr));
    EXPECT_EQ(static_cast<char32_t*>(cursor) - out.data(), 2);
    EXPECT_EQ(out[0], U'a');
    EXPECT_EQ(out[1], U'\U0001F600');

    std::string bad = "a" + bytes({0xED, 0xB0, 0x80});
    cursor = out.data();
    const unsigned char* error = nullptr;
    EXPECT_FALSE(ge::convertUTF8ToWide(4, bad, &cursor, &error));
    EXPECT_EQ(error, reinterpret_cast<const unsigned char*>(bad.data()) + 1);
    // The error points at the start of the rejected sequence, and the cursor is left where it
    // started even though "a" came before the error.
    EXPECT_EQ(cursor, out.data());
}

TEST(UTFConversion, UTF16Marks) {
    std::string out = "stale";
    // A leading 0xFFFE makes the remaining units be read byte-swapped, and the mark itself is not
    // written to the output.
    EXPECT_TRUE(ge::UTF16ToUTF8(std::u16string{0xFFFE, 0x4100, 0xE900}, out));  // byte-swapped "Aé"
    EXPECT_EQ(out, "A\xC3\xA9");
    EXPECT_TRUE(ge::UTF16ToUTF8(std::u16string{0xFEFF, u'h', u'i'}, out));
    EXPECT_EQ(out, "hi");
    out = "stale";
    EXPECT_TRUE(ge::UTF16ToUTF8(std::u16string{0xFEFF}, out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_TRUE(ge::UTF16ToUTF8(std::u16string(), out));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_TRUE(ge::convertUTF16StringToUTF8(std::u16string(), out));
    // Unlike UTF16ToUTF8, this call leaves the output unchanged when given empty input.
    EXPECT_EQ(out, "stale");
}

TEST(UTFConversion, LoneSurrogatesFailWithEmptyOutput) {
    const std::u16string bad[] = {
        {0xD800},              // high at the end
        {u'a', 0xD800, u'b'},  // high followed by a non-surrogate
        {0xDC00, u'a'},        // lone low
        {u'a', 0xDE00},
        {0xD83D, 0xD83D, 0xDE00},
    };
    for (const auto& s : bad) {
        std::string out = "stale";
        EXPECT_FALSE(ge::UTF16ToUTF8(s, out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(UTFConversion, UTF16ToUTF8ReportsWhereItStopped) {
    const char16_t text[] = {u'a', 0xD83D};
    const char16_t* source = text;
    unsigned char buffer[8];
    unsigned char* target = buffer;
    EXPECT_EQ(ge::convertUTF16toUTF8(&source, text + 2, &target, buffer + 8, ge::UTF_STRICT), ge::UTF_SOURCE_EXHAUSTED);
    EXPECT_EQ(source, text + 1);
    // A high surrogate at the end returns source exhausted, with the cursor left on the surrogate
    // after "a" was written as one byte.
    EXPECT_EQ(target, buffer + 1);

    const char16_t wide[] = {0x3042};  // three bytes in UTF-8
    source = wide;
    target = buffer;
    EXPECT_EQ(ge::convertUTF16toUTF8(&source, wide + 1, &target, buffer + 2, ge::UTF_STRICT), ge::UTF_TARGET_EXHAUSTED);
    EXPECT_EQ(source, wide);
    // A unit that needs three bytes does not fit in two, so nothing is consumed and nothing is
    // written.
    EXPECT_EQ(target, buffer);
}

TEST(UTFConversion, CharacterClasses) {
    for (char16_t c :
         {u'\t', u'\r', u' ', char16_t(0x85), char16_t(0xA0), char16_t(0x2000), char16_t(0x200A), char16_t(0x3000)}) {
        EXPECT_TRUE(ge::isUnicodeSpace(c)) << int(c);
    }
    for (char16_t c : {u'a', char16_t(0x200B), char16_t(0x2030)}) EXPECT_FALSE(ge::isUnicodeSpace(c)) << int(c);
    for (char16_t c : {char16_t(0x4E00), char16_t(0x3042), char16_t(0xAC00), char16_t(0x31C0), char16_t(0xFE30)}) {
        EXPECT_TRUE(ge::isCJKUnicode(c)) << int(c);
    }
    for (char16_t c : {u'a', char16_t(0x9FC0), char16_t(0x2FE0)}) EXPECT_FALSE(ge::isCJKUnicode(c)) << int(c);
}

TEST(UTFConversion, TrimAndLastIndex) {
    std::vector<char16_t> text = {u'a', u'b', 0x3000, u' '};
    ge::trimTrailingUnicodeSpace(text);
    EXPECT_EQ(text, (std::vector<char16_t>{u'a', u'b'}));
    text = {u'a', u' ', u'b'};
    ge::trimTrailingUnicodeSpace(text);
    // Trimming removes only spaces at the end, so the inner space stays.
    EXPECT_EQ(text.size(), 3u);
    text = {u' ', u'\n'};
    ge::trimTrailingUnicodeSpace(text);
    EXPECT_TRUE(text.empty());

    EXPECT_EQ(ge::indexOfLastNotChar16({u'x', u'x'}, u'x'), -1);
    EXPECT_EQ(ge::indexOfLastNotChar16({u'a', u'x'}, u'x'), 0);
    // -1 is returned both when every unit matches and when the input is empty.
    EXPECT_EQ(ge::indexOfLastNotChar16({}, u'x'), -1);
}

}  // namespace
