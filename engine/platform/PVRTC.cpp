/*
 * Decodes PVRTC texture data into 8-bit RGBA. Each 8-byte word holds 32 bits of modulation and two
 * colours, A and B. Each output pixel blends the A colours and the B colours of the four words
 * around it, then mixes the two results by that pixel's modulation weight. Words are stored in
 * twiddled order, which twiddlePVRTC turns a word's row and column into. Only power-of-two sizes
 * are decoded, and the caller's buffer must hold width x height x 4 bytes.
 */
#include "platform/PVRTC.h"

#include <algorithm>

namespace ge {

namespace {

struct Colour {
    int c[4];  // R, G, B in 5 bits, alpha in 4 bits
};

// The top bit is copied into the new low bit, so 0xF becomes 0x1F and 0 stays 0. widen3To5 copies
// the top two bits the same way: 7 becomes 31.
int widen4To5(int v) {
    return (v << 1) | (v >> 3);
}
int widen3To5(int v) {
    return (v << 2) | (v >> 1);
}

// Colour A is the word's low 16 bits and B the high 16. When bit 15 is set the colour is opaque
// with alpha 0xF; otherwise a 3-bit alpha is doubled to 4 bits and the colour channels are
// narrower.
Colour colourA(uint32_t colourData) {
    uint32_t v = colourData & 0xFFFF;
    if (v & 0x8000) {
        int b4 = (v >> 1) & 0xF;
        return {{static_cast<int>((v >> 10) & 0x1F), static_cast<int>((v >> 5) & 0x1F), widen4To5(b4), 0xF}};
    }
    return {{widen4To5((v >> 8) & 0xF), widen4To5((v >> 4) & 0xF), widen3To5((v >> 1) & 0x7),
             static_cast<int>(((v >> 12) & 0x7) << 1)}};
}

Colour colourB(uint32_t colourData) {
    uint32_t v = colourData >> 16;
    if (v & 0x8000) {
        return {
            {static_cast<int>((v >> 10) & 0x1F), static_cast<int>((v >> 5) & 0x1F), static_cast<int>(v & 0x1F), 0xF}};
    }
    return {{widen4To5((v >> 8) & 0xF), widen4To5((v >> 4) & 0xF), widen4To5(v & 0xF),
             static_cast<int>(((v >> 12) & 0x7) << 1)}};
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Bilinear blend of one colour (A or B) of the four words around a pixel, scaled
// to 8 bits per channel.
Colour interpolatePVRTCColours(const Colour& p, const Colour& q, const Colour& r, const Colour& s, int u, int v,
                               int blockWidth, bool twoBitMode) {
    Colour out;
    for (int ch = 0; ch < 4; ++ch) {
        // Corners are weighted by u across and v down. top and bottom are scaled by blockWidth and
        // value by 4 x blockWidth. In 4-bit mode, a 5-bit 31 gives 31 x 4 x 4 = 496, >> 1 = 248, +
        // 7 = 255.
        int top = p.c[ch] * blockWidth + (q.c[ch] - p.c[ch]) * u;
        int bottom = r.c[ch] * blockWidth + (s.c[ch] - r.c[ch]) * u;
        int value = 4 * top + (bottom - top) * v;
        if (ch < 3) {
            value >>= twoBitMode ? 2 : 1;
            value += value >> 5;
        } else {
            // Alpha is 4 bits: 15 x 16 = 240, plus 240 >> 4 gives 255. In 2-bit mode the scale of
            // 32 needs the extra shift.
            if (twoBitMode) value >>= 1;
            value += value >> 4;
        }
        out.c[ch] = value;
    }
    return out;
}

const int kWeights[4] = {0, 3, 5, 8};
const int kPunchWeights[4] = {0, 4, 4, 8};

// Modulation weights of a 2 x 2 window of words, in pixels of the window.
struct Window {
    int weight[16][8];  // [x][y], x below 2 x block width
    bool punch[16][8];
};

// Writes one word's weights into the window at (ox, oy). The 4-bit mode uses 2 bits per pixel,
// read row by row. When the word's mode bit is set, value 2 gives weight 4 and a fully transparent
// pixel.
void unpackModulation(Window& w, uint32_t modulation, bool mode, int ox, int oy, bool twoBitMode) {
    if (!twoBitMode) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                int value = (modulation >> (2 * (y * 4 + x))) & 3;
                w.weight[ox + x][oy + y] = mode ? kPunchWeights[value] : kWeights[value];
                w.punch[ox + x][oy + y] = mode && value == 2;
            }
        }
        return;
    }
    if (!mode) {
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                w.weight[ox + x][oy + y] = ((modulation >> (y * 8 + x)) & 1) ? kWeights[3] : kWeights[0];
                w.punch[ox + x][oy + y] = false;
            }
        }
        return;
    }
    // In this 2-bit mode only pixels where x + y is even carry a 2-bit value: 16 pixels use all 32
    // bits.
    int bit = 0;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            w.punch[ox + x][oy + y] = false;
            if (((x + y) & 1) == 0) {
                w.weight[ox + x][oy + y] = kWeights[(modulation >> bit) & 3];
                bit += 2;
            } else {
                w.weight[ox + x][oy + y] = -1;  // averaged from its neighbours once all four words are in
            }
        }
    }
}

}  // namespace

