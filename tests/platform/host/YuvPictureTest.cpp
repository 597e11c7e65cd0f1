/*
 * Checks convertI420ToRgba by building Y, Cb and Cr bytes for known colours with a local reference
 * encoder and comparing the decoded RGBA pixels. toYuv supplies the reference samples for each
 * colour and weighting. One test fills every plane with a single colour across three weightings
 * and ranges. The other gives each 2 x 2 block its own chroma so the block-to-sample mapping shows
 * in the output.
 */
#include "platform/host/YuvPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using ge::host::convertI420ToRgba;
using ge::host::YuvColours;

namespace {

// Plain ints, so the difference between a decoded byte and the expected channel can be taken
// without unsigned wraparound.
struct Rgb {
    int r, g, b;
};

// The colour's samples as an encoder writes them: the exact transform, rounded to bytes.
void toYuv(const Rgb& c, const YuvColours& m, uint8_t& y, uint8_t& u, uint8_t& v) {
    // Green's weight is what the red and blue weights leave over, e.g. 1 - 0.299 - 0.114 = 0.587.
    const double kg = 1.0 - m.redWeight - m.blueWeight;
    const double luma = (m.redWeight * c.r + kg * c.g + m.blueWeight * c.b) / 255.0;
    const double cb = (c.b / 255.0 - luma) / (2.0 * (1.0 - m.blueWeight));
    const double cr = (c.r / 255.0 - luma) / (2.0 * (1.0 - m.redWeight));
    // Clamps to 0..255 before rounding, so saturated colours such as pure blue cannot wrap when
    // cast to a byte.
    auto level = [](double x) { return static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, x)))); };
    // Limited range puts luma 0..1 on 16..235 (16 + 219); full range uses all of 0..255.
    y = level(m.fullRange ? luma * 255.0 : 16.0 + luma * 219.0);
    // Chroma spans 224 levels around 128 in limited range and 255 in full range.
    u = level(128.0 + cb * (m.fullRange ? 255.0 : 224.0));
    v = level(128.0 + cr * (m.fullRange ? 255.0 : 224.0));
}

}  // namespace

// Flat colours come back within the one level that rounding the samples to bytes
// costs, in each matrix and range, at every pixel of an odd-sized picture whose
// rows are padded.
TEST(YuvPictureTest, FlatColoursComeBackWithinALevel) {
    // Fields are red weight, blue weight and full-range flag; two limited-range weightings plus
    // one full-range case.
    const YuvColours matrices[] = {{0.299, 0.114, false}, {0.2126, 0.0722, false}, {0.299, 0.114, true}};
    const Rgb colours[] = {{176, 232, 255}, {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0},
                           {0, 0, 255}, {128, 128, 128}, {250, 200, 40}, {30, 60, 90}};
    // Odd sizes leave a half-filled last chroma block; strides wider than the rows (12 > 7 and 6 >
    // 4) pad each row, so the converter must step by stride rather than width.
    const int width = 7, height = 5, lumaStride = 12, chromaStride = 6;
    for (const YuvColours& m : matrices) {
        for (const Rgb& c : colours) {
            uint8_t y, u, v;
            toYuv(c, m, y, u, v);
            // The chroma planes hold 3 rows because 5 luma rows round up to 3 chroma rows.
            std::vector<uint8_t> luma(lumaStride * height, y), blue(chromaStride * 3, u), red(chromaStride * 3, v);
            std::vector<uint8_t> rgba(width * height * 4, 0);
            convertI420ToRgba(luma.data(), lumaStride, blue.data(), red.data(), chromaStride, width, height, m,
                              rgba.data());
            for (int p = 0; p < width * height; ++p) {
                const int got[] = {rgba[p * 4], rgba[p * 4 + 1], rgba[p * 4 + 2]};
                const int want[] = {c.r, c.g, c.b};
                for (int k = 0; k < 3; ++k) {
                    ASSERT_LE(std::abs(got[k] - want[k]), 1)
                        << "colour " << c.r << "," << c.g << "," << c.b << " channel " << k << " pixel " << p
                        << " (kr " << m.redWeight << ", full range " << m.fullRange << ")";
                }
                // Alpha is always opaque, whatever the colour.
                ASSERT_EQ(rgba[p * 4 + 3], 255);
            }
        }
    }
}

// Each 2 x 2 block of pixels takes its own chroma sample.
TEST(YuvPictureTest, EachChromaSampleColoursItsOwnBlock) {
    const YuvColours m;
    const int width = 4, height = 2;
    // Luma 126 is a mid grey, so chroma alone decides which channel wins.
    std::vector<uint8_t> luma(width * height, 126);
    // The left block gets neutral blue (128) and strong red (240); the right block gets the
    // reverse, so left pixels come out reddish and right ones bluish.
    const uint8_t blue[] = {128, 240};
    const uint8_t red[] = {240, 128};
    std::vector<uint8_t> rgba(width * height * 4);
    // Chroma stride 2 is half the 4-pixel width, and both luma rows share the single chroma row.
    convertI420ToRgba(luma.data(), width, blue, red, 2, width, height, m, rgba.data());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(y * width + x) * 4];
            if (x < 2) {
                EXPECT_GT(p[0], p[2]) << x << "," << y;  // reddish
            } else {
                EXPECT_GT(p[2], p[0]) << x << "," << y;  // bluish
            }
        }
    }
}
