#pragma once

#include <cstdint>

namespace ge {

// DXT1/DXT3/DXT5 blocks decoded on the CPU for GPUs without S3TC. Output pixels
// are R, G, B, A bytes; the caller sizes both buffers (whole 4x4 blocks only:
// width / 4 x height / 4 blocks are read, the rest of the output is untouched).
enum class S3TCDecodeFlag { DXT1 = 1, DXT3 = 3, DXT5 = 5 };

void decodeS3TC(const uint8_t* encoded, uint8_t* rgba, int width, int height, S3TCDecodeFlag flag);
// One block: 8 (DXT1) or 16 bytes in, 4x4 pixels written at rgba with a row
// stride of strideInPixels.
void decodeS3TCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, S3TCDecodeFlag flag);

// Bytes of one compressed block of the variant.
int s3tcBlockSize(S3TCDecodeFlag flag);

}  // namespace ge
