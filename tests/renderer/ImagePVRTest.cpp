// PVR containers, versions 2 and 3, as the image loader reads them.
#include "platform/ImageFixtures.h"
#include "renderer/Configuration.h"
#include "renderer/Image.h"

#include <gtest/gtest.h>

namespace {

using ge::Image;
using ge::test::Bytes;
using PF = ge::Texture2D::PixelFormat;

// The version 3 pixel-format value that the tests below expect to load as RGBA8888.
constexpr uint64_t kRGBA8888 = 0x0808080861626772ull;

class ImagePVRTest : public ::testing::Test {
  protected:
    // Configuration is one shared object, so SetUp fixes the four GPU features the loader
    // consults, and TearDown resets them and the premultiplied-alpha switch.
    void SetUp() override {
        configuration = ge::Configuration::getInstance();
        configuration->setSupportsNPOT(true);
        configuration->setSupportsPVRTC(false);
        configuration->setSupportsS3TC(false);
        configuration->setSupportsBGRA8888(true);
    }
    void TearDown() override {
        configuration->setSupportsNPOT(false);
        configuration->setSupportsPVRTC(false);
        configuration->setSupportsS3TC(false);
        configuration->setSupportsBGRA8888(false);
        Image::setPVRImagesHavePremultipliedAlpha(false);
    }
    // The bytes are copied into an exact-size heap buffer so a read past the end shows in the
    // address checker. The copy is freed at once, so later reads must come from the image's own
    // pixels.
    static bool decode(Image& image, const Bytes& bytes) {
        auto* copy = new unsigned char[bytes.size()];
        std::memcpy(copy, bytes.data(), bytes.size());
        bool ok = image.initWithImageData(copy, static_cast<ssize_t>(bytes.size()));
        delete[] copy;
        return ok;
    }
    ge::Configuration* configuration = nullptr;
};

// A PVRTC 4-bpp 8 x 8 file with its 4 x 4, 2 x 2 and 1 x 1 levels: 4 words for the
// first level, then the 2 x 2 minimum grid (32 bytes) for each smaller one.
Bytes pvrtc4Levels() {
    Bytes data;
    // Each 32-byte level is made of four 8-byte blocks with the same pattern.
    const size_t sizes[] = {32, 32, 32, 32};
    for (size_t size : sizes)
        for (size_t i = 0; i < size; i += 8) data.insert(data.end(), {0, 0, 0, 0, 0xFE, 0xFF, 0x00, 0x80});
    return data;
}

TEST_F(ImagePVRTest, Version2PvrtcPassesThroughOrDecodes) {
    const Bytes file = ge::test::makePvr2(8, 8, 0x19, pvrtc4Levels());
    // With PVRTC supported, the levels pass through undecoded, each 32 bytes further into one
    // buffer.
    configuration->setSupportsPVRTC(true);
    Image passed;
    ASSERT_TRUE(decode(passed, file));
    EXPECT_EQ(passed.getFileType(), Image::Format::PVR);
    EXPECT_EQ(passed.getRenderFormat(), PF::PVRTC4A);
    ASSERT_EQ(passed.getNumberOfMipmaps(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(passed.getMipmaps()[i].address, passed.getData() + 32 * i) << i;
        EXPECT_EQ(passed.getMipmaps()[i].len, 32) << i;
    }
    EXPECT_TRUE(passed.isCompressed());
    EXPECT_FALSE(passed.hasPremultipliedAlpha());

    configuration->setSupportsPVRTC(false);
    // Without PVRTC the levels are decoded to RGBA8888: level 0 at 8 x 8 is 256 bytes and level 3
    // at 1 x 1 is 4. The global switch also makes the image report premultiplied alpha.
    Image::setPVRImagesHavePremultipliedAlpha(true);
    Image decoded;
    ASSERT_TRUE(decode(decoded, file));
    EXPECT_EQ(decoded.getRenderFormat(), PF::RGBA8888);
    ASSERT_EQ(decoded.getNumberOfMipmaps(), 4);
    EXPECT_EQ(decoded.getMipmaps()[0].len, 8 * 8 * 4);
    EXPECT_EQ(decoded.getMipmaps()[3].len, 4);
    // The decoded level 0 is the start of the image's data.
    EXPECT_EQ(decoded.getData(), decoded.getMipmaps()[0].address);
    EXPECT_EQ(decoded.getData()[3], 255);  // colour A opaque white, weight 0
    EXPECT_TRUE(decoded.hasPremultipliedAlpha());
}

TEST_F(ImagePVRTest, Version2PlainFormatsAndTheirChecks) {
    Image rgba;
    ASSERT_TRUE(decode(rgba, ge::test::makePvr2(2, 1, 0x12, {1, 2, 3, 4, 5, 6, 7, 8})));
    EXPECT_EQ(rgba.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(rgba.getWidth(), 2);
    EXPECT_EQ(rgba.getHeight(), 1);
    // Level 0 counts as 2 x 2 but is cut to the 8 bytes there are.
    ASSERT_EQ(rgba.getNumberOfMipmaps(), 1);
    EXPECT_EQ(rgba.getMipmaps()[0].len, 8);

    // Without NPOT support a 3 x 2 file is refused; with it the same bytes load.
    configuration->setSupportsNPOT(false);
    Image npot;
    EXPECT_FALSE(decode(npot, ge::test::makePvr2(3, 2, 0x12, Bytes(24, 0))));
    configuration->setSupportsNPOT(true);
    Image npotAllowed;
    EXPECT_TRUE(decode(npotAllowed, ge::test::makePvr2(3, 2, 0x12, Bytes(24, 0))));

    // This code is refused when the GPU lacks BGRA8888.
    configuration->setSupportsBGRA8888(false);
    Image bgra;
    EXPECT_FALSE(decode(bgra, ge::test::makePvr2(2, 2, 0x1A, Bytes(16, 0))));

    // A code missing from the table falls through to version 3, which refuses it.
    Image unknown;
    EXPECT_FALSE(decode(unknown, ge::test::makePvr2(2, 2, 0x05, Bytes(16, 0))));
}

TEST_F(ImagePVRTest, Version3ReadsAfterItsMetadata) {
    const Bytes pixels = {10, 20, 30, 40, 50, 60, 70, 80, 1, 2, 3, 4, 5, 6, 7, 8};
    Image image;
    // Twelve metadata bytes lie between the header and the pixels; the pixels come out unchanged,
    // so the reader skips the metadata.
    ASSERT_TRUE(decode(image, ge::test::makePvr3(2, 2, kRGBA8888, 1, pixels, 0, Bytes(12, 0xEE))));
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(image.getDataLen(), 16);
    EXPECT_EQ(Bytes(image.getData(), image.getData() + 16), pixels);
    // No premultiplied flag in the file: the image keeps its initial answer.
    EXPECT_TRUE(image.hasPremultipliedAlpha());

    Image levels;
    Bytes twoLevels(2 * 2 * 4 + 4, 9);
    // Two levels: 16 bytes for 2 x 2, then 4 for 1 x 1, so level 1 starts 16 bytes into the data.
    ASSERT_TRUE(decode(levels, ge::test::makePvr3(2, 2, kRGBA8888, 2, twoLevels, 2)));
    ASSERT_EQ(levels.getNumberOfMipmaps(), 2);
    EXPECT_EQ(levels.getMipmaps()[1].address, levels.getData() + 16);
    EXPECT_EQ(levels.getMipmaps()[1].len, 4);

    const struct {
        uint64_t format;
        PF expected;
    } formats[] = {{0x0404040461626772ull, PF::RGBA4444},
                   {0x0005060500626772ull, PF::RGB565},
                   {0x000000080000006Cull, PF::I8},
                   {0x000008080000616Cull, PF::AI88},
                   {0x0000000800000061ull, PF::A8}};
    // Each format loads from 16 zero bytes at 2 x 2 and must map to its listed pixel format.
    for (const auto& f : formats) {
        Image plain;
        ASSERT_TRUE(decode(plain, ge::test::makePvr3(2, 2, f.format, 1, Bytes(16, 0)))) << std::hex << f.format;
        EXPECT_EQ(plain.getRenderFormat(), f.expected);
    }
}

TEST_F(ImagePVRTest, Version3CompressedFormats) {
    configuration->setSupportsS3TC(true);
    Image dxt5;
    // The file the test names dxt5 is refused even with S3TC support on.
    EXPECT_FALSE(decode(dxt5, ge::test::makePvr3(4, 4, 11, 1, Bytes(16, 0))));

    // ETC1 is decoded to RGB888 on this GPU: flat grey 0x88 + 2.
    Bytes etc = {0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0};
    Image etc1;
    ASSERT_TRUE(decode(etc1, ge::test::makePvr3(4, 4, 6, 1, etc)));
    EXPECT_EQ(etc1.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(etc1.getDataLen(), 4 * 4 * 3);
    EXPECT_EQ(etc1.getData()[0], 138);

    configuration->setSupportsPVRTC(true);
    Image pvrtc;
    // With PVRTC on, version 3 passes the 32-byte first level through as PVRTC4.
    ASSERT_TRUE(decode(pvrtc, ge::test::makePvr3(8, 8, 2, 1, pvrtc4Levels())));
    EXPECT_EQ(pvrtc.getRenderFormat(), PF::PVRTC4);
    EXPECT_EQ(pvrtc.getMipmaps()[0].len, 32);
}

}  // namespace
