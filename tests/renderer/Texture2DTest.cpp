/*
 * Tests Texture2D in two parts. Pixel format conversion and the format table need no GL. The
 * fixture tests upload images in a GL context, draw them to offscreen targets, and compare
 * read-back bytes, unpack alignment and filter state. Configuration is a shared singleton that
 * several tests change, such as the maximum texture size and BGRA or compressed support, so
 * TearDown gathers GPU info again to restore it.
 */
#include "platform/FontDefinition.h"
#include "renderer/Configuration.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureDrawing.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using ge::Texture2D;
using PF = Texture2D::PixelFormat;
using Bytes = std::vector<uint8_t>;

// result is the format actually produced. For an unlisted pair or AUTO the source format comes
// back and the bytes are unchanged. Red to I8 is expected as 76, about 0.299 × 255. The RGB888
// source of four bytes holds one whole pixel, so the trailing 99 is dropped. Alpha 127 is below
// 128 and clears the 5551 alpha bit.
TEST(Texture2DConversionTest, ConvertsThePairsItLists) {
    struct Case {
        const char* name;
        PF from;
        Bytes source;
        PF to;
        PF result;
        Bytes expected;  // for 16-bit targets: native uint16 values written byte by byte below
    };
    // Stores each value in host byte order, matching a buffer of native uint16 compared byte by
    // byte.
    auto u16 = [](std::initializer_list<uint16_t> values) {
        Bytes out;
        for (uint16_t v : values) {
            out.resize(out.size() + 2);
            std::memcpy(out.data() + out.size() - 2, &v, 2);
        }
        return out;
    };
    const std::vector<Case> cases = {
        {"rgba to rgb", PF::RGBA8888, {1, 2, 3, 4, 5, 6, 7, 8}, PF::RGB888, PF::RGB888, {1, 2, 3, 5, 6, 7}},
        {"red to grey luma", PF::RGB888, {255, 0, 0, 255, 255, 255}, PF::I8, PF::I8, {76, 255}},
        {"rgba to alpha", PF::RGBA8888, {9, 9, 9, 77}, PF::A8, PF::A8, {77}},
        {"rgba to grey-alpha", PF::RGBA8888, {0, 255, 0, 66}, PF::AI88, PF::AI88, {150, 66}},
        {"grey to rgba", PF::I8, {42}, PF::RGBA8888, PF::RGBA8888, {42, 42, 42, 255}},
        {"grey-alpha to grey passes intensity", PF::AI88, {200, 10}, PF::I8, PF::I8, {200}},
        {"grey-alpha to rgb", PF::AI88, {200, 10}, PF::RGB888, PF::RGB888, {200, 200, 200}},
        {"rgb to 4444 is opaque", PF::RGB888, {255, 128, 0}, PF::RGBA4444, PF::RGBA4444, u16({0xF80F})},
        {"rgb to 5551 is opaque", PF::RGB888, {255, 0, 255}, PF::RGB5A1, PF::RGB5A1, u16({0xF83F})},
        {"rgba to 565", PF::RGBA8888, {255, 255, 0, 0}, PF::RGB565, PF::RGB565, u16({0xFFE0})},
        {"translucent rgba to 5551 drops alpha below 128",
         PF::RGBA8888,
         {0, 0, 0, 127},
         PF::RGB5A1,
         PF::RGB5A1,
         u16({0x0000})},
        {"trailing bytes are ignored", PF::RGB888, {10, 20, 30, 99}, PF::RGBA8888, PF::RGBA8888, {10, 20, 30, 255}},
        {"rgb to alpha is not listed", PF::RGB888, {1, 2, 3}, PF::A8, PF::RGB888, {1, 2, 3}},
        {"auto keeps the source", PF::RGBA8888, {1, 2, 3, 4}, PF::AUTO, PF::RGBA8888, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        unsigned char* out = nullptr;
        ssize_t outLength = 0;
        PF result = Texture2D::convertDataToFormat(c.source.data(), static_cast<ssize_t>(c.source.size()), c.from, c.to,
                                                   &out, &outLength);
        EXPECT_EQ(result, c.result) << c.name;
        ASSERT_NE(out, nullptr) << c.name;
        EXPECT_EQ(Bytes(out, out + outLength), c.expected) << c.name;
        // A converted buffer is freed with std::free. When out points at the source vector's own
        // data, nothing is freed.
        if (out != c.source.data()) std::free(out);
    }
}

TEST(Texture2DConversionTest, PixelFormatTableHasThirteenRows) {
    const auto& table = Texture2D::getPixelFormatInfoMap();
    EXPECT_EQ(table.size(), 13u);
    EXPECT_EQ(table.at(PF::RGB888).bitsPerPixel, 24);
    EXPECT_EQ(table.at(PF::AI88).format, static_cast<GLenum>(GL_LUMINANCE_ALPHA));
    EXPECT_TRUE(table.at(PF::PVRTC2A).compressed);
    // ETC, S3TC_DXT5 and ATC_RGB have no row, and AUTO reports 0 bits per pixel.
    EXPECT_EQ(table.count(PF::ETC) + table.count(PF::S3TC_DXT5) + table.count(PF::ATC_RGB), 0u);
    EXPECT_EQ(Texture2D::getBitsPerPixelForFormat(PF::AUTO), 0u);
}

class Texture2DTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        configuration = ge::Configuration::getInstance();
        configuration->gatherGPUInfo();
        ge::invalidateStateCache();
    }
    // Undoes any Configuration changes a test made, such as the maximum texture size or the
    // support flags.
    void TearDown() override { configuration->gatherGPUInfo(); }

    // The caller owns the returned image and releases it.
    static ge::Image* rgbaImage(int width, int height, const Bytes& rgba) {
        auto* image = new ge::Image();
        EXPECT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, false));
        return image;
    }
    ge::Configuration* configuration = nullptr;
};

