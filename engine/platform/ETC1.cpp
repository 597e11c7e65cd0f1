/*
 * Decodes ETC1-compressed images and checks their PKM headers. decodeETC1Image walks the 8-byte
 * blocks row by row. For each block, decodeETC1Block reads the big-endian first word to get two
 * base colours (individual 4-bit or differential 5-bit mode), two modifier tables and the flip
 * bit. decodeETC1Subblock then applies a per-pixel modifier to each half, writing into a 4x4 RGB
 * scratch block. The image walk copies only the pixels inside the image, either as RGB or packed
 * as RGB565.
 */
#include "platform/ETC1.h"

#include <algorithm>
#include <cstring>

namespace ge {

namespace {

const int kModifierTables[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint16_t be16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint8_t clamp255(int v) {
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

// Bit replication to 8 bits: 0xA becomes 0xAA, and extend5 turns 0x1F into 0xFF and 0x10 into
// 0x84.
int extend4(int v) {
    return (v << 4) | v;
}
int extend5(int v) {
    return (v << 3) | (v >> 2);
}
// A 3-bit two's-complement offset.
int signed3(int v) {
    // For example, 5 gives -3 and 3 stays 3.
    return v >= 4 ? v - 8 : v;
}

}  // namespace

bool isValidPKMHeader(const uint8_t* header) {
    // After the magic come a 16-bit format that must be 0, then the padded width and height, then
    // the real width and height. A padded size below the real one, or padded by 4 or more, rejects
    // the header.
    if (std::memcmp(header, "PKM 10", 6) != 0) return false;
    if (be16(header + 6) != 0) return false;
    unsigned encodedWidth = be16(header + 8), encodedHeight = be16(header + 10);
    unsigned width = be16(header + 12), height = be16(header + 14);
    return encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height && encodedHeight - height < 4;
}

uint16_t getPKMWidth(const uint8_t* header) {
    return be16(header + 12);
}
uint16_t getPKMHeight(const uint8_t* header) {
    return be16(header + 14);
}

void decodeETC1Subblock(uint8_t* rgb, int r, int g, int b, int table, uint32_t indices, bool flip, bool second) {
    const int* modifiers = kModifierTables[table];
    for (int i = 0; i < 8; ++i) {
        // Each half covers two columns (no flip) or two rows (flip).
        int x, y;
        if (flip) {
            x = i % 4;
            y = i / 4 + (second ? 2 : 0);
        } else {
            x = i / 4 + (second ? 2 : 0);
            y = i % 4;
        }
        // Index bits are numbered column by column, so pixel (x=1, y=2) is bit 6. Its low bit sits
        // there in the low 16 bits, and its high bit sits 16 places above.
        int pixel = x * 4 + y;  // pixel indices run down the columns
        int msb = (indices >> (pixel + 16)) & 1, lsb = (indices >> pixel) & 1;
        // The low bit picks the small or the large modifier of the table, and the high bit negates
        // it.
        int modifier = modifiers[lsb];
        if (msb) modifier = -modifier;
        // The scratch output is row-major: rows of 4 pixels, 3 bytes each.
        uint8_t* out = rgb + (y * 4 + x) * 3;
        out[0] = clamp255(r + modifier);
        out[1] = clamp255(g + modifier);
        out[2] = clamp255(b + modifier);
    }
}

// The block layout of the OES_compressed_ETC1_RGB8_texture extension.
void decodeETC1Block(const uint8_t* block, uint8_t* rgb) {
    uint32_t high = (static_cast<uint32_t>(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
    uint32_t low = (static_cast<uint32_t>(block[4]) << 24) | (block[5] << 16) | (block[6] << 8) | block[7];
    // In the first word, bit 1 selects differential mode and bit 0 selects flip; the table indices
    // of the first and second half sit at bits 7-5 and 4-2.
    bool differential = (high >> 1) & 1;
    bool flip = high & 1;
    int table1 = (high >> 5) & 7, table2 = (high >> 2) & 7;
    int r1, g1, b1, r2, g2, b2;
    if (differential) {
        int rb = (high >> 27) & 0x1F, gb = (high >> 19) & 0x1F, bb = (high >> 11) & 0x1F;
        // The second colour is the base plus a signed 3-bit delta. The & 0x1F below keeps it at 5
        // bits, so a sum of 33 becomes 1.
        int rd = rb + signed3((high >> 24) & 7), gd = gb + signed3((high >> 16) & 7),
            bd = bb + signed3((high >> 8) & 7);
        r1 = extend5(rb);
        g1 = extend5(gb);
        b1 = extend5(bb);
        r2 = extend5(rd & 0x1F);
        g2 = extend5(gd & 0x1F);
        b2 = extend5(bd & 0x1F);
    } else {
        // Individual mode: each channel's two 4-bit values sit side by side, with the first half's
        // value in the upper nibble.
        r1 = extend4((high >> 28) & 0xF);
        r2 = extend4((high >> 24) & 0xF);
        g1 = extend4((high >> 20) & 0xF);
        g2 = extend4((high >> 16) & 0xF);
        b1 = extend4((high >> 12) & 0xF);
        b2 = extend4((high >> 8) & 0xF);
    }
    decodeETC1Subblock(rgb, r1, g1, b1, table1, low, flip, false);
    decodeETC1Subblock(rgb, r2, g2, b2, table2, low, flip, true);
}

uint64_t etc1EncodedSize(unsigned width, unsigned height) {
    // Partial blocks count as whole ones: 5 x 5 pixels need 2 x 2 blocks, which is 32 bytes.
    return static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4) * 8;
}

int decodeETC1Image(const uint8_t* encoded, uint8_t* out, unsigned width, unsigned height, int pixelSize,
                    unsigned strideBytes) {
    if (pixelSize != 2 && pixelSize != 3) return -1;
    // Sizes are rounded up to whole blocks; a width of 6 walks x = 0 and 4, which is two blocks.
    const unsigned encodedWidth = (width + 3) & ~3u, encodedHeight = (height + 3) & ~3u;
    uint8_t block[4 * 4 * 3];
    for (unsigned y = 0; y < encodedHeight; y += 4) {
        // rows and columns clip the last block row and column to the image, so only the part of
        // the scratch block inside the image is copied.
        unsigned rows = std::min(4u, height - y);
        for (unsigned x = 0; x < encodedWidth; x += 4) {
            unsigned columns = std::min(4u, width - x);
            decodeETC1Block(encoded, block);
            encoded += 8;
            for (unsigned cy = 0; cy < rows; ++cy) {
                const uint8_t* src = block + cy * 12;
                uint8_t* dst = out + static_cast<size_t>(y + cy) * strideBytes + static_cast<size_t>(x) * pixelSize;
                if (pixelSize == 3) {
                    std::memcpy(dst, src, columns * 3);
                } else {
                    for (unsigned cx = 0; cx < columns; ++cx) {
                        const uint8_t* p = src + cx * 3;
                        // RGB565 keeps the top 5, 6 and 5 bits of R, G and B; the 16-bit value is
                        // stored low byte first.
                        uint16_t v = static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
                        dst[cx * 2] = v & 0xFF;
                        dst[cx * 2 + 1] = v >> 8;
                    }
                }
            }
        }
    }
    return 0;
}

}  // namespace ge
