/*
 * Decodes S3TC (DXT1, DXT3, DXT5) data by mapping the variant to a BlockAlpha kind and handing the
 * shared block decoders a palette builder. That builder turns each block's two 5:6:5 end points
 * into four RGBA entries.
 */
#include "platform/S3TC.h"

#include "platform/BlockTexture.h"

namespace ge {

namespace {

// Widens 5:6:5 to 8 bits a channel. Red and blue are shifted left by three. Green is shifted by
// two, with its top two bits copied into the low ones, so 0xFFFF gives 248, 255, 248.
void expand565(uint16_t v, uint8_t alpha, uint8_t out[4]) {
    uint8_t r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
    out[0] = static_cast<uint8_t>(r5 << 3);
    out[1] = static_cast<uint8_t>((g6 << 2) | (g6 >> 4));
    out[2] = static_cast<uint8_t>(b5 << 3);
    out[3] = alpha;
}

// Two 5:6:5 end points and two colours between them; DXT1 with e0 <= e1 has their
// midpoint and transparent black instead.
void s3tcPalette(uint16_t e0, uint16_t e1, bool hasAlphaHalf, uint8_t palette[4][4]) {
    // With hasAlphaHalf set, the end points and both in-between colours get alpha 0, and the
    // four-colour branch is taken whatever the order of e0 and e1.
    const uint8_t baseAlpha = hasAlphaHalf ? 0 : 255;
    expand565(e0, baseAlpha, palette[0]);
    expand565(e1, baseAlpha, palette[1]);
    if (hasAlphaHalf || e0 > e1) {
        for (int ch = 0; ch < 3; ++ch) {
            int c0 = palette[0][ch], c1 = palette[1][ch];
            // Times 21, shifted by 6, scales by 21/64, close to one third: c0 = 248 and c1 = 0
            // give 10416 >> 6 = 162 for palette[2].
            palette[2][ch] = static_cast<uint8_t>(((2 * c0 + c1) * 21) >> 6);
            palette[3][ch] = static_cast<uint8_t>(((c0 + 2 * c1) * 21) >> 6);
        }
        palette[2][3] = palette[3][3] = baseAlpha;
    } else {
        for (int ch = 0; ch < 3; ++ch) palette[2][ch] = static_cast<uint8_t>((palette[0][ch] + palette[1][ch]) >> 1);
        palette[2][3] = 255;
        for (int ch = 0; ch < 4; ++ch) palette[3][ch] = 0;
    }
}

// DXT1 and any other flag value decode with no alpha part in the block.
BlockAlpha alphaOf(S3TCDecodeFlag flag) {
    switch (flag) {
        case S3TCDecodeFlag::DXT3:
            return BlockAlpha::EXPLICIT;
        case S3TCDecodeFlag::DXT5:
            return BlockAlpha::INTERPOLATED;
        default:
            return BlockAlpha::NONE;
    }
}

}  // namespace

int s3tcBlockSize(S3TCDecodeFlag flag) {
    return blockBytes(alphaOf(flag));
}

void decodeS3TCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, S3TCDecodeFlag flag) {
    decodeColourBlock(block, rgba, strideInPixels, alphaOf(flag), s3tcPalette);
}

void decodeS3TC(const uint8_t* encoded, uint8_t* rgba, int width, int height, S3TCDecodeFlag flag) {
    decodeColourBlocks(encoded, rgba, width, height, alphaOf(flag), s3tcPalette);
}

}  // namespace ge
