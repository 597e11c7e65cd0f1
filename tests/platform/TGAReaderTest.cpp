/*
 * Feeds hand-built TGA images through readTGABuffer and checks each record's status and pixel
 * bytes. Read wraps one parse: it copies the input into an exact-size heap block, frees that block
 * right after the call, and frees the record when it goes out of scope. The tests cover the error
 * statuses, row order with and without the top-first header flag, the swap from BGR to RGB, and
 * run-length packets.
 */
#include "platform/ImageFixtures.h"
#include "platform/TGAReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ge::test::Bytes;

struct Read {
    ge::TGAImageRecord* record;
    explicit Read(const Bytes& bytes) {
        // An exact-size copy so that the address checker sees any read past the end.
        auto* copy = new uint8_t[bytes.size() ? bytes.size() : 1];
        std::memcpy(copy, bytes.data(), bytes.size());
        record = ge::readTGABuffer(copy, bytes.size());
        // Freed before any record field is read, so a record that kept pointing into the input
        // would be caught as a use after free.
        delete[] copy;
    }
    ~Read() { ge::freeTGARecord(record); }
    Bytes pixels() const {
        // Bytes per pixel are pixelDepth / 8, so 24 bits give 3 and a 2 x 2 image has 12 bytes.
        size_t n = static_cast<size_t>(record->width) * record->height * (record->pixelDepth / 8);
        return Bytes(record->imageData, record->imageData + n);
    }
};

TEST(TGAReaderTest, StatusTable) {
    struct Case {
        const char* name;
        Bytes bytes;
        int status;
    };
    // Image types follow the TGA standard: 1 is colour-mapped, 2 true-colour, 3 grey, 9 and 10
    // run-length. In "pixels short", 2 x 2 x 3 needs 12 bytes but only 11 are given. In the
    // early-ending stream, 0x81 repeats 5 twice, leaving 2 of the 4 pixels filled. The largest
    // size would need 65535 x 65535 x 4 bytes, but only 4 are present.
    const std::vector<Case> cases = {
        {"10 bytes", Bytes(10, 2), ge::TGA_ERROR_MEMORY},
        {"colour-mapped", ge::test::makeTga(1, 1, 1, 8, false, {0}), ge::TGA_ERROR_INDEXED_COLOR},
        {"type 9", ge::test::makeTga(9, 1, 1, 8, false, {0}), ge::TGA_ERROR_COMPRESSED_FILE},
        {"pixels short", ge::test::makeTga(2, 2, 2, 24, false, Bytes(11, 0)), ge::TGA_ERROR_READING_FILE},
        {"run-length stream ends early", ge::test::makeTga(10, 4, 1, 8, false, {0x81, 5}), ge::TGA_ERROR_READING_FILE},
        {"depth above 32 bits", ge::test::makeTga(2, 1, 1, 40, false, Bytes(5, 0)), ge::TGA_ERROR_MEMORY},
        {"largest size without its pixels", ge::test::makeTga(2, 65535, 65535, 32, false, Bytes(4, 0)),
         ge::TGA_ERROR_READING_FILE},
        {"grey", ge::test::makeTga(3, 1, 1, 8, false, {9}), ge::TGA_OK},
    };
    for (const auto& c : cases) {
        Read read(c.bytes);
        // Every failure here still yields a record that carries its status.
        ASSERT_NE(read.record, nullptr) << c.name;
        EXPECT_EQ(read.record->status, c.status) << c.name;
    }
    // A null buffer is the one input that returns no record at all.
    EXPECT_EQ(ge::readTGABuffer(nullptr, 10), nullptr);
}

TEST(TGAReaderTest, RowsComeOutBottomFirstWithRedAndBlueSwapped) {
    const Bytes bottomFirst = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 x 2, rows bottom then top
    Read plain(ge::test::makeTga(2, 2, 2, 24, false, bottomFirst));
    ASSERT_EQ(plain.record->status, ge::TGA_OK);
    // Each 3-byte pixel is reversed from B,G,R to R,G,B, so 1,2,3 becomes 3,2,1, and rows keep
    // their stored order.
    EXPECT_EQ(plain.pixels(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));

    Read flipped(ge::test::makeTga(2, 2, 2, 24, true, bottomFirst));
    ASSERT_EQ(flipped.record->status, ge::TGA_OK);
    // With the top-first flag set, the rows come out in reverse order and the record then reports
    // flipped as 0.
    EXPECT_EQ(flipped.record->flipped, 0);
    EXPECT_EQ(flipped.pixels(), (Bytes{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}));
}

TEST(TGAReaderTest, RunLengthRepeatsAndCopiesPixels) {
    // A run of 3 repeated pixels, then 1 raw pixel (32-bit BGRA).
    Read read(ge::test::makeTga(10, 4, 1, 32, false, {0x82, 10, 20, 30, 40, 0x00, 1, 2, 3, 4}));
    ASSERT_EQ(read.record->status, ge::TGA_OK);
    EXPECT_EQ(read.pixels(), (Bytes{30, 20, 10, 40, 30, 20, 10, 40, 30, 20, 10, 40, 3, 2, 1, 4}));

    // A run longer than the image stops at its last pixel.
    Read longRun(ge::test::makeTga(10, 2, 1, 8, false, {0xFF, 7}));
    ASSERT_EQ(longRun.record->status, ge::TGA_OK);
    EXPECT_EQ(longRun.pixels(), (Bytes{7, 7}));
}

}  // namespace
