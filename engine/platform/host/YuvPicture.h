#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {
namespace host {

// How a stream's YUV samples map to RGB: the luma weights of red and blue of its
// colour matrix (BT.601: 0.299 and 0.114; BT.709: 0.2126 and 0.0722) and whether
// the samples use the full 0-255 range or the studio range (luma 16-235,
// chroma 16-240).
struct YuvColours {
    double redWeight = 0.299;
    double blueWeight = 0.114;
    bool fullRange = false;
};

constexpr YuvColours kBt601Colours{0.299, 0.114, false};
constexpr YuvColours kBt709Colours{0.2126, 0.0722, false};

// GStreamer's colour matrix for a picture that declares none: BT.709 above 576
// rows, BT.601 up to it. A recording is encoded with the matrix a player would
// assume for its size, so that it converts back alike either way.
constexpr bool isBt709ByDefault(int height) {
    return height > 576;
}

// An I420 picture (a luma plane and two chroma planes of half the width and
// height, each with its own row stride) as RGBA rows of width * 4 bytes, alpha
// 255, each chroma sample shared by the 2 x 2 pixels it covers. The conversion
// is exact to the nearest level: 8-bit converters with coarse coefficients move
// flat colours by several levels.
void convertI420ToRgba(const uint8_t* luma, size_t lumaStride, const uint8_t* blueChroma, const uint8_t* redChroma,
                       size_t chromaStride, int width, int height, const YuvColours& colours, uint8_t* rgba);

}  // namespace host
}  // namespace ge
