#pragma once

#include <cstdint>

namespace ge {

// PVRTC (2 or 4 bits per pixel) decoded on the CPU into R, G, B, A bytes. Width
// and height must be powers of two. The input holds max(width / blockWidth, 2) x
// max(height / 4, 2) 64-bit words (pvrtcEncodedSize); the output width x height x 4 bytes.
void decompressPVRTC(const uint8_t* encoded, int width, int height, uint8_t* rgba, bool twoBitMode);

// Word index of grid position (x, y) in a grid of `across` x `down` words.
uint32_t twiddlePVRTC(uint32_t down, uint32_t across, uint32_t y, uint32_t x);

// Bytes of PVRTC data one level needs.
uint64_t pvrtcEncodedSize(int width, int height, bool twoBitMode);

}  // namespace ge
