/*
 * Checks float-to-byte color conversion, the named constants of Color3B, Color4B and Color4F
 * against each other, and the BlendFunc constants as raw integer pairs. As the cases show,
 * conversion multiplies each channel by 255 and truncates toward zero.
 */
#include "foundation/BlendFunc.h"
#include "foundation/Color.h"

#include <gtest/gtest.h>

namespace {

TEST(Color, FloatToByteTruncates) {
    struct Case {
        ge::Color4F in;
        ge::Color4B out;
    };
    // Worked products: 0.5 times 255 is 127.5 and becomes 127, 0.25 gives 63.75 and becomes 63,
    // and 0.999 gives 254.745 and becomes 254. Out of range, 2 gives 510, whose low byte is 254,
    // and -1 gives -255, whose low byte is 1.
    const Case cases[] = {
        {ge::Color4F(1, 0.5f, 0.25f, 0), ge::Color4B(255, 127, 63, 0)},
        {ge::Color4F(0.999f, 0, 0, 1), ge::Color4B(254, 0, 0, 255)},
        {ge::Color4F::ORANGE, ge::Color4B::ORANGE},
        {ge::Color4F::GRAY, ge::Color4B(165, 165, 165, 255)},  // 0.65 * 255 = 165.75
        // Not clamped: the low eight bits of the truncated product are kept.
        {ge::Color4F(2, -1, 0, 1), ge::Color4B(254, 1, 0, 255)},
    };
    for (const auto& c : cases) {
        ge::Color4B b(c.in);
        // Channels are streamed as ints so that a failure prints numbers instead of raw
        // characters.
        EXPECT_EQ(b, c.out) << int(b.r) << " " << int(b.g) << " " << int(b.b) << " " << int(b.a);
    }
    // Narrowing to Color3B drops alpha and keeps the three color bytes.
    EXPECT_EQ(ge::Color3B(ge::Color4B(10, 20, 30, 40)), ge::Color3B(10, 20, 30));
}

TEST(Color, NamedConstantsAgreeAcrossTypes) {
    const ge::Color3B b3[] = {ge::Color3B::WHITE, ge::Color3B::YELLOW, ge::Color3B::GREEN,
                              ge::Color3B::BLUE,  ge::Color3B::RED,    ge::Color3B::MAGENTA,
                              ge::Color3B::BLACK, ge::Color3B::ORANGE, ge::Color3B::GRAY};
    const ge::Color4B b4[] = {ge::Color4B::WHITE, ge::Color4B::YELLOW, ge::Color4B::GREEN,
                              ge::Color4B::BLUE,  ge::Color4B::RED,    ge::Color4B::MAGENTA,
                              ge::Color4B::BLACK, ge::Color4B::ORANGE, ge::Color4B::GRAY};
    const ge::Color4F f4[] = {ge::Color4F::WHITE, ge::Color4F::YELLOW, ge::Color4F::GREEN,
                              ge::Color4F::BLUE,  ge::Color4F::RED,    ge::Color4F::MAGENTA,
                              ge::Color4F::BLACK, ge::Color4F::ORANGE, ge::Color4F::GRAY};
    // The three arrays list the same nine colors in the same order, so index i names one color in
    // every type.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ge::Color3B(b4[i]), b3[i]) << i;
        EXPECT_EQ(b4[i].a, 255) << i;
        EXPECT_EQ(f4[i].a, 1.0f) << i;
        // Index 8 is GRAY, which is left out of the float-to-byte comparison.
        if (i < 8) {
            EXPECT_EQ(ge::Color4B(f4[i]), b4[i]) << i;  // GRAY truncates to 165
        }
    }
    // ORANGE's green channel, 0.5 as a float, truncates to 127 as a byte.
    EXPECT_EQ(ge::Color4F::ORANGE.g, 0.5f);
    EXPECT_EQ(ge::Color4B::ORANGE.g, 127);
    EXPECT_EQ(ge::Color4F::GRAY.r, 0.65f);
}

TEST(BlendFunc, Constants) {
    EXPECT_EQ(ge::BlendFunc::DISABLE, (ge::BlendFunc{1, 0}));
    EXPECT_EQ(ge::BlendFunc::ALPHA_PREMULTIPLIED, (ge::BlendFunc{1, 0x0303}));
    EXPECT_EQ(ge::BlendFunc::ALPHA_NON_PREMULTIPLIED, (ge::BlendFunc{0x0302, 0x0303}));
    EXPECT_EQ(ge::BlendFunc::ADDITIVE, (ge::BlendFunc{0x0302, 1}));
}

}  // namespace