// 3 x 2 pixels: odd rows catch a wrong unpack alignment as a shear.
const Bytes kPixels = {
    255, 0,   0,   255, 0,  255, 0,  128, 0,   0,   255, 0,    // row 0
    255, 255, 255, 255, 16, 32,  64, 200, 128, 128, 128, 255,  // row 1
};

TEST_F(Texture2DTest, EveryUncompressedFormatUploadsAndDrawsItsPixels) {
    struct Case {
        PF format;
        int tolerance;
    };
    // The tolerances follow channel depth. A 4-bit channel steps by 255/15 = 17, and a 5-bit one
    // by about 255/31 ≈ 8.
    const Case cases[] = {
        {PF::RGBA8888, 0}, {PF::RGB888, 0}, {PF::RGB565, 8}, {PF::RGBA4444, 17},
        {PF::RGB5A1, 8},   {PF::A8, 0},     {PF::I8, 1},     {PF::AI88, 1},
    };
    for (const auto& c : cases) {
        ge::Image* image = rgbaImage(3, 2, kPixels);
        auto* texture = new Texture2D();
        // A new image and texture per case, both released at the end of the iteration, keep cases
        // independent.
        ASSERT_TRUE(texture->initWithImage(image, c.format)) << static_cast<int>(c.format);
        EXPECT_EQ(texture->getPixelFormat(), c.format);
        texture->setAliasTexParameters();
        ge::test::OffscreenTarget target(3, 2);
        ASSERT_TRUE(target.complete());
        ge::test::drawFullTarget(texture);
        Bytes drawn = target.read();
        for (int i = 0; i < 6; ++i) {
            const uint8_t* p = kPixels.data() + i * 4;
            int r = p[0], g = p[1], b = p[2], a = p[3];
            // Integer luma rounded to nearest. For pixel 4, (16, 32, 64) gives (4784 + 18784 +
            // 7296 + 500) / 1000 = 31.
            const int luma = (299 * r + 587 * g + 114 * b + 500) / 1000;
            switch (c.format) {
                case PF::RGB888:
                case PF::RGB565:
                    a = 255;
                    break;
                case PF::A8:
                    r = g = b = 0;
                    break;
                case PF::I8:
                    r = g = b = luma, a = 255;
                    break;
                case PF::AI88:
                    r = g = b = luma;
                    break;
                case PF::RGB5A1:
                    a = a >= 128 ? 255 : 0;
                    break;
                default:
                    break;
            }
            const int expected[4] = {r, g, b, a};
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_NEAR(drawn[i * 4 + ch], expected[ch], c.tolerance)
                    << "format " << static_cast<int>(c.format) << " pixel " << i << " channel " << ch;
        }
        texture->release();
        image->release();
    }
}

TEST_F(Texture2DTest, BgraUploadsWhereTheGpuTakesIt) {
    // The configuration asks for the iOS name of the extension; Mesa offers the EXT one.
    if (!configuration->checkForGLExtension("GL_EXT_texture_format_BGRA8888") && !configuration->supportsBGRA8888())
        GTEST_SKIP() << "no BGRA textures on this GPU";
    // The support flag is forced on so the upload takes BGRA once the extension was found by
    // either name.
    configuration->setSupportsBGRA8888(true);
    const Bytes bgra = {255, 0, 0, 255, 0, 0, 255, 128};  // blue, then translucent red
    Texture2D& texture = *new Texture2D();
    ASSERT_TRUE(texture.initWithData(bgra.data(), 8, PF::BGRA8888, 2, 1, ge::Size()));
    texture.setAliasTexParameters();
    ge::test::OffscreenTarget target(2, 1);
    ge::test::drawFullTarget(&texture);
    // The target reads back in RGBA order, so the stored blue, green, red, alpha texel 255, 0, 0,
    // 255 comes out as 0, 0, 255, 255.
    EXPECT_EQ(target.read(), (Bytes{0, 0, 255, 255, 255, 0, 0, 128}));
    texture.release();
}

