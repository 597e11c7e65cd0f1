/*
 * Tests the ETC1 decoder through its public calls: PKM header checks, single 8-byte blocks in both
 * colour modes, and whole images that are not a multiple of four pixels. Blocks are built bit by
 * bit with the block helper, and decoded 4 x 4 RGB output is read back with pixel, so each
 * expected value can be traced by hand.
 */
#include "platform/ETC1.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;

// Splits the two 32-bit words into 8 bytes, most significant first, with the high word leading, as
// one encoded block.
std::vector<uint8_t> block(uint32_t high, uint32_t low) {
    return {static_cast<uint8_t>(high >> 24), static_cast<uint8_t>(high >> 16), static_cast<uint8_t>(high >> 8),
            static_cast<uint8_t>(high),       static_cast<uint8_t>(low >> 24),  static_cast<uint8_t>(low >> 16),
            static_cast<uint8_t>(low >> 8),   static_cast<uint8_t>(low)};
}

Rgb pixel(const uint8_t* rgb, int x, int y) {
    // The decoded block is 4 x 4 RGB, row after row, so pixel (x, y) starts at byte (y * 4 + x) *
    // 3.
    const uint8_t* p = rgb + (y * 4 + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(ETC1Test, PkmHeaderChecksMagicFormatAndSizes) {
    struct Case {
        const char* magic;
        uint16_t format, encodedW, encodedH, w, h;
        bool valid;
    };
    // The accepted cases fit a size rounded up to a multiple of four: 61 and 1 round to 64 and 4,
    // while 60 and 65 do not match 64; a format other than 0 or a magic other than "PKM 10" fails.
    const Case cases[] = {
        {"PKM 10", 0, 64, 64, 61, 64, true},  {"PKM 10", 0, 64, 64, 60, 64, false},
        {"PKM 10", 0, 64, 64, 64, 65, false}, {"PKM 10", 1, 64, 64, 64, 64, false},
        {"PKM 20", 0, 64, 64, 64, 64, false}, {"PKM 10", 0, 4, 4, 1, 1, true},
    };
    for (const auto& c : cases) {
        uint8_t header[16];
        std::memcpy(header, c.magic, 6);
        // After the 6-byte magic come five 16-bit fields, each written high byte first.
        const uint16_t fields[] = {c.format, c.encodedW, c.encodedH, c.w, c.h};
        for (int i = 0; i < 5; ++i) {
            header[6 + i * 2] = fields[i] >> 8;
            header[7 + i * 2] = fields[i] & 0xFF;
        }
        EXPECT_EQ(ge::isValidPKMHeader(header), c.valid) << c.magic << " " << c.w << "x" << c.h;
        if (c.valid) {
            EXPECT_EQ(ge::getPKMWidth(header), c.w);
            EXPECT_EQ(ge::getPKMHeight(header), c.h);
        }
    }
}

TEST(ETC1Test, IndividualModeWithSideBySideHalves) {
    // Left half 0x88 table 0 {2, 8}; right half 0x44 table 7 {47, 183}; no flip.
    const uint32_t high =
        (8u << 28) | (4u << 24) | (8u << 20) | (4u << 16) | (8u << 12) | (4u << 8) | (0 << 5) | (7 << 2);
    // Pixel indices run down the columns: pixel (x, y) is bit x * 4 + y.
    uint32_t low = 0;
    low |= 1u << (16 + 0);                  // (0,0): -small
    low |= 1u << 8;                         // (2,0): +large
    low |= (1u << (16 + 15)) | (1u << 15);  // (3,3): -large
    low |= 1u << (16 + 4 + 1);              // (1,1): -small... and its lsb
    low |= 1u << (4 + 1);
    uint8_t rgb[48];
    ge::decodeETC1Block(block(high, low).data(), rgb);
    // The 4-bit base 8 expands to 0x88 = 136 and the left half uses table 0, so msb 1, lsb 0 gives
    // -2: 134.
    EXPECT_EQ(pixel(rgb, 0, 0), (Rgb{134, 134, 134}));
    // No index bits set means +small: 136 + 2 = 138.
    EXPECT_EQ(pixel(rgb, 1, 2), (Rgb{138, 138, 138}));
    EXPECT_EQ(pixel(rgb, 1, 1), (Rgb{128, 128, 128}));  // -large (8)
    // Column 2 lies in the right half, base 0x44 = 68, and lsb alone means +large: 68 + 183 = 251.
    EXPECT_EQ(pixel(rgb, 2, 0), (Rgb{251, 251, 251}));
    // Both bits set mean -large: 68 - 183 is below zero.
    EXPECT_EQ(pixel(rgb, 3, 3), (Rgb{0, 0, 0}));        // clamped
    EXPECT_EQ(pixel(rgb, 2, 3), (Rgb{115, 115, 115}));  // +small (47)
}

TEST(ETC1Test, DifferentialModeWithStackedHalves) {
    // Base red 16 (132), offset -4 -> 12 (99); green and blue 0 with offset +3 (0 -> 3: 24).
    const uint32_t high =
        (16u << 27) | (4u << 24) | (0u << 19) | (3u << 16) | (0u << 11) | (3u << 8) | (0 << 5) | (0 << 2) | 2 | 1;
    uint8_t rgb[48];
    ge::decodeETC1Block(block(high, 0).data(), rgb);
    // Bit 0 stacks the halves, so row 1 uses the first subblock; low is 0, so every pixel is
    // +small 2: (132 + 2, 0 + 2, 0 + 2).
    EXPECT_EQ(pixel(rgb, 3, 1), (Rgb{134, 2, 2}));
    // Row 2 uses the second subblock, with red 99 and green and blue 24, each plus 2.
    EXPECT_EQ(pixel(rgb, 0, 2), (Rgb{101, 26, 26}));
}

TEST(ETC1Test, ImageWritesOnlyPixelsInsideIt) {
    // 6 x 6 reads 2 x 2 blocks; each block is one flat grey of its own.
    std::vector<uint8_t> encoded;
    for (uint32_t k = 1; k <= 4; ++k) {
        // Block k carries the 4-bit base k in both halves of every channel, so it decodes as 0xkk
        // plus 2 throughout.
        auto b = block((k << 28) | (k << 24) | (k << 20) | (k << 16) | (k << 12) | (k << 8), 0);
        encoded.insert(encoded.end(), b.begin(), b.end());
    }
    auto* out = new uint8_t[6 * 6 * 3];  // exact size: the address checker sees any overrun
    ASSERT_EQ(ge::decodeETC1Image(encoded.data(), out, 6, 6, 3, 6 * 3), 0);
    // Blocks are read row by row: block 1 top left, 2 top right, 3 bottom left, 4 bottom right.
    EXPECT_EQ(out[0], 0x11 + 2);
    EXPECT_EQ(out[(0 * 6 + 5) * 3], 0x22 + 2);
    EXPECT_EQ(out[(5 * 6 + 0) * 3], 0x33 + 2);
    EXPECT_EQ(out[(5 * 6 + 5) * 3 + 2], 0x44 + 2);
    delete[] out;

    auto* packed = new uint8_t[6 * 6 * 2];
    // With 2 bytes per pixel the output is RGB565, stored low byte first.
    ASSERT_EQ(ge::decodeETC1Image(encoded.data(), packed, 6, 6, 2, 6 * 2), 0);
    const uint16_t grey = static_cast<uint16_t>(packed[0] | (packed[1] << 8));
    // 0x13 is 0x11 + 2, cut to 5 bits for red and blue and 6 bits for green.
    EXPECT_EQ(grey, ((0x13 >> 3) << 11) | ((0x13 >> 2) << 5) | (0x13 >> 3));
    delete[] packed;

    uint8_t unused[4];
    // The test expects -1 for 4 bytes per pixel, a size the decoder does not accept.
    EXPECT_EQ(ge::decodeETC1Image(encoded.data(), unused, 1, 1, 4, 4), -1);
}

}  // namespace
