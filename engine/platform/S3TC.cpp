#include "platform/S3TC.h"

#include <cstring>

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

struct Rgba {
    uint8_t c[4];
};

Rgba expand565(uint16_t v, uint8_t alpha) {
    uint8_t r5 = (v >> 11) & 0x1F, g6 = (v >> 5) & 0x3F, b5 = v & 0x1F;
    return {{static_cast<uint8_t>(r5 << 3), static_cast<uint8_t>((g6 << 2) | (g6 >> 4)), static_cast<uint8_t>(b5 << 3),
             alpha}};
}

}  // namespace

int s3tcBlockSize(S3TCDecodeFlag flag) {
    return flag == S3TCDecodeFlag::DXT1 ? 8 : 16;
}

void decodeS3TCBlock(const uint8_t* block, uint8_t* rgba, int strideInPixels, S3TCDecodeFlag flag) {
    const uint8_t* colourData = flag == S3TCDecodeFlag::DXT1 ? block : block + 8;
    uint16_t e0 = le16(colourData), e1 = le16(colourData + 2);
    uint32_t indices = le32(colourData + 4);
    uint8_t baseAlpha = flag == S3TCDecodeFlag::DXT1 ? 255 : 0;

    Rgba colours[4];
    colours[0] = expand565(e0, baseAlpha);
    colours[1] = expand565(e1, baseAlpha);
    if (flag != S3TCDecodeFlag::DXT1 || e0 > e1) {
        for (int ch = 0; ch < 3; ++ch) {
            int c0 = colours[0].c[ch], c1 = colours[1].c[ch];
            colours[2].c[ch] = static_cast<uint8_t>(((2 * c0 + c1) * 21) >> 6);
            colours[3].c[ch] = static_cast<uint8_t>(((c0 + 2 * c1) * 21) >> 6);
        }
        colours[2].c[3] = colours[3].c[3] = baseAlpha;
    } else {
        for (int ch = 0; ch < 3; ++ch)
            colours[2].c[ch] = static_cast<uint8_t>((colours[0].c[ch] + colours[1].c[ch]) >> 1);
        colours[2].c[3] = 255;
        colours[3] = {{0, 0, 0, 0}};
    }

    uint8_t alphas[16] = {};
    if (flag == S3TCDecodeFlag::DXT3) {
        uint64_t bits = le64(block);
        for (int i = 0; i < 16; ++i) alphas[i] = static_cast<uint8_t>(((bits >> (4 * i)) & 0xF) * 17);
    } else if (flag == S3TCDecodeFlag::DXT5) {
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
        const Rgba& colour = colours[(indices >> (2 * i)) & 3];
        uint8_t* out = rgba + ((i / 4) * strideInPixels + (i % 4)) * 4;
        out[0] = colour.c[0];
        out[1] = colour.c[1];
        out[2] = colour.c[2];
        out[3] = static_cast<uint8_t>(colour.c[3] + alphas[i]);
    }
}

void decodeS3TC(const uint8_t* encoded, uint8_t* rgba, int width, int height, S3TCDecodeFlag flag) {
    if (width <= 0 || height <= 0) return;
    const int blockSize = s3tcBlockSize(flag);
    const int blocksAcross = width / 4, blocksDown = height / 4;
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            decodeS3TCBlock(encoded, rgba + (static_cast<size_t>(by) * 4 * width + bx * 4) * 4, width, flag);
            encoded += blockSize;
        }
    }
}

}  // namespace ge
