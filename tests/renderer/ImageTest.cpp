/*
 * Tests Image end to end: format detection from leading bytes, decoding of PNG, JPEG, TIFF, WebP,
 * PVR, PKM, DDS, KTX and TGA data built by fixture helpers, gzip envelopes, the pixel recycler,
 * raw pixels, and the rule that any failure leaves the image empty. Inputs are passed as
 * exact-size heap copies so the address sanitizer catches overreads, and sanitizer builds run leak
 * checks inside tests. StandardErrorText redirects descriptor 2 and LoggedLines swaps in a log
 * sink, so a test can require one log line and no standard error text. Tests that change
 * Configuration features set them back.
 */
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/ImageFixtures.h"
#include "renderer/Configuration.h"
#include "renderer/Image.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ge::Image;
using ge::test::Bytes;
using PF = ge::Texture2D::PixelFormat;

// Pads head with zeros, or cuts it, to exactly length bytes, so a signature can be tried at the
// precise size detection needs.
Bytes withLength(Bytes head, size_t length) {
    head.resize(length, 0);
    return head;
}

struct DetectionCase {
    const char* name;
    Bytes bytes;
    Image::Format expected;
};

TEST(ImageTest, DetectsFormatsByLeadingBytes) {
    // A version 2 header is recognised by the tag at offset 44 of its 52 bytes.
    const Bytes pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes pvr2(52, 0);
    std::memcpy(pvr2.data() + 44, "PVR!", 4);
    // Most formats have a case at the length detection accepts and one just short of it. For
    // example, a PNG needs more than its 8-byte signature, so 9 bytes pass and 8 fail, and version
    // 3 PVR needs 52 bytes, so 51 fail. The PKM pair shows that a stated size too far from its
    // block size is refused.
    const std::vector<DetectionCase> cases = {
        {"png", withLength(pngSignature, 9), Image::Format::PNG},
        {"png signature alone", pngSignature, Image::Format::UNKNOWN},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, Image::Format::JPG},
        {"jpeg of 4 bytes", {0xFF, 0xD8, 0xFF, 0xE0}, Image::Format::UNKNOWN},
        {"tiff little-endian", {'I', 'I', 0x2A, 0x00, 0x08}, Image::Format::TIFF},
        {"tiff big-endian", {'M', 'M', 0x00, 0x2A, 0x00}, Image::Format::TIFF},
        {"tiff of 4 bytes", {'I', 'I', 0x2A, 0x00}, Image::Format::UNKNOWN},
        {"webp", withLength({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, 13), Image::Format::WEBP},
        {"riff without webp", withLength({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, 13),
         Image::Format::UNKNOWN},
        {"pvr version 2", pvr2, Image::Format::PVR},
        {"pvr version 3", withLength({'P', 'V', 'R', 3}, 52), Image::Format::PVR},
        {"pvr version 3 short", withLength({'P', 'V', 'R', 3}, 51), Image::Format::UNKNOWN},
        {"pkm", ge::test::makePkm(64, 64, 61, 64, {}), Image::Format::ETC},
        {"pkm with a size too far from its blocks", ge::test::makePkm(64, 64, 60, 64, {}), Image::Format::UNKNOWN},
        {"dds", withLength({'D', 'D', 'S', ' '}, 16), Image::Format::S3TC},
        {"dds of 3 bytes", {'D', 'D', 'S'}, Image::Format::UNKNOWN},
        {"ktx", withLength({0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB}, 16), Image::Format::ATITC},
        {"ktx of 15 bytes", withLength({0xAB, 'K', 'T', 'X'}, 15), Image::Format::UNKNOWN},
        {"anything else", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, Image::Format::UNKNOWN},
    };
    for (const auto& c : cases) {
        // An exact-size copy lets the address checker see any read past the end.
        auto* copy = new unsigned char[c.bytes.size()];
        std::memcpy(copy, c.bytes.data(), c.bytes.size());
        // The length passed is the copy's exact size, so any byte read beyond it is outside the
        // allocation.
        EXPECT_EQ(Image::detectFormat(copy, static_cast<ssize_t>(c.bytes.size())), c.expected) << c.name;
        delete[] copy;
    }
}

// Allocates at least one byte, so empty input still passes a real pointer with length 0.
bool decode(Image& image, const Bytes& bytes) {
    auto* copy = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::memcpy(copy, bytes.data(), bytes.size());
    bool ok = image.initWithImageData(copy, static_cast<ssize_t>(bytes.size()));
    delete[] copy;
    return ok;
}

// Copies getDataLen bytes of the image's pixels so they can be compared as a whole.
Bytes pixelsOf(Image& image) {
    return Bytes(image.getData(), image.getData() + image.getDataLen());
}

TEST(ImageTest, PalettePngWithTransparencyBecomesPremultipliedRgba) {
    ge::test::PngSpec desc;
    desc.width = 2;
    desc.colourType = PNG_COLOR_TYPE_PALETTE;
    desc.palette = {{200, 100, 50}, {255, 255, 255}};
    desc.transparency = {128, 0};
    desc.pixels = {0, 1};
    // Made with new and released, so reference counting frees it rather than scope.
    ge::Image* image = new Image();
    ASSERT_TRUE(decode(*image, ge::test::makePng(desc)));
    EXPECT_EQ(image->getFileType(), Image::Format::PNG);
    EXPECT_EQ(image->getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image->hasPremultipliedAlpha());
    // value x (alpha + 1) >> 8
    EXPECT_EQ(pixelsOf(*image), (Bytes{100, 50, 25, 128, 0, 0, 0, 0}));
    image->release();
}

TEST(ImageTest, RecycledPixelsPassToTheNextImageWithItsOwnPixels) {
    Image::PixelRecycler recycler;
    Image* first = new Image();
    // Both images share one recycler, so releasing the first hands its 64-byte buffer over.
    first->setPixelRecycler(&recycler);
    ASSERT_TRUE(decode(*first, ge::test::makeRgbaPng(4, 4, Bytes(64, 255))));
    const unsigned char* buffer = first->getData();
    first->release();

    Image* second = new Image();
    second->setPixelRecycler(&recycler);
    ASSERT_TRUE(decode(*second, ge::test::makeRgbaPng(1, 2, {200, 100, 50, 128, 9, 9, 9, 255})));
    // The second image needs only 8 bytes, so it gets that same buffer with its own pixels
    // premultiplied into it: 200 x 129 >> 8 = 100.
    EXPECT_EQ(second->getData(), buffer);
    EXPECT_EQ(second->getDataLen(), 8);
    EXPECT_TRUE(second->hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(*second), (Bytes{100, 50, 25, 128, 9, 9, 9, 255}));
    second->release();
}

TEST(ImageTest, PixelRecyclerHandsOutTheSmallestFittingBufferAndKeepsFew) {
    Image::PixelRecycler recycler;
    size_t capacity = 0;
    // give hands over a malloc'd buffer with its size. take returns one at least as large and
    // reports its real size through capacity, and the caller frees it with free.
    auto give = [&](size_t bytes) { recycler.give(static_cast<unsigned char*>(std::malloc(bytes)), bytes); };
    auto takeCapacity = [&](size_t bytes) {
        unsigned char* data = recycler.take(bytes, &capacity);
        EXPECT_NE(data, nullptr);
        std::memset(data, 1, bytes);  // the address checker sees any buffer smaller than asked
        std::free(data);
        return capacity;
    };
    give(100);
    give(50);
    give(70);
    // Of 100, 50 and 70, a request for 40 gets the smallest that fits: 50.
    EXPECT_EQ(takeCapacity(40), 50u);
    // None holds 120: the largest kept (100) goes and a new one is made.
    EXPECT_EQ(takeCapacity(120), 120u);
    // 60 gets 70, which leaves nothing, so 10 gets a new 10-byte buffer.
    EXPECT_EQ(takeCapacity(60), 70u);
    EXPECT_EQ(takeCapacity(10), 10u) << "nothing is left";
    // At most four are kept; the rest are freed at once.
    for (size_t bytes : {11, 12, 13, 14, 15}) give(bytes);
    for (size_t expected : {11, 12, 13, 14}) EXPECT_EQ(takeCapacity(1), expected);
    EXPECT_EQ(takeCapacity(1), 1u);
    // What is still kept when the recycler goes is freed with it.
    give(30);
}

TEST(ImageTest, PngColourTypesGiveTheirPixelFormats) {
    struct Case {
        const char* name;
        ge::test::PngSpec desc;
        PF format;
        Bytes pixels;
    };
    // Each case pairs a PNG description with the pixel format and bytes expected after decoding.
    std::vector<Case> cases;
    {
        ge::test::PngSpec s;
        s.width = 3;
        s.colourType = PNG_COLOR_TYPE_GRAY;
        s.pixels = {0, 128, 255};
        cases.push_back({"grey 8", s, PF::I8, {0, 128, 255}});
    }
    {
        ge::test::PngSpec s;
        s.width = 4;
        s.colourType = PNG_COLOR_TYPE_GRAY;
        s.bitDepth = 2;
        s.pixels = {0x1B};  // 0, 1, 2, 3
        // 2-bit grey is widened by scaling to 255: 1 becomes 85, 2 becomes 170 and 3 becomes 255.
        cases.push_back({"grey 2 widened", s, PF::I8, {0, 85, 170, 255}});
    }
    {
        ge::test::PngSpec s;
        s.width = 2;
        s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        s.pixels = {10, 20, 30, 40};
        cases.push_back({"grey with alpha", s, PF::AI88, {10, 20, 30, 40}});
    }
    {
        ge::test::PngSpec s;
        s.colourType = PNG_COLOR_TYPE_RGB;
        s.pixels = {1, 2, 3};
        cases.push_back({"rgb", s, PF::RGB888, {1, 2, 3}});
    }
    {
        ge::test::PngSpec s;
        s.bitDepth = 16;
        s.pixels = {0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF, 0xFF};
        // 16-bit samples keep their high byte: 0xFF00 gives 255 and 0x8000 gives 128.
        cases.push_back({"rgba 16 stripped", s, PF::RGBA8888, {255, 128, 0, 255}});
    }
    for (auto& c : cases) {
        Image image;
        ASSERT_TRUE(decode(image, ge::test::makePng(c.desc))) << c.name;
        EXPECT_EQ(image.getRenderFormat(), c.format) << c.name;
        EXPECT_EQ(pixelsOf(image), c.pixels) << c.name;
        // Only RGBA results report premultiplied alpha; with alpha 255 the values stay as they
        // are.
        EXPECT_EQ(image.hasPremultipliedAlpha(), c.format == PF::RGBA8888) << c.name;
    }
}

TEST(ImageTest, GzipAndGezEnvelopesUnwrapBeforeDetection) {
    const Bytes png = ge::test::makeRgbaPng(1, 1, {10, 20, 30, 255});
    // Both envelopes are unwrapped first, so detection sees the PNG inside and reports PNG as the
    // file type.
    for (const Bytes& wrapped : {ge::test::gzipOf(png), ge::test::gezOf(png)}) {
        Image image;
        ASSERT_TRUE(decode(image, wrapped));
        EXPECT_EQ(image.getFileType(), Image::Format::PNG);
        EXPECT_EQ(pixelsOf(image), (Bytes{10, 20, 30, 255}));
    }
    Bytes brokenGzip = ge::test::gzipOf(png);
    // Half a gzip stream does not inflate, so the whole decode fails.
    brokenGzip.resize(brokenGzip.size() / 2);
    Image image;
    EXPECT_FALSE(decode(image, brokenGzip));
}

TEST(ImageTest, JpegTiffAndWebpDecodeThroughTheirLibraries) {
    Bytes grey(8 * 8, 200);
    Image jpegGrey;
    ASSERT_TRUE(decode(jpegGrey, ge::test::makeJpeg(8, 8, 1, grey)));
    EXPECT_EQ(jpegGrey.getRenderFormat(), PF::I8);
    EXPECT_EQ(jpegGrey.getDataLen(), 64);
    // JPEG is lossy, so values are checked within a tolerance; index 27 is one pixel of the flat
    // grey.
    EXPECT_NEAR(jpegGrey.getData()[27], 200, 2);

    Bytes rgb;
    for (int i = 0; i < 16 * 8; ++i) rgb.insert(rgb.end(), {250, 10, 10});
    Image jpegRgb;
    ASSERT_TRUE(decode(jpegRgb, ge::test::makeJpeg(16, 8, 3, rgb)));
    EXPECT_EQ(jpegRgb.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(jpegRgb.getWidth(), 16);
    EXPECT_EQ(jpegRgb.getDataLen(), 16 * 8 * 3);
    EXPECT_NEAR(jpegRgb.getData()[0], 250, 4);
    EXPECT_FALSE(jpegRgb.hasPremultipliedAlpha());

    // Straight alpha in the file comes out premultiplied, top row first.
    const Bytes rgba = {200, 100, 0, 128, 0, 0, 255, 255};
    Image tiff;
    ASSERT_TRUE(decode(tiff, ge::test::makeTiff(ge::test::makeTempDir("tiff") / "a.tif", 1, 2, rgba)));
    EXPECT_EQ(tiff.getFileType(), Image::Format::TIFF);
    EXPECT_EQ(tiff.getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(tiff.hasPremultipliedAlpha());
    Bytes tiffPixels = pixelsOf(tiff);
    ASSERT_EQ(tiffPixels.size(), 8u);
    // 200 at alpha 128 premultiplies to about 100; the opaque second pixel stays as it is.
    EXPECT_NEAR(tiffPixels[0], 100, 1);
    EXPECT_EQ(tiffPixels[3], 128);
    EXPECT_EQ(Bytes(tiffPixels.begin() + 4, tiffPixels.end()), (Bytes{0, 0, 255, 255}));

    Image webp;
    ASSERT_TRUE(decode(webp, ge::test::makeLosslessWebp(1, 2, rgba)));
    EXPECT_EQ(webp.getRenderFormat(), PF::RGBA8888);
    // WebP pixels keep straight alpha, unlike the TIFF and PNG paths.
    EXPECT_FALSE(webp.hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(webp), rgba);
}

TEST(ImageTest, LoadsFilesThroughTheFileService) {
    auto dir = ge::test::makeTempDir("images");
    const Bytes png = ge::test::makeRgbaPng(2, 1, {1, 2, 3, 255, 4, 5, 6, 255});
    std::ofstream(dir / "two.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    Image image;
    // The path given is recorded and returned by getFilePath.
    ASSERT_TRUE(image.initWithImageFile((dir / "two.png").string()));
    EXPECT_EQ(image.getFilePath(), (dir / "two.png").string());
    EXPECT_EQ(image.getWidth(), 2);
    Image missing;
    EXPECT_FALSE(missing.initWithImageFile((dir / "none.png").string()));
    // A missing file leaves no pixels.
    EXPECT_EQ(missing.getData(), nullptr);
}

TEST(ImageTest, RawDataIsCopiedWhenItHoldsEveryPixel) {
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    Image image;
    // A width of 0 is refused, and so are 4 bytes for 2 x 1 at 8 bits per component, which needs
    // 8; 8 bytes are accepted.
    EXPECT_FALSE(image.initWithRawData(rgba.data(), 8, 0, 1, 8, false));
    EXPECT_FALSE(image.initWithRawData(rgba.data(), 4, 2, 1, 8, false));
    ASSERT_TRUE(image.initWithRawData(rgba.data(), 8, 2, 1, 8, true));
    EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
    EXPECT_EQ(pixelsOf(image), rgba);
    // The image's own pixels, taken again (the address checker sees any read of freed pixels).
    ASSERT_TRUE(image.initWithRawData(image.getData(), image.getDataLen(), 1, 2, 8, false));
    EXPECT_EQ(pixelsOf(image), rgba);
    EXPECT_EQ(image.getHeight(), 2);
}

// Raw pixels replace the pixels, levels, size and format of the picture held,
// but they come from no file: the file type the image had stays.
TEST(ImageTest, RawPixelsReplaceThePictureButKeepItsFileType) {
    // S3TC is off so the DDS case decodes to pixels rather than passing its blocks through.
    ge::Configuration::getInstance()->setSupportsS3TC(false);
    struct Case {
        const char* name;
        Bytes before;
        Image::Format fileType;
    };
    const std::vector<Case> cases = {
        {"a new image", {}, Image::Format::UNKNOWN},
        {"a png", ge::test::makeRgbaPng(8, 8, Bytes(8 * 8 * 4, 90)), Image::Format::PNG},
        {"a jpeg", ge::test::makeJpeg(16, 8, 3, Bytes(16 * 8 * 3, 77)), Image::Format::JPG},
        {"a tga", ge::test::makeTga(2, 1, 2, 24, false, {1, 2, 3, 4, 5, 6}), Image::Format::TGA},
        {"dds levels", ge::test::makeDds(8, 8, 4, "DXT1", Bytes(4 * 8 + 3 * 8, 0x55)), Image::Format::S3TC},
    };
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        // A new image is not decoded at all, so its file type stays UNKNOWN.
        if (!c.before.empty()) ASSERT_TRUE(decode(image, c.before));
        ASSERT_EQ(image.getFileType(), c.fileType);
        ASSERT_TRUE(image.initWithRawData(rgba.data(), 8, 2, 1, 8, false));
        EXPECT_EQ(image.getFileType(), c.fileType);
        EXPECT_EQ(pixelsOf(image), rgba);
        EXPECT_EQ(image.getWidth(), 2);
        EXPECT_EQ(image.getHeight(), 1);
        EXPECT_EQ(image.getRenderFormat(), PF::RGBA8888);
        EXPECT_FALSE(image.hasPremultipliedAlpha());
        // Raw pixels leave no mipmap levels, and level 0's address is null even after a DDS with
        // four levels.
        EXPECT_EQ(image.getNumberOfMipmaps(), 0);
        EXPECT_EQ(image.getMipmaps()[0].address, nullptr);
    }
#if defined(__SANITIZE_ADDRESS__)
    // The leak check runs inside the test, so any replaced picture whose pixels were never freed
    // is reported here.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "pixels were lost (the leak report above names them)";
#endif
}

TEST(ImageTest, DdsLevelsDecodeWithoutS3tcAndPassThroughWithIt) {
    auto* configuration = ge::Configuration::getInstance();
    // One DXT5 block: alpha 0 -> 255 all index 7, colour white index 0.
    Bytes block = {0, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0};
    Bytes levels = block;                                     // 4x4
    levels.insert(levels.end(), block.begin(), block.end());  // 2x2
    levels.insert(levels.end(), block.begin(), block.end());  // 1x1
    const Bytes dds = ge::test::makeDds(4, 4, 3, "DXT5", levels);

    configuration->setSupportsS3TC(false);
    Image decoded;
    ASSERT_TRUE(decode(decoded, dds));
    EXPECT_EQ(decoded.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(decoded.getNumberOfMipmaps(), 3);
    // The three levels hold 16 + 4 + 1 pixels at 4 bytes each: 84 bytes.
    EXPECT_EQ(decoded.getDataLen(), (16 + 4 + 1) * 4);
    EXPECT_EQ(Bytes(decoded.getData(), decoded.getData() + 4), (Bytes{248, 255, 248, 255}));
    // Level 1 is 2 x 2, so it holds 16 bytes.
    EXPECT_EQ(decoded.getMipmaps()[1].len, 16);
    // Levels below 4 x 4 hold no whole block: they stay transparent black.
    EXPECT_EQ(decoded.getMipmaps()[2].address[3], 0);

    configuration->setSupportsS3TC(true);
    Image passed;
    ASSERT_TRUE(decode(passed, dds));
    EXPECT_EQ(passed.getRenderFormat(), PF::S3TC_DXT5);
    // Passed through, each level keeps its 16-byte block, so level 1 starts 16 bytes in and even
    // the 1 x 1 level is 16 bytes.
    EXPECT_EQ(passed.getMipmaps()[1].address, passed.getData() + 16);
    EXPECT_EQ(passed.getMipmaps()[2].len, 16);
    configuration->setSupportsS3TC(false);

    // A level count of 0 means one level.
    Image single;
    // The last 8 bytes of the block above serve as one DXT1 block.
    ASSERT_TRUE(decode(single, ge::test::makeDds(4, 4, 0, "DXT1", Bytes(block.begin() + 8, block.end()))));
    EXPECT_EQ(single.getNumberOfMipmaps(), 1);

    // Levels stop at 1 x 1 whatever count the header gives.
    Image cut;
    ASSERT_TRUE(decode(cut, ge::test::makeDds(4, 4, 100, "DXT1", Bytes(3 * 8, 0))));
    // 4 x 4 halves to 2 x 2 and then 1 x 1, so a count of 100 becomes 3.
    EXPECT_EQ(cut.getNumberOfMipmaps(), 3);
}

TEST(ImageTest, KtxAtcLevelsSkipTheirSizeFields) {
    auto* configuration = ge::Configuration::getInstance();
    // ATC RGB, mode flag clear, endpoint 0 = 0x001F, all indices 0.
    Bytes block = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    // Three 8-byte levels of 4 x 4 and smaller.
    const Bytes ktx = ge::test::makeKtx(0x8C92, 4, 4, {block, block, block}, 3, 8);
    configuration->setSupportsATITC(false);
    Image decoded;
    ASSERT_TRUE(decode(decoded, ktx));
    EXPECT_EQ(decoded.getRenderFormat(), PF::RGBA8888);
    EXPECT_EQ(decoded.getNumberOfMipmaps(), 3);
    EXPECT_EQ(Bytes(decoded.getData(), decoded.getData() + 4), (Bytes{248, 4, 0, 255}));

    configuration->setSupportsATITC(true);
    Image passed;
    ASSERT_TRUE(decode(passed, ktx));
    EXPECT_EQ(passed.getRenderFormat(), PF::ATC_RGB);
    // Level 1 starts after level 0's 8 bytes and level 1's own 4-byte size field, so at offset 12.
    EXPECT_EQ(passed.getMipmaps()[1].address, passed.getData() + 8 + 4);
    EXPECT_EQ(passed.getMipmaps()[1].address[0], 0x1F);
    configuration->setSupportsATITC(false);
}

TEST(ImageTest, PkmDecodesToRgbUnlessTheGpuClaimsEtc) {
    // Individual mode, base colour 0x88 everywhere, table 0, every index 0: +2.
    const Bytes block = {0x88, 0x88, 0x88, 0x00, 0, 0, 0, 0};
    Bytes blocks;
    for (int i = 0; i < 4; ++i) blocks.insert(blocks.end(), block.begin(), block.end());
    // Blocks cover 8 x 8 but the picture is 6 x 5, so the decoded output is cut to 6 x 5 x 3 = 90
    // bytes.
    const Bytes pkm = ge::test::makePkm(8, 8, 6, 5, blocks);
    Image image;
    ASSERT_TRUE(decode(image, pkm));
    EXPECT_EQ(image.getRenderFormat(), PF::RGB888);
    EXPECT_EQ(image.getWidth(), 6);
    EXPECT_EQ(image.getDataLen(), 6 * 5 * 3);
    // The last byte of the cut output still holds the decoded block value.
    EXPECT_EQ(image.getData()[6 * 5 * 3 - 1], 138);

    // When the GPU claims ETC support, this PKM is refused rather than passed through.
    ge::Configuration::getInstance()->setSupportsETC(true);
    Image refused;
    EXPECT_FALSE(decode(refused, pkm));
    ge::Configuration::getInstance()->setSupportsETC(false);
}

TEST(ImageTest, TgaTrueColourAndGreyLoadBottomRowFirst) {
    Image rgb;
    ASSERT_TRUE(decode(rgb, ge::test::makeTga(2, 1, 2, 24, false, {1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(rgb.getFileType(), Image::Format::TGA);
    EXPECT_EQ(rgb.getRenderFormat(), PF::RGB888);
    EXPECT_FALSE(rgb.hasPremultipliedAlpha());
    // TGA stores blue, green, red, and the loader swaps to RGB: 1, 2, 3 becomes 3, 2, 1.
    EXPECT_EQ(pixelsOf(rgb), (Bytes{3, 2, 1, 6, 5, 4}));

    Image grey;
    ASSERT_TRUE(decode(grey, ge::test::makeTga(3, 2, 1, 8, false, {7, 9})));
    EXPECT_EQ(grey.getRenderFormat(), PF::I8);

    // 16-bit pixels are A1 R5 G5 B5 in the file and R5 G5 B5 A1 for GL.
    Image packed;
    // The little-endian value 0x801F has the alpha bit set and blue 31. Moved to R5 G5 B5 A1, blue
    // shifts left by one to 0x3E, and alpha 1 makes 0x3F.
    ASSERT_TRUE(decode(packed, ge::test::makeTga(2, 1, 1, 16, false, {0x1F, 0x80})));  // opaque blue
    EXPECT_EQ(packed.getRenderFormat(), PF::RGB5A1);
    uint16_t value;
    std::memcpy(&value, packed.getData(), 2);
    EXPECT_EQ(value, 0x003F);

    // An ID field is skipped rather than read as pixels.
    Image withId;
    // The last argument places a 3-byte ID field before the pixel; the first pixel byte must still
    // be 42.
    ASSERT_TRUE(decode(withId, ge::test::makeTga(3, 1, 1, 8, false, {42}, 3)));
    EXPECT_EQ(withId.getData()[0], 42);
}

// Files that end early, lie about their sizes or name what cannot be read: each
// must fail without reading or writing outside its buffers (the address
// sanitizer watches), without leaking, and leave the image empty.
TEST(ImageTest, MalformedFilesOfEveryFormatFail) {
    auto* configuration = ge::Configuration::getInstance();
    // NPOT is on so that size alone causes no refusal, and PVRTC is off so PVRTC data must be
    // decoded.
    configuration->setSupportsNPOT(true);
    configuration->setSupportsPVRTC(false);

    const Bytes png = ge::test::makeRgbaPng(8, 8, Bytes(8 * 8 * 4, 90));
    Bytes hugePng = ge::test::makeRgbaPng(1, 1, {0, 0, 0, 0});
    // IHDR width 100000 (and a CRC that no longer matches).
    hugePng[16] = 0x00, hugePng[17] = 0x01, hugePng[18] = 0x86, hugePng[19] = 0xA0;
    const Bytes jpeg = ge::test::makeJpeg(16, 16, 3, Bytes(16 * 16 * 3, 77));
    const Bytes tiff = ge::test::makeTiff(ge::test::makeTempDir("bad-tiff") / "b.tif", 4, 4, Bytes(64, 5));
    const Bytes webp = ge::test::makeLosslessWebp(4, 4, Bytes(64, 9));
    const Bytes dxt1Block(8, 0x55);

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"png cut in half", Bytes(png.begin(), png.begin() + png.size() / 2)},
        {"png of enormous size", hugePng},
        {"jpeg cut after its header", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 3)},
        {"jpeg of 5 bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}},
        {"tiff cut in half", Bytes(tiff.begin(), tiff.begin() + tiff.size() / 2)},
        {"tiff header only", {'I', 'I', 0x2A, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"webp cut in half", Bytes(webp.begin(), webp.begin() + webp.size() / 2)},
        {"pvr2 promising more data than it has", ge::test::makePvr2(4, 4, 0x12, Bytes(16, 1), 64)},
        {"pvr2 rgba level short of its pixels", ge::test::makePvr2(4, 4, 0x12, Bytes(16, 1))},
        {"pvr2 pvrtc level short", ge::test::makePvr2(16, 16, 0x19, Bytes(40, 1))},
        {"pvr2 unknown code", ge::test::makePvr2(4, 4, 0x55, Bytes(64, 1))},
        {"pvr2 of zero width", ge::test::makePvr2(0, 4, 0x12, Bytes(64, 1))},
        {"pvr3 metadata beyond the end", ge::test::makePvr3(2, 2, 0x0808080861626772ull, 1, {}, 0, Bytes(4, 0))},
        {"pvr3 with 17 levels", ge::test::makePvr3(1, 1, 0x0808080861626772ull, 17, Bytes(17 * 16, 0))},
        {"pvr3 declaring more levels than present", ge::test::makePvr3(4, 4, 0x0808080861626772ull, 3, Bytes(64, 0))},
        {"pvr3 etc1 level short", ge::test::makePvr3(8, 8, 6, 1, Bytes(16, 0))},
        {"pvr3 huge", ge::test::makePvr3(1u << 20, 1u << 20, 0x0808080861626772ull, 1, Bytes(16, 0))},
        {"pkm without its blocks", ge::test::makePkm(64, 64, 64, 64, Bytes(8, 0))},
        {"pkm of zero size", ge::test::makePkm(0, 0, 0, 0, Bytes(8, 0))},
        {"dds header cut", withLength({'D', 'D', 'S', ' '}, 100)},
        {"dds level short", ge::test::makeDds(64, 64, 1, "DXT1", dxt1Block)},
        {"dds missing its smaller levels", ge::test::makeDds(64, 64, 7, "DXT1", Bytes(64 * 8, 0))},
        {"dds of unknown code", ge::test::makeDds(4, 4, 1, "ATI2", Bytes(16, 0))},
        {"dds of enormous size", ge::test::makeDds(0xFFFFFFFF, 0xFFFFFFFF, 1, "DXT1", dxt1Block)},
        {"ktx key-value data beyond the end", [] {
             Bytes ktx = ge::test::makeKtx(0x8C92, 4, 4, {Bytes(8, 0)}, 1);
             // The word at offset 60 is set huge, so the key-value data would run past the end.
             ge::test::put32(ktx, 60, 0x7FFFFFF0);
             return ktx;
         }()},
        {"ktx second level missing", ge::test::makeKtx(0x8C92, 8, 8, {Bytes(32, 0)}, 2)},
        {"ktx without levels", ge::test::makeKtx(0x8C92, 4, 4, {Bytes(8, 0)}, 0)},
        {"ktx of another format", ge::test::makeKtx(0x1908, 4, 4, {Bytes(64, 0)}, 1)},
        {"tga of 10 bytes", Bytes(10, 0)},
        {"tga pixels short", ge::test::makeTga(2, 4, 4, 32, false, Bytes(60, 1))},
        {"tga run-length stream short", ge::test::makeTga(10, 4, 4, 24, false, {0x83, 1, 2, 3, 0x05, 1, 2})},
        {"tga run longer than the image", ge::test::makeTga(10, 2, 1, 8, false, {0xFF, 1})},
        {"tga of 64-bit pixels", ge::test::makeTga(2, 1, 1, 64, false, Bytes(8, 0))},
        {"tga of 15-bit pixels", ge::test::makeTga(2, 1, 1, 15, false, Bytes(2, 0))},
        {"tga colour-mapped", ge::test::makeTga(1, 1, 1, 8, false, Bytes(1, 0))},
        {"tga grey of 16 bits", ge::test::makeTga(3, 1, 1, 16, false, Bytes(2, 0))},
        {"tga of zero size", ge::test::makeTga(2, 0, 0, 32, false, {})},
        {"gez of a lying length", [] {
             Bytes gez = ge::test::gezOf(Bytes(100, 1));
             // Overwriting byte 12 gives the envelope a stated length its stream cannot meet.
             gez[12] = 0x7F;
             return gez;
         }()},
    };
    for (const auto& c : cases) {
        Image image;
        // A failure must also reset width, height, levels and format, not only return false.
        EXPECT_FALSE(decode(image, c.bytes)) << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getNumberOfMipmaps(), 0) << c.name;
        EXPECT_EQ(image.getWidth(), 0) << c.name;
        EXPECT_EQ(image.getHeight(), 0) << c.name;
        EXPECT_EQ(image.getRenderFormat(), PF::NONE) << c.name;
    }
    Image nothing;
    // A null pointer and a zero length are both refused.
    EXPECT_FALSE(nothing.initWithImageData(nullptr, 10));
    EXPECT_FALSE(nothing.initWithImageData(png.data(), 0));
}

// What the process writes to standard error (the file descriptor itself, as a
// library writes it) while this lives.
class StandardErrorText {
  public:
    // stderr is flushed so earlier buffered text is not captured. Descriptor 2 is then saved and
    // pointed at a temporary file, which also catches writes that bypass stdio.
    StandardErrorText() {
        std::fflush(stderr);
        _file = std::tmpfile();
        _saved = dup(STDERR_FILENO);
        dup2(fileno(_file), STDERR_FILENO);
    }
    ~StandardErrorText() {
        restore();
        std::fclose(_file);
    }
    // Restores descriptor 2 first, so later writes are not captured, then reads the whole file
    // from its start.
    std::string text() {
        restore();
        std::string text;
        std::rewind(_file);
        char buffer[512];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, _file)) > 0;) text.append(buffer, n);
        return text;
    }

  private:
    void restore() {
        // _saved of -1 means the descriptor is already restored, so restore acts once whether text
        // or the destructor calls it.
        if (_saved < 0) return;
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        _saved = -1;
    }
    std::FILE* _file = nullptr;
    int _saved = -1;
};

// The sink is a lambda without captures, so collected lines go to these globals under this mutex.
std::mutex gLoggedMutex;
std::vector<std::string> gLogged;

// The engine's log lines while this lives.
class LoggedLines {
  public:
    // Clears lines left by an earlier instance before installing the sink; the destructor removes
    // it.
    LoggedLines() {
        std::lock_guard<std::mutex> lock(gLoggedMutex);
        gLogged.clear();
        ge::setLogSink([](const char* line) {
            std::lock_guard<std::mutex> lock(gLoggedMutex);
            gLogged.emplace_back(line);
        });
    }
    ~LoggedLines() { ge::setLogSink(nullptr); }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(gLoggedMutex);
        return gLogged;
    }
};

// The offset of the first chunk of that type in a PNG file (its length field).
size_t pngChunk(const Bytes& png, const char* type) {
    // Starts after the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, its data
    // and a 4-byte CRC, so the next chunk is 12 + length further on.
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = static_cast<size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], type, 4) == 0) return at;
        at += 12 + length;
    }
    // Returns 0 after recording a failure, so callers still get an offset.
    ADD_FAILURE() << "no " << type << " chunk";
    return 0;
}

