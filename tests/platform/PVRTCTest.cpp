/*
 * Checks the PVRTC helpers: twiddlePVRTC's word addressing, pvrtcEncodedSize's byte counts and
 * decompressPVRTC's RGBA output. The decode tests build streams in which every 8-byte word is the
 * same, so each pixel should come out identical whichever words it draws from, and only a sample
 * of pixels is checked. Encoded sizes are divided by 8 to count words. The 1 x 1 case shows that a
 * level still reads at least a 2 x 2 grid of words.
 */
#include "platform/PVRTC.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Per the cases, y takes bit 0 and x bit 1 of each pair while both sides still have bits; the
// larger side's leftover bits then go on top. Example: 2 down x 8 across at (1,3): y gives 1, x's
// low bit gives 2, and x's remaining 1 shifted up by two gives 4, for 7.
TEST(PVRTCTest, WordAddressesInterleaveBelowTheSmallerSide) {
    struct Case {
        uint32_t down, across, y, x, expected;
    };
    const Case cases[] = {
        {4, 4, 0, 0, 0},
        {4, 4, 1, 0, 1},
        {4, 4, 0, 1, 2},
        {4, 4, 1, 1, 3},
        {4, 4, 2, 0, 4},
        {4, 4, 3, 3, 15},
        // 2 down x 8 across: one interleaved bit, the rest of x above it.
        {2, 8, 0, 3, 6},
        {2, 8, 1, 3, 7},
        {2, 8, 1, 7, 15},
        // 8 down x 2 across: the rest of y above.
        {8, 2, 3, 0, 5},
        {8, 2, 7, 1, 15},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ge::twiddlePVRTC(c.down, c.across, c.y, c.x), c.expected)
            << c.down << "x" << c.across << " (" << c.y << "," << c.x << ")";
}

// Every word the same: colour A opaque white and colour B opaque black.
std::vector<uint8_t> uniformWords(size_t count, uint32_t modulation, bool mode) {
    // Bit 0 carries the mode flag, so one colour word serves both the plain and the punch-through
    // cases.
    const uint32_t colour = 0x7FFEu | (0x8000u << 16) | 0x8000u | (mode ? 1u : 0u);  // A = white, B = black
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count; ++i) {
        // Each word is stored little-endian, four modulation bytes followed by four colour bytes.
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(modulation >> (8 * b)));
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(colour >> (8 * b)));
    }
    return out;
}

TEST(PVRTCTest, UniformWordsDecodeToTheirModulatedColour) {
    struct Case {
        const char* name;
        bool twoBit;
        uint32_t modulation;
        bool mode;
        uint8_t grey;  // expected R = G = B
        uint8_t alpha;
    };
    // Value 1 lies 3/8 of the way from A to B: 255 - 255 * 3 / 8 = 159.4, which truncates to 159.
    const Case cases[] = {
        {"4 bpp weight 0: colour A", false, 0x00000000, false, 255, 255},
        {"4 bpp weight 8: colour B", false, 0xFFFFFFFF, false, 0, 255},
        {"4 bpp value 1: 3/8 towards B", false, 0x55555555, false, 159, 255},
        {"4 bpp punch-through", false, 0xAAAAAAAA, true, 127, 0},
        {"2 bpp all bits set: colour B", true, 0xFFFFFFFF, false, 0, 255},
        {"2 bpp no bits: colour A", true, 0x00000000, false, 255, 255},
    };
    for (const auto& c : cases) {
        const int width = 16, height = 16;
        auto encoded = uniformWords(ge::pvrtcEncodedSize(width, height, c.twoBit) / 8, c.modulation, c.mode);
        // Prefilled with 0x11 so that a pixel the decoder never writes cannot pass as 0 or 255.
        std::vector<uint8_t> out(width * height * 4, 0x11);
        ge::decompressPVRTC(encoded.data(), width, height, out.data(), c.twoBit);
        // A step of 37 samples pixels 0, 37, ..., 222 across different rows and columns; green is
        // not checked.
        for (int i = 0; i < width * height; i += 37) {
            EXPECT_EQ(out[i * 4], c.grey) << c.name << " pixel " << i;
            EXPECT_EQ(out[i * 4 + 2], c.grey) << c.name << " pixel " << i;
            EXPECT_EQ(out[i * 4 + 3], c.alpha) << c.name << " pixel " << i;
        }
    }
}

TEST(PVRTCTest, SmallLevelsReadTheMinimumGrid) {
    // A 1 x 1 level still reads 2 x 2 words and writes one pixel.
    EXPECT_EQ(ge::pvrtcEncodedSize(1, 1, false), 32u);
    // At 2 bpp one word covers 8 x 4 pixels, yet the size is still four words of 8 bytes.
    EXPECT_EQ(ge::pvrtcEncodedSize(8, 4, true), 32u);
    auto encoded = uniformWords(4, 0, false);
    // Exactly one pixel's worth of heap, so a write past it shows up under an address checker.
    auto* out = new uint8_t[4];
    ge::decompressPVRTC(encoded.data(), 1, 1, out, false);
    EXPECT_EQ(out[3], 255);
    delete[] out;
}

}  // namespace
