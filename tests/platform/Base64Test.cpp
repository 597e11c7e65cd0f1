/*
 * Exercises the decoder in both forms: base64Decode, which allocates its result, and
 * base64DecodeToBuffer, which fills a caller's buffer and reports how many bytes it wrote. The
 * cases cover padding, embedded whitespace, the stop at the first "=", incomplete groups with
 * their logged messages, and sizes that must be refused.
 */
#include "platform/Base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Decoded {
    int length;
    std::string bytes;
};

// Runs base64Decode and copies the result. The output pointer starts as a non-null sentinel, so a
// zero-length result proves the function itself set it to null, and std::free accepts that null.
Decoded decode(const std::string& text) {
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    int length =
        ge::base64Decode(reinterpret_cast<const unsigned char*>(text.data()), static_cast<ssize_t>(text.size()), &out);
    Decoded result{length, out ? std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(length)) : ""};
    if (length == 0) {
        EXPECT_EQ(out, nullptr) << text;
    }
    std::free(out);
    return result;
}

TEST(Base64Test, DecodesTheStandardVectors) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ==", "M"},
        {"TQ", ""},  // a partial group without padding is dropped
        {"", ""},
        {"TWFu\nTWFu\r\n TW E= ", "ManManMa"},
        {"TWFuTQ==TWFu", "ManM"},  // decoding stops at the first "="
        {"AP8A/w+/", std::string("\x00\xff\x00\xff\x0f\xbf", 6)},
        {"aGVsbG8gd29ybGQ=", "hello world"},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.text);
        EXPECT_EQ(d.bytes, c.bytes) << c.text;
        EXPECT_EQ(d.length, static_cast<int>(c.bytes.size())) << c.text;
    }
}

TEST(Base64Test, OneCharacterBeforePaddingIsAnIncompleteEncoding) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // After TWFu the next group holds only one character before the padding. The call must return
    // zero and print its messages to both stderr and stdout.
    Decoded d = decode("TWFuT=");
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(d.length, 0);
    EXPECT_NE(err.find("base64Decode: encoding incomplete: at least 2 bits missing"), std::string::npos);
    EXPECT_EQ(out, "Base64Utils: error decoding");

    unsigned char buffer[8];
    ssize_t length = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ge::base64DecodeToBuffer(reinterpret_cast<const unsigned char*>("TWFuT="), 6, buffer, 8, &length), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(length, 3);  // the bytes written before the broken group
}

TEST(Base64Test, SizesOutOfRangeAreRefused) {
    unsigned char* out = nullptr;
    EXPECT_EQ(ge::base64Decode(reinterpret_cast<const unsigned char*>("TWFu"), -4, &out), 0);
    EXPECT_EQ(out, nullptr);
    unsigned char small[2];
    ssize_t length = 0;
    // A two-byte buffer cannot hold the three bytes of TWFu, so the call reports failure and must
    // not claim more bytes than the buffer's capacity.
    EXPECT_EQ(ge::base64DecodeToBuffer(reinterpret_cast<const unsigned char*>("TWFu"), 4, small, 2, &length), 1);
    EXPECT_LE(length, 2);
}

}  // namespace
