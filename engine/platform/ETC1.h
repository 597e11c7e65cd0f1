#pragma once

#include <cstdint>

namespace ge {

constexpr int kPKMHeaderSize = 16;

// ETC1 in a PKM container ("PKM 10", format 0, big-endian sizes).
bool isValidPKMHeader(const uint8_t* header);
uint16_t getPKMWidth(const uint8_t* header);
uint16_t getPKMHeight(const uint8_t* header);

// Decodes one 8-byte block into 4x4 R, G, B pixels (48 bytes, rows of 12 bytes).
void decodeETC1Block(const uint8_t* block, uint8_t* rgb);
// One half of a block: the base colour, the modifier table and the block's 32
// index bits; writes the pixels of the half selected by flip and second.
void decodeETC1Subblock(uint8_t* rgb, int r, int g, int b, int table, uint32_t indices, bool flip, bool second);

// Decodes ceil(width / 4) x ceil(height / 4) blocks (rows of blocks top to bottom)
// into pixels of 3 bytes (R, G, B) or 2 bytes (RGB565); rows are strideBytes
// apart. The input must hold all those blocks. 0 on success, -1 for another
// pixel size.
int decodeETC1Image(const uint8_t* encoded, uint8_t* out, unsigned width, unsigned height, int pixelSize,
                    unsigned strideBytes);
// Bytes of ETC1 data the image needs.
uint64_t etc1EncodedSize(unsigned width, unsigned height);

}  // namespace ge
