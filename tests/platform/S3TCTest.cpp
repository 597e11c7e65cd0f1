/*
 * Decodes single 4 x 4 blocks of DXT1, DXT3, DXT5 and ATC data and compares chosen pixels with
 * hand-computed RGBA values. colourBlock packs the colour half of a block, and the dxt5 lambda
 * puts an alpha half in front of it. BlockCase pairs a block with the decoder and flag variant
 * that should read it. The last two tests cover block placement: a level with no whole block row
 * is left untouched, and four blocks in an 8 x 8 level land left to right, then top to bottom.
 */
#include "platform/ATITC.h"
#include "platform/S3TC.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Pixel = std::array<uint8_t, 4>;

// Returns the RGBA of pixel i from a tightly packed buffer, ready to compare with an expected
// Pixel.
Pixel at(const std::vector<uint8_t>& rgba, int i) {
    return {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
}

// Colour data: two little-endian endpoints, then 2-bit indices (pixel 0 lowest).
std::vector<uint8_t> colourBlock(uint16_t e0, uint16_t e1, uint32_t indices) {
    return {static_cast<uint8_t>(e0),
            static_cast<uint8_t>(e0 >> 8),
            static_cast<uint8_t>(e1),
            static_cast<uint8_t>(e1 >> 8),
            static_cast<uint8_t>(indices),
            static_cast<uint8_t>(indices >> 8),
            static_cast<uint8_t>(indices >> 16),
            static_cast<uint8_t>(indices >> 24)};
}

// Pixels 0..3 take indices 0..3; the rest 0.
constexpr uint32_t kIndices0123 = 0 | (1 << 2) | (2 << 4) | (3 << 6);

struct BlockCase {
    const char* name;
    std::vector<uint8_t> block;
    // Passed as the raw value of S3TCDecodeFlag or ATITCDecodeFlag, depending on atc.
    int variant;  // 1, 3 or 5
    bool atc;
    // Only the listed pixels are checked; the others may hold anything.
    std::vector<std::pair<int, Pixel>> expected;  // pixel index -> RGBA
};

TEST(TextureBlockDecoderTest, DecodesBlocksAsTheFormatsDefine) {
    // Explicit alpha uses four bits per pixel, low nibble first, and a nibble n expands to n * 17,
    // so 0x8 gives 136.
    std::vector<uint8_t> dxt3Alpha = {0x8F, 0, 0, 0, 0, 0, 0, 0};  // pixel 0: 0xF, pixel 1: 0x8
    std::vector<uint8_t> dxt3 = dxt3Alpha;
    auto white = colourBlock(0xFFFF, 0x0000, 0);
    dxt3.insert(dxt3.end(), white.begin(), white.end());

    // DXT5 alpha: a0, a1, then 3-bit indices; pixels 0..7 take indices 0..7.
    auto dxt5 = [&](uint8_t a0, uint8_t a1) {
        uint64_t bits = 0;
        // Index i occupies bits 3i to 3i+2, so eight pixels take 48 bits and six bytes are
        // written.
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(i) << (3 * i);
        std::vector<uint8_t> b = {a0, a1};
        for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        b.insert(b.end(), white.begin(), white.end());
        return b;
    };

    // DXT5 worked values: with a0 = 0 < a1 = 255, index 2 is 255 / 5 = 51 and index 5 is 4 * 255 /
    // 5 = 204, while indices 6 and 7 are fixed at 0 and 255; with a0 = 255 > a1 = 0, index 2 is 6
    // * 255 / 7 = 218 and index 7 is 255 / 7 = 36. In the equal-endpoint DXT1 case, index 2 is
    // their average and index 3 is transparent black.
    const std::vector<BlockCase> cases = {
        {"dxt1 four colours",
         colourBlock(0xFFFF, 0x0000, kIndices0123),
         1,
         false,
         {{0, {248, 255, 248, 255}}, {1, {0, 0, 0, 255}}, {2, {162, 167, 162, 255}}, {3, {81, 83, 81, 255}}}},
        {"dxt1 equal endpoints: three colours, index 3 transparent",
         colourBlock(0xF800, 0xF800, kIndices0123),
         1,
         false,
         {{2, {248, 0, 0, 255}}, {3, {0, 0, 0, 0}}}},
        {"dxt3 explicit alpha",
         dxt3,
         3,
         false,
         {{0, {248, 255, 248, 255}}, {1, {248, 255, 248, 136}}, {2, {248, 255, 248, 0}}}},
        {"dxt5 equal alphas use the seven-step table",
         dxt5(128, 128),
         5,
         false,
         {{0, {248, 255, 248, 128}}, {6, {248, 255, 248, 128}}, {7, {248, 255, 248, 128}}}},
        {"dxt5 rising alphas end in 0 and 255",
         dxt5(0, 255),
         5,
         false,
         {{2, {248, 255, 248, 51}}, {5, {248, 255, 248, 204}}, {6, {248, 255, 248, 0}}, {7, {248, 255, 248, 255}}}},
        {"dxt5 falling alphas", dxt5(255, 0), 5, false, {{2, {248, 255, 248, 218}}, {7, {248, 255, 248, 36}}}},
        {"atc rgb, mode clear",
         colourBlock(0x001F, 0x0000, kIndices0123),
         1,
         true,
         {{0, {248, 4, 0, 255}}, {1, {162, 2, 0, 255}}, {3, {0, 0, 0, 255}}}},
        {"atc rgb, mode set: index 0 transparent black",
         colourBlock(0x8000 | 0x001F, 0x0000, kIndices0123),
         1,
         true,
         {{0, {0, 0, 0, 0}}, {2, {248, 4, 0, 255}}, {3, {0, 0, 0, 255}}}},
        {"atc interpolated alpha", dxt5(0, 255), 5, true, {{7, {0, 0, 0, 255}}, {6, {0, 0, 0, 0}}}},
    };
    for (const auto& c : cases) {
        // Filled with 0xEE so that pixels the decoder skips stand out.
        std::vector<uint8_t> out(4 * 4 * 4, 0xEE);
        if (c.atc) {
            ge::decodeATITC(c.block.data(), out.data(), 4, 4, static_cast<ge::ATITCDecodeFlag>(c.variant));
        } else {
            ge::decodeS3TC(c.block.data(), out.data(), 4, 4, static_cast<ge::S3TCDecodeFlag>(c.variant));
        }
        for (const auto& [index, pixel] : c.expected) EXPECT_EQ(at(out, index), pixel) << c.name << " pixel " << index;
    }
}

TEST(TextureBlockDecoderTest, LevelsWithoutWholeBlocksDecodeNothing) {
    auto block = colourBlock(0xFFFF, 0xFFFF, 0);
    std::vector<uint8_t> out(8 * 2 * 4, 0);
    // A height of 2 holds no complete four-row block, so nothing is decoded and the buffer stays
    // all zero.
    ge::decodeS3TC(block.data(), out.data(), 8, 2, ge::S3TCDecodeFlag::DXT1);
    EXPECT_EQ(out, std::vector<uint8_t>(8 * 2 * 4, 0));
}

TEST(TextureBlockDecoderTest, BlocksLandLeftToRightTopToBottom) {
    // 8 x 8 of DXT1: block k is a solid colour whose red endpoint is k.
    std::vector<uint8_t> encoded;
    for (int k = 0; k < 4; ++k) {
        // (k + 1) << 11 puts k + 1 in the top five bits, which decode to (k + 1) << 3 in red, so
        // block 0 reads 8.
        auto b = colourBlock(static_cast<uint16_t>((k + 1) << 11), 0, 0);
        encoded.insert(encoded.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> out(8 * 8 * 4);
    ge::decodeS3TC(encoded.data(), out.data(), 8, 8, ge::S3TCDecodeFlag::DXT1);
    // Blocks 0 to 3 appear top-left, top-right, bottom-left and bottom-right, checked at the four
    // corner pixels.
    EXPECT_EQ(out[(0 * 8 + 0) * 4], 1 << 3);
    EXPECT_EQ(out[(0 * 8 + 7) * 4], 2 << 3);
    EXPECT_EQ(out[(7 * 8 + 0) * 4], 3 << 3);
    EXPECT_EQ(out[(7 * 8 + 7) * 4], 4 << 3);
}

}  // namespace
