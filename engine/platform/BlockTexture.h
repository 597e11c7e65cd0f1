#pragma once

#include <cstdint>

namespace ge {

// The block walk shared by the 4x4-block texture formats (S3TC and ATC), decoded on
// the CPU for GPUs without them. A block is an optional 8-byte alpha half, then an
// 8-byte colour half: two 16-bit end points and sixteen 2-bit indices into a palette
// of four colours. The formats differ only in how the palette comes from the end
// points. Output pixels are R, G, B, A bytes.
enum class BlockAlpha {
    // No alpha half: 8-byte blocks, alpha from the palette alone.
    NONE,
    // Sixteen 4-bit alphas.
    EXPLICIT,
    // Two end alphas and sixteen 3-bit indices into eight alphas made from them.
    INTERPOLATED,
};

// Fills the four RGBA palette entries from the colour half's end points. With an
// alpha half the entries' alpha is added to the alpha half's.
using BlockPaletteRule = void (*)(uint16_t e0, uint16_t e1, bool hasAlphaHalf, uint8_t palette[4][4]);

// Bytes of one block.
int blockBytes(BlockAlpha alpha);
// One block: 4x4 pixels written at rgba with a row stride of strideInPixels.
void decodeColourBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, BlockAlpha alpha,
                       BlockPaletteRule rule);
// Whole blocks only: width / 4 x height / 4 blocks are read, the rest of the output
// is untouched. The caller sizes both buffers.
void decodeColourBlocks(const uint8_t* encoded, uint8_t* rgba, int width, int height, BlockAlpha alpha,
                        BlockPaletteRule rule);

}  // namespace ge
