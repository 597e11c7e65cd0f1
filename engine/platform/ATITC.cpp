#include "platform/ATITC.h"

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

}  // namespace

int atitcBlockSize(ATITCDecodeFlag flag) {
    return flag == ATITCDecodeFlag::ATC_RGB ? 8 : 16;
}

void decodeATITCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, ATITCDecodeFlag flag) {
    const uint8_t* colourData = flag == ATITCDecodeFlag::ATC_RGB ? block : block + 8;
    uint32_t e0 = le16(colourData), e1 = le16(colourData + 2);
    uint32_t indices = le32(colourData + 4);
    uint32_t baseAlpha = flag == ATITCDecodeFlag::ATC_RGB ? 255u : 0u;

    // Packed words: byte 0 from the lowest five bits, byte 2 from the highest
    // five colour bits, byte 1 the middle bits widened to eight.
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

    uint8_t alphas[16] = {};
    if (flag == ATITCDecodeFlag::ATC_EXPLICIT_ALPHA) {
        uint64_t bits = le64(block);
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(((bits >> (4 * i)) & 0xF) * 17);
    } else if (flag == ATITCDecodeFlag::ATC_INTERPOLATED_ALPHA) {
        int a0 = block[0], a1 = block[1];
        int table[8] = {a0, a1};
        if (a0 >= a1) {
            for (int i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
            for (int i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
            table[6] = 0;
            table[7] = 255;
        }
        uint64_t bits = le64(block) >> 16;
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(table[(bits >> (3 * i)) & 7]);
    }

    for (int i = 0; i < 16; ++i) {
        uint32_t word = colours[(indices >> (2 * i)) & 3];
        uint8_t* out = rgba + ((i / 4) * strideInPixels + (i % 4)) * 4;
        out[0] = word & 0xFF;
        out[1] = (word >> 8) & 0xFF;
        out[2] = (word >> 16) & 0xFF;
        out[3] = static_cast<uint8_t>((word >> 24) + alphas[i]);
    }
}

void decodeATITC(const uint8_t* encoded, uint8_t* rgba, int width, int height, ATITCDecodeFlag flag) {
    if (width <= 0 || height <= 0) return;
    const int blockSize = atitcBlockSize(flag);
    const int blocksAcross = width / 4, blocksDown = height / 4;
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            decodeATITCBlock(encoded, rgba + (static_cast<size_t>(by) * 4 * width + bx * 4) * 4, width, flag);
            encoded += blockSize;
        }
    }
}

}  // namespace ge
