/*
 * Converts I420 pictures to RGBA using fixed-point lookup tables. makeTables turns the colour
 * weights and range into five 256-entry tables: scaled luma and the four chroma contributions.
 * convertI420ToRgba builds these once per call. For each pixel it then adds one luma entry to the
 * entries of the chroma pair shared by its 2 x 2 block, and rounds each channel once.
 */
#include "platform/host/YuvPicture.h"

#include <algorithm>
#include <cmath>

namespace ge {
namespace host {

namespace {

// Fixed point with 16 fraction bits: a table entry per sample value keeps the
// conversion to additions while rounding only once, at the end.
constexpr int kFractionBits = 16;
constexpr int32_t kHalf = 1 << (kFractionBits - 1);

// Rounds to the nearest level and clamps to 0-255; for example 65535 (just under one level) plus
// kHalf gives 98303, which shifts to 1.
inline uint8_t toLevel(int32_t fixed) {
    return static_cast<uint8_t>(std::min(255, std::max(0, (fixed + kHalf) >> kFractionBits)));
}

inline int32_t toFixed(double value) {
    return static_cast<int32_t>(std::lround(value * (1 << kFractionBits)));
}

struct Tables {
    int32_t luma[256], redFromV[256], greenFromU[256], greenFromV[256], blueFromU[256];
};

Tables makeTables(const YuvColours& colours) {
    const double kr = colours.redWeight, kb = colours.blueWeight, kg = 1.0 - kr - kb;
    // Studio range stretches luma 16-235 onto 0-255 and chroma 16-240 onto its full span; luma 16
    // maps to 0 and 235 to exactly 255.
    const double lumaScale = colours.fullRange ? 1.0 : 255.0 / 219.0;
    const double chromaScale = colours.fullRange ? 1.0 : 255.0 / 224.0;
    const int lumaOffset = colours.fullRange ? 0 : 16;
    Tables t;
    for (int i = 0; i < 256; ++i) {
        const double c = (i - 128) * chromaScale;
        t.luma[i] = toFixed((i - lumaOffset) * lumaScale);
        t.redFromV[i] = toFixed(2.0 * (1.0 - kr) * c);
        t.blueFromU[i] = toFixed(2.0 * (1.0 - kb) * c);
        // With BT.601 weights the four chroma factors come to about 1.402 (red from V), 1.772
        // (blue from U), -0.344 (green from U) and -0.714 (green from V).
        t.greenFromU[i] = toFixed(-2.0 * kb * (1.0 - kb) / kg * c);
        t.greenFromV[i] = toFixed(-2.0 * kr * (1.0 - kr) / kg * c);
    }
    return t;
}

}  // namespace

void convertI420ToRgba(const uint8_t* luma, size_t lumaStride, const uint8_t* blueChroma, const uint8_t* redChroma,
                       size_t chromaStride, int width, int height, const YuvColours& colours, uint8_t* rgba) {
    const Tables t = makeTables(colours);
    for (int y = 0; y < height; ++y) {
        const uint8_t* lumaRow = luma + static_cast<size_t>(y) * lumaStride;
        const uint8_t* uRow = blueChroma + static_cast<size_t>(y / 2) * chromaStride;
        const uint8_t* vRow = redChroma + static_cast<size_t>(y / 2) * chromaStride;
        uint8_t* out = rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x, out += 4) {
            const int32_t l = t.luma[lumaRow[x]];
            const uint8_t u = uRow[x / 2], v = vRow[x / 2];
            out[0] = toLevel(l + t.redFromV[v]);
            out[1] = toLevel(l + t.greenFromU[u] + t.greenFromV[v]);
            out[2] = toLevel(l + t.blueFromU[u]);
            out[3] = 255;
        }
    }
}

}  // namespace host
}  // namespace ge