TEST_F(Texture2DTest, UnpackAlignmentFollowsTheRowLength) {
    struct Case {
        int width;
        PF format;
        GLint alignment;
    };
    // The expected alignment is the largest of 8, 4, 2 and 1 that divides the row's byte length. 3
    // RGB888 texels give 9 bytes and 1; 4 RGBA4444 give 8 and 8; 2 RGB565 give 4 and 4; 1 AI88
    // gives 2 and 2.
    const Case cases[] = {{3, PF::RGB888, 1}, {4, PF::RGBA4444, 8}, {2, PF::RGB565, 4}, {1, PF::AI88, 2}};
    for (const auto& c : cases) {
        // width × 4 bytes covers one row in every listed format.
        Bytes data(static_cast<size_t>(c.width) * 4, 0);
        Texture2D& texture = *new Texture2D();
        ASSERT_TRUE(
            texture.initWithData(data.data(), static_cast<ssize_t>(data.size()), c.format, c.width, 1, ge::Size()));
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, c.alignment) << c.width;
        texture.release();
    }
}

TEST_F(Texture2DTest, RefusedUploadsReportFailure) {
    // Too large: refused before GL, and the texture keeps what it had.
    ge::Image* small = rgbaImage(3, 2, kPixels);
    Texture2D& texture = *new Texture2D();
    ASSERT_TRUE(texture.initWithImage(small));
    const GLuint name = texture.getName();
    // A maximum of 2 is below the image's width of 3, so the upload must fail with the old name
    // and size kept.
    configuration->setMaxTextureSize(2);
    EXPECT_FALSE(texture.initWithImage(small));
    EXPECT_EQ(texture.getName(), name);
    EXPECT_EQ(texture.getPixelsWide(), 3);
    configuration->gatherGPUInfo();
    small->release();

    // A compressed format the GPU does not take: refused without support, a GL
    // error (reported as failure) when the configuration claims support wrongly.
    Bytes pvrtc(32, 0);
    configuration->setSupportsPVRTC(false);
    configuration->setSupportsS3TC(false);
    configuration->setSupportsATITC(false);
    EXPECT_FALSE(texture.initWithData(pvrtc.data(), 32, PF::PVRTC4A, 8, 8, ge::Size()));
    configuration->setSupportsPVRTC(true);
    EXPECT_FALSE(texture.initWithData(pvrtc.data(), 32, PF::PVRTC4A, 8, 8, ge::Size()));

    // Formats without a table row, and data shorter than its level.
    EXPECT_FALSE(texture.initWithData(pvrtc.data(), 32, PF::S3TC_DXT1, 8, 8, ge::Size()));
    // An 8 by 8 RGBA8888 level needs 256 bytes, and only 32 are given.
    EXPECT_FALSE(texture.initWithData(pvrtc.data(), 32, PF::RGBA8888, 8, 8, ge::Size()));
    texture.release();
}

TEST_F(Texture2DTest, FilteringSwitchesAndDescription) {
    Texture2D& texture = *new Texture2D();
    // Set before any data is uploaded, then checked again on the GL state after initWithData.
    texture.setAliasTexParameters();
    EXPECT_FALSE(texture.isAntialiased());
    Bytes data(16, 0);
    ASSERT_TRUE(texture.initWithData(data.data(), 16, PF::RGBA8888, 2, 2, ge::Size()));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    texture.setAntiAliasTexParameters();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    char expected[128];
    std::snprintf(expected, sizeof(expected),
                  "<Texture2D | Name = %u | Dimensions = 2 x 2 | Coordinates = (1.00, 1.00)>", texture.getName());
    EXPECT_EQ(texture.getDescription(), expected);
    EXPECT_EQ(texture.getContentSizeInPixels().width, 2.0f);
    // A 1 by 1 update at (1,1) stays inside the 2 by 2 texture.
    EXPECT_TRUE(texture.updateWithData(data.data(), 1, 1, 1, 1));
    texture.release();
}

TEST_F(Texture2DTest, TextBecomesATexture) {
    ge::FontDefinition definition;
    definition._fontName = "Sans";
    definition._fontSize = 16;
    Texture2D& texture = *new Texture2D();
    ASSERT_TRUE(texture.initWithString("Hi", definition));
    EXPECT_GT(texture.getPixelsWide(), 0);
    EXPECT_EQ(texture.getPixelFormat(), PF::RGBA8888);
    // An empty string is expected to fail, and so is _vertAlignment 7, while the texture from "Hi"
    // stays owned and is released below.
    EXPECT_FALSE(texture.initWithString("", definition));
    definition._vertAlignment = 7;
    EXPECT_FALSE(texture.initWithString("Hi", definition));
    texture.release();
}

}  // namespace
