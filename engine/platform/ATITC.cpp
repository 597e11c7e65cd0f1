#include "platform/ATITC.h"

#include "platform/BlockTexture.h"

namespace ge {

namespace {

// ATC's end points and palette, worked in packed words (byte 0 red ... byte 3 alpha):
// with e0's top bit clear, two colours between the end points; with it set,
// transparent black, a colour below e0, then e0 and e1.
void atcPalette(uint16_t e0Bits, uint16_t e1Bits, bool hasAlphaHalf, uint8_t palette[4][4]) {
    const uint32_t e0 = e0Bits, e1 = e1Bits;
    const uint32_t baseAlpha = hasAlphaHalf ? 0u : 255u;

    // Byte 0 from the lowest five bits, byte 2 from the highest five colour bits,
    // byte 1 the middle bits widened to eight.
    uint32_t p0 =
        ((e0 & 0x1F) << 3) | (((((e0 >> 4) & 0x3F) << 2) | ((e0 >> 8) & 0x3)) << 8) | (((e0 >> 10) & 0x1F) << 19);
    uint32_t p1 =
        ((e1 & 0x1F) << 3) | (((((e1 >> 5) & 0x3F) << 2) | ((e1 >> 9) & 0x3)) << 8) | (((e1 >> 11) & 0x1F) << 19);

    uint32_t colours[4];
    if (!(e0 & 0x8000)) {
        colours[0] = p0;
        colours[3] = p1;
        colours[1] = colours[2] = 0;
        for (int ch = 0; ch < 3; ++ch) {
            uint32_t c0 = (p0 >> (8 * ch)) & 0xFF, c1 = (p1 >> (8 * ch)) & 0xFF;
            colours[1] |= (((2 * c0 + c1) * 21) >> 6) << (8 * ch);
            colours[2] |= (((c0 + 2 * c1) * 21) >> 6) << (8 * ch);
        }
    } else {
        uint32_t d = (((p0 & 0xFF00FF) - ((p1 & 0xFF00FF) >> 2)) & 0xFF00FE) |
                     (((((p0 >> 8) & 0xFF) << 8) - (((p1 >> 8) & 0xFF) << 6)) & 0xFF00);
        colours[0] = 0;
        colours[1] = d;
        colours[2] = p0;
        colours[3] = p1;
    }
    for (int i = 1; i < 4; ++i) colours[i] |= baseAlpha << 24;
    if (e0 & 0x8000)
        colours[0] = 0;
    else
        colours[0] |= baseAlpha << 24;

    for (int i = 0; i < 4; ++i) {
        for (int ch = 0; ch < 4; ++ch) palette[i][ch] = static_cast<uint8_t>((colours[i] >> (8 * ch)) & 0xFF);
    }
}

BlockAlpha alphaOf(ATITCDecodeFlag flag) {
    switch (flag) {
        case ATITCDecodeFlag::ATC_EXPLICIT_ALPHA:
            return BlockAlpha::EXPLICIT;
        case ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA:
            return BlockAlpha::INTERPOLATED;
        default:
            return BlockAlpha::NONE;
    }
}

}  // namespace

int atitcBlockSize(ATITCDecodeFlag flag) {
    return blockBytes(alphaOf(flag));
}

void decodeATITCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, ATITCDecodeFlag flag) {
    decodeColourBlock(block, rgba, strideInPixels, alphaOf(flag), atcPalette);
}

void decodeATITC(const uint8_t* encoded, uint8_t* rgba, int width, int height, ATITCDecodeFlag flag) {
    decodeColourBlocks(encoded, rgba, width, height, alphaOf(flag), atcPalette);
}

}  // namespace ge