// The low bits of y and x are interleaved, y in the even bits and x in the odd ones, up to the
// smaller dimension. The larger dimension's remaining bits go above. Example: down 2, across 4, y
// 1, x 3 gives 1 | 2 | (3 >> 1) << 2 = 7.
uint32_t twiddlePVRTC(uint32_t down, uint32_t across, uint32_t y, uint32_t x) {
    uint32_t minimum = std::min(down, across);
    uint32_t twiddled = 0, sourceBit = 1, destinationBit = 1, shift = 0;
    while (sourceBit < minimum) {
        if (y & sourceBit) twiddled |= destinationBit;
        if (x & sourceBit) twiddled |= destinationBit << 1;
        sourceBit <<= 1;
        destinationBit <<= 2;
        ++shift;
    }
    uint32_t larger = across > down ? x : y;
    twiddled |= (larger >> shift) << (2 * shift);
    return twiddled;
}

uint64_t pvrtcEncodedSize(int width, int height, bool twoBitMode) {
    int blockWidth = twoBitMode ? 8 : 4;
    // Words are at least 2 x 2, 8 bytes each: 32 x 32 gives 8 x 8 x 8 = 512 bytes in 4-bit mode
    // and 4 x 8 x 8 = 256 in 2-bit mode.
    uint64_t across = std::max(width / blockWidth, 2), down = std::max(height / 4, 2);
    return across * down * 8;
}

void decompressPVRTC(const uint8_t* encoded, int width, int height, uint8_t* rgba, bool twoBitMode) {
    // Positions wrap with masks, which only a power of two allows.
    if (width <= 0 || height <= 0 || (width & (width - 1)) || (height & (height - 1))) return;
    const int blockWidth = twoBitMode ? 8 : 4;
    const uint32_t across = std::max(width / blockWidth, 2), down = std::max(height / 4, 2);
    Window window;
    Colour a[4], b[4];
    int64_t previous[4] = {-1, -1, -1, -1};

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are shifted by half a word so that they fall between four word centres. The
            // mask wraps negative positions: in 4-bit mode x = 0 gives column (width - 2) / 4, the
            // last one, with nextColumn 0.
            uint32_t column = static_cast<uint32_t>(((x - blockWidth / 2) & (width - 1)) / blockWidth) % across;
            uint32_t row = static_cast<uint32_t>(((y - 2) & (height - 1)) / 4) % down;
            uint32_t nextColumn = (column + 1) % across, nextRow = (row + 1) % down;
            int64_t words[4] = {twiddlePVRTC(down, across, row, column), twiddlePVRTC(down, across, row, nextColumn),
                                twiddlePVRTC(down, across, nextRow, column),
                                twiddlePVRTC(down, across, nextRow, nextColumn)};
            // Neighbouring pixels share the same four words, so they are decoded again only when
            // the set changes. The initial -1 forces a decode on the first pixel.
            if (!std::equal(words, words + 4, previous)) {
                for (int i = 0; i < 4; ++i) {
                    const uint8_t* word = encoded + words[i] * 8;
                    uint32_t modulation = le32(word), colour = le32(word + 4);
                    a[i] = colourA(colour);
                    b[i] = colourB(colour);
                    unpackModulation(window, modulation, colour & 1, (i & 1) * blockWidth, (i >> 1) * 4, twoBitMode);
                    previous[i] = words[i];
                }
                if (twoBitMode) {
                    int averaged[16][8];
                    // Averages are written to a copy, so one filled pixel does not feed into the
                    // next. Marked or out-of-window neighbours count as 0, and the + 2 rounds to
                    // nearest.
                    for (int wx = 0; wx < 2 * blockWidth; ++wx) {
                        for (int wy = 0; wy < 8; ++wy) {
                            averaged[wx][wy] = window.weight[wx][wy];
                            if (window.weight[wx][wy] >= 0) continue;
                            auto at = [&](int px, int py) {
                                if (px < 0 || py < 0 || px >= 2 * blockWidth || py >= 8) return 0;
                                return std::max(window.weight[px][py], 0);
                            };
                            averaged[wx][wy] =
                                (at(wx, wy - 1) + at(wx, wy + 1) + at(wx - 1, wy) + at(wx + 1, wy) + 2) / 4;
                        }
                    }
                    for (int wx = 0; wx < 2 * blockWidth; ++wx)
                        for (int wy = 0; wy < 8; ++wy) window.weight[wx][wy] = averaged[wx][wy];
                }
            }
            int u = (x + blockWidth / 2) % blockWidth, v = (y + 2) % 4;
            Colour ca = interpolatePVRTCColours(a[0], a[1], a[2], a[3], u, v, blockWidth, twoBitMode);
            Colour cb = interpolatePVRTCColours(b[0], b[1], b[2], b[3], u, v, blockWidth, twoBitMode);
            // u and v locate the pixel between the word centres. Adding half a word maps it into
            // the 2 x 2 window, in the word that it lies in.
            int wx = u + blockWidth / 2, wy = v + 2;
            int m = window.weight[wx][wy];
            uint8_t* out = rgba + (static_cast<size_t>(y) * width + x) * 4;
            for (int ch = 0; ch < 4; ++ch) {
                // This is A plus (B - A) x m / 8, with m from 0 to 8: m = 3 gives 3/8 of the way
                // to B. The result is clamped to 0-255.
                int value = ((cb.c[ch] - ca.c[ch]) * m + 8 * ca.c[ch]) >> 3;
                out[ch] = static_cast<uint8_t>(std::min(255, std::max(0, value)));
            }
            if (window.punch[wx][wy]) out[3] = 0;
        }
    }
}

}  // namespace ge