// Gives the chunk at that offset a checksum that matches its bytes again.
Bytes withFixedCrc(Bytes png, size_t chunk) {
    const size_t length = static_cast<size_t>(png[chunk]) << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 | png[chunk + 3];
    // The CRC covers the type and data, 4 + length bytes, and is written big-endian at chunk + 8 +
    // length.
    const uLong crc = crc32(0, &png[chunk + 4], static_cast<uInt>(4 + length));
    for (int i = 0; i < 4; ++i) png[chunk + 8 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return png;
}

// A corrupt PNG is refused with one log line that names libpng's reason, and
// nothing of it reaches standard error. The image is left empty: no pixels, no
// size, no pixel format.
TEST(ImageTest, CorruptPngsAreRefusedQuietlyAndLeaveTheImageEmpty) {
    const Bytes png = ge::test::makeRgbaPng(8, 8, Bytes(8 * 8 * 4, 90));
    const size_t ihdr = pngChunk(png, "IHDR"), idat = pngChunk(png, "IDAT"), iend = pngChunk(png, "IEND");
    auto changed = [&](size_t at, unsigned char value, bool fixCrc) {
        Bytes bytes = png;
        bytes[at] = value;
        // Bytes before IDAT belong to IHDR, so the CRC of the chunk that was changed is
        // recomputed; without fixCrc the checksum stays mismatched.
        return fixCrc ? withFixedCrc(bytes, at < idat ? ihdr : idat) : bytes;
    };
    // An IDAT chunk holding the first row only, then the end.
    Bytes shortRows(png.begin(), png.begin() + static_cast<long>(idat));
    {
        // One row is a filter byte plus 8 RGBA pixels, 33 bytes, while the header declares 8 rows.
        Bytes row(1 + 8 * 4, 90);
        row[0] = 0;  // no filter
        uLongf length = compressBound(static_cast<uLong>(row.size()));
        // Room for the 8-byte header, the compressed data and the 4-byte CRC; it is resized once
        // compress gives the real length.
        Bytes chunk(8 + length + 4);
        compress(&chunk[8], &length, row.data(), static_cast<uLong>(row.size()));
        chunk.resize(8 + length + 4);
        for (int i = 0; i < 4; ++i) chunk[i] = static_cast<unsigned char>(length >> (24 - 8 * i));
        std::memcpy(&chunk[4], "IDAT", 4);
        chunk = withFixedCrc(chunk, 0);
        shortRows.insert(shortRows.end(), chunk.begin(), chunk.end());
        shortRows.insert(shortRows.end(), png.begin() + static_cast<long>(iend), png.end());
    }
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // IHDR data starts 8 bytes into its chunk, with width at 0, bit depth at 8 and colour type at
    // 9. The compressed data of IDAT starts at idat + 8.
    const std::vector<Case> cases = {
        {"cut in half", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
        {"cut after its header", Bytes(png.begin(), png.begin() + static_cast<long>(idat))},
        {"header with a wrong checksum", changed(ihdr + 8 + 3, 9, false)},
        {"bit depth 3", changed(ihdr + 8 + 8, 3, true)},
        {"colour type 7", changed(ihdr + 8 + 9, 7, true)},
        {"pixel data with a wrong checksum", changed(idat + 8 + 5, 0xEE, false)},
        {"pixel data that does not inflate", changed(idat + 8, 0xFF, true)},
        {"pixel data short of its rows", shortRows},
        {"no pixel data", [&] {
             Bytes bytes(png.begin(), png.begin() + static_cast<long>(idat));
             bytes.insert(bytes.end(), png.begin() + static_cast<long>(iend), png.end());
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        Image image;
        LoggedLines logged;
        // text() is read right after decoding and restores descriptor 2, so failure messages print
        // normally.
        StandardErrorText standardError;
        EXPECT_FALSE(decode(image, c.bytes)) << c.name;
        EXPECT_EQ(standardError.text(), "") << c.name;
        EXPECT_EQ(image.getData(), nullptr) << c.name;
        EXPECT_EQ(image.getDataLen(), 0) << c.name;
        EXPECT_EQ(image.getWidth(), 0) << c.name;
        EXPECT_EQ(image.getHeight(), 0) << c.name;
        EXPECT_EQ(image.getRenderFormat(), PF::NONE) << c.name;
        const auto lines = logged.lines();
        // Exactly one log line per file, with libpng's reason in parentheses after the fixed
        // prefix.
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find("Image: cannot decode a buffer: corrupt or truncated PNG data ("), std::string::npos)
            << c.name << ": " << lines[0];
    }
}

// A picture decoded into an image that already holds one takes its place: the
// first one's pixels are freed (the leak checker of the sanitizer build runs
// here at once, and again at the program's end), and nothing of it stays, also
// when the second one cannot be read.
TEST(ImageTest, APictureDecodedIntoAUsedImageFreesTheOneBefore) {
    const Bytes png = ge::test::makeRgbaPng(8, 8, Bytes(8 * 8 * 4, 90));
    const Bytes smallPng = ge::test::makeRgbaPng(4, 2, Bytes(4 * 2 * 4, 200));
    const Bytes jpeg = ge::test::makeJpeg(16, 8, 3, Bytes(16 * 8 * 3, 77));
    const Bytes greyJpeg = ge::test::makeJpeg(2, 2, 1, Bytes(2 * 2, 30));
    struct Case {
        const char* name;
        // The references point at vectors that outlive the cases.
        const Bytes& first;
        const Bytes& second;
        int width, height;
        PF format;
    };
    const Bytes broken(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    const std::vector<Case> cases = {
        {"png then png", png, smallPng, 4, 2, PF::RGBA8888},
        {"png then jpeg", png, jpeg, 16, 8, PF::RGB888},
        {"jpeg then png", jpeg, smallPng, 4, 2, PF::RGBA8888},
        {"jpeg then jpeg", jpeg, greyJpeg, 2, 2, PF::I8},
        {"png then a png that cannot be read", png, broken, 0, 0, PF::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        ASSERT_TRUE(decode(image, c.first));
        // The second decode succeeds exactly when a width is expected; a failed one empties the
        // image rather than keeping the first picture.
        EXPECT_EQ(decode(image, c.second), c.width > 0);
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_EQ(image.getRenderFormat(), c.format);
        if (c.width > 0) {
            // Bytes per pixel are 4 for RGBA, 3 for RGB and 1 for grey, so the small PNG needs 4 x
            // 2 x 4 = 32.
            const ssize_t bytesPerPixel = c.format == PF::RGBA8888 ? 4 : c.format == PF::RGB888 ? 3 : 1;
            EXPECT_EQ(image.getDataLen(), c.width * c.height * bytesPerPixel);
        } else {
            EXPECT_EQ(image.getData(), nullptr);
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "pixels were lost (the leak report above names them)";
#endif
}

// Whichever way a picture is asked for, one that cannot be had leaves the image
// empty: nothing of the picture it held before stays (neither its pixels, its
// levels, its size, its format nor its file type), and the failure is logged.
TEST(ImageTest, AnyFailureAfterAPictureLeavesTheImageEmpty) {
    auto* configuration = ge::Configuration::getInstance();
    configuration->setSupportsS3TC(false);
    const Bytes png = ge::test::makeRgbaPng(8, 8, Bytes(8 * 8 * 4, 90));
    const Bytes dds = ge::test::makeDds(8, 8, 4, "DXT1", Bytes(4 * 8 + 3 * 8, 0x55));
    const Bytes rgba(4 * 4 * 4, 7);
    const auto dir = ge::test::makeTempDir("failing-images");
    // Writes the bytes to a file in the temporary folder and returns its path.
    auto file = [&dir](const char* name, const Bytes& bytes) {
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    };
    const std::string emptyFile = file("empty.png", {});
    const std::string cutFile = file("cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));

    struct Before {
        const char* name;
        std::function<bool(Image&)> init;
    };
    // The DDS case also checks for four levels, so a failure must clear levels too. The raw case
    // gives 64 bytes for 4 x 4 at 8 bits per component.
    const std::vector<Before> befores = {
        {"a png", [&](Image& image) { return decode(image, png); }},
        {"dds levels", [&](Image& image) { return decode(image, dds) && image.getNumberOfMipmaps() == 4; }},
        {"raw pixels", [&](Image& image) { return image.initWithRawData(rgba.data(), 64, 4, 4, 8, true); }},
    };
    struct Failure {
        const char* name;
        std::function<bool(Image&)> init;
    };
    // Covers byte input that is empty, null, of negative length, truncated, unrecognised or a
    // broken envelope; files that are missing, empty, truncated or a folder, through both file
    // entry points; and raw pixels that are zero-width, null, short, of negative length or too
    // wide.
    const std::vector<Failure> failures = {
        {"0 bytes", [&](Image& image) { return image.initWithImageData(png.data(), 0); }},
        {"no bytes at all", [&](Image& image) { return image.initWithImageData(nullptr, 10); }},
        {"a negative length", [&](Image& image) { return image.initWithImageData(png.data(), -1); }},
        {"a truncated png", [&](Image& image) { return decode(image, Bytes(png.begin(), png.begin() + 40)); }},
        {"an unknown format",
         [&](Image& image) {
             return decode(image, Bytes{'h', 'e', 'l', 'l', 'o', 0, 1, 2});
         }},
        {"a gzip envelope that does not inflate",
         [&](Image& image) {
             // A gzip header followed by bytes that do not inflate.
             return decode(image, Bytes{0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3, 0xFF, 0xFF});
         }},
        {"a missing file", [&](Image& image) { return image.initWithImageFile((dir / "none.png").string()); }},
        {"an empty file", [&](Image& image) { return image.initWithImageFile(emptyFile); }},
        {"a truncated file", [&](Image& image) { return image.initWithImageFileThreadSafe(cutFile); }},
        {"a folder", [&](Image& image) { return image.initWithImageFileThreadSafe(dir.string()); }},
        {"raw pixels of no width",
         [&](Image& image) { return image.initWithRawData(rgba.data(), 64, 0, 4, 8, false); }},
        {"raw pixels without bytes", [&](Image& image) { return image.initWithRawData(nullptr, 64, 4, 4, 8, false); }},
        {"raw pixels short of their size",
         [&](Image& image) { return image.initWithRawData(rgba.data(), 63, 4, 4, 8, false); }},
        {"raw pixels of a negative length",
         [&](Image& image) { return image.initWithRawData(rgba.data(), -64, 4, 4, 8, false); }},
        {"raw pixels too large",
         [&](Image& image) { return image.initWithRawData(rgba.data(), 64, Image::kMaxDimension + 1, 1, 8, false); }},
    };
    for (const Before& before : befores) {
        for (const Failure& failure : failures) {
            SCOPED_TRACE(std::string(before.name) + ", then " + failure.name);
            Image image;
            // Each failure is tried on a fresh image that already holds a picture, so a failure
            // cannot pass by leaving an image that was empty anyway.
            ASSERT_TRUE(before.init(image));
            ASSERT_NE(image.getData(), nullptr);
            LoggedLines logged;
            EXPECT_FALSE(failure.init(image));
            EXPECT_EQ(image.getData(), nullptr);
            EXPECT_EQ(image.getDataLen(), 0);
            EXPECT_EQ(image.getWidth(), 0);
            EXPECT_EQ(image.getHeight(), 0);
            EXPECT_EQ(image.getNumberOfMipmaps(), 0);
            EXPECT_EQ(image.getMipmaps()[0].address, nullptr);
            EXPECT_EQ(image.getRenderFormat(), PF::NONE);
            EXPECT_EQ(image.getFileType(), Image::Format::UNKNOWN);
            const auto lines = logged.lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                // rfind from position 0 checks that the line starts with the prefix.
                return line.rfind("Image: cannot ", 0) == 0;
            })) << "no line says why";
        }
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "pixels were lost (the leak report above names them)";
#endif
}

}  // namespace
