/*
 * Decodes 4x4 texture blocks into RGBA bytes. decodeColourBlocks walks the encoded stream one
 * block after another, left to right and then down, and hands each block to decodeColourBlock with
 * a pointer to that block's top-left output pixel. decodeColourBlock builds the four-entry palette
 * through the caller's BlockPaletteRule, expands the alpha half with decodeAlphaHalf, and combines
 * the two for each pixel. All multi-byte fields are read with little-endian helpers, so the result
 * does not depend on the host's byte order.
 */
#include "platform/BlockTexture.h"

#include <cstddef>

namespace ge {

namespace {

uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t le64(const uint8_t* p) {
    return le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
}

void decodeAlphaHalf(const uint8_t* block, BlockAlpha alpha, uint8_t alphas[16]) {
    if (alpha == BlockAlpha::EXPLICIT) {
        uint64_t bits = le64(block);
        // Each 4-bit alpha is scaled to 0..255 by multiplying by 17: 0xF gives 255 and 0x8 gives
        // 136.
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(((bits >> (4 * i)) & 0xF) * 17);
    } else if (alpha == BlockAlpha::INTERPOLATED) {
        int a0 = block[0], a1 = block[1];
        int table[8] = {a0, a1};
        // When a0 >= a1, the six inner values form an even ramp; for example a0=255 and a1=0 give
        // table[2] = 6*255/7 = 218. Otherwise there are four inner steps, and the last two slots
        // are fixed at 0 and 255.
        if (a0 >= a1) {
            for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            table[6] = 0;
            table[7] = 255;
        }
        // The 48 index bits follow the two end alphas in the same 64-bit word, so shifting out 16
        // bits puts pixel 0's 3-bit index at bit 0.
        uint64_t bits = le64(block) >> 16;
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(table[(bits >> (3 * i)) & 7]);
    }
}

}  // namespace

int blockBytes(BlockAlpha alpha) {
    return alpha == BlockAlpha::NONE ? 8 : 16;
}

void decodeColourBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, BlockAlpha alpha,
                       BlockPaletteRule rule) {
    const bool hasAlphaHalf = alpha != BlockAlpha::NONE;
    const uint8_t* colourHalf = hasAlphaHalf ? block + 8 : block;
    uint8_t palette[4][4];
    rule(le16(colourHalf), le16(colourHalf + 2), hasAlphaHalf, palette);
    const uint32_t indices = le32(colourHalf + 4);

    // The array is zeroed because decodeAlphaHalf leaves it untouched for BlockAlpha::NONE, so the
    // output alpha is then the palette's alone.
    uint8_t alphas[16] = {};
    decodeAlphaHalf(block, alpha, alphas);

    for (int i = 0; i < 16; ++i) {
        const uint8_t* colour = palette[(indices >> (2 * i)) & 3];
        // Pixel i is at row i/4 and column i%4, with 4 bytes per pixel; pixel 6 with a stride of
        // 64 lands at (1*64+2)*4 = 264 bytes.
        uint8_t* out = rgba + ((i / 4) * strideInPixels + (i % 4)) * 4;
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = static_cast<uint8_t>(colour[3] + alphas[i]);
    }
}

void decodeColourBlocks(const uint8_t* encoded, uint8_t* rgba, int width, int height, BlockAlpha alpha,
                        BlockPaletteRule rule) {
    if (width <= 0 || height <= 0) return;
    const int size = blockBytes(alpha);
    const int blocksAcross = width / 4, blocksDown = height / 4;
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            // The offset of block (bx, by) is 4 rows of width pixels for each block row, plus 4
            // pixels for each block column, times 4 bytes per pixel.
            decodeColourBlock(encoded, rgba + (static_cast<size_t>(by) * 4 * width + bx * 4) * 4, width, alpha, rule);
            encoded += size;
        }
    }
}

}  // namespace ge
