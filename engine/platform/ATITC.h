#pragma once

#include <cstdint>

namespace ge {

// ATC blocks (RGB, explicit alpha, interpolated alpha) decoded on the CPU for GPUs
// without ATITC, with the block walk and alpha rules of the S3TC decoder.
enum class ATITCDecodeFlag { ATC_RGB = 1, ATC_EXPLICIT_ALPHA = 3, ATC_INTERPOLATED_ALPHA = 5 };

void decodeATITC(const uint8_t* encoded, uint8_t* rgba, int width, int height, ATITCDecodeFlag flag);
void decodeATITCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, ATITCDecodeFlag flag);

int atitcBlockSize(ATITCDecodeFlag flag);

}  // namespace ge
