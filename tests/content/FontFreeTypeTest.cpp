/*
 * Tests FreeType-backed fonts built from the bundled Impact face: glyph bitmaps and metrics,
 * sharing of font file bytes through a reference-counted cache, refusal of bad files, kerning
 * arrays, outlines at content scale 2, and behaviour across a library shutdown. Fonts are held in
 * FontPtr so that release() runs when they leave scope, and the impact helper creates one with
 * dynamic glyph collection. The last tests check makeDistanceMap, which pads a coverage bitmap by
 * three pixels on every side and maps each pixel's distance from the glyph edge to a byte around
 * 128.
 */
#include "content/DistanceMap.h"
#include "content/FontAtlas.h"
#include "content/FontFixture.h"
#include "content/FontFreeType.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using ge::FontFreeType;
using ge::GlyphCollection;

// Fonts are reference counted, so the deleter calls release rather than delete.
struct FontDeleter {
    void operator()(FontFreeType* font) const { font->release(); }
};
using FontPtr = std::unique_ptr<FontFreeType, FontDeleter>;

class FontFreeTypeTest : public ge::test::FontFixture {
  protected:
    FontPtr impact(int size, bool distanceField = false, int outline = 0) {
        FontPtr font(
            FontFreeType::create(impactPath(), size, GlyphCollection::DYNAMIC, nullptr, distanceField, outline));
        // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
        // returns a value, so callers check for null themselves.
        EXPECT_NE(font, nullptr);
        return font;
    }
};

TEST_F(FontFreeTypeTest, GlyphOfALetterASpaceAndAMissingCharacter) {
    FontPtr font = impact(24);
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->getFontMaxHeight(), 24);
    EXPECT_GT(font->getFontAscender(), 0);
    EXPECT_LT(font->getFontAscender(), font->getFontMaxHeight());

    std::vector<unsigned char> bitmap;
    long width = 0, height = 0;
    ge::Rect rect;
    int advance = 0;
    ASSERT_TRUE(font->getGlyphBitmap(u'H', bitmap, width, height, rect, advance));
    // Without an outline there is one byte per pixel.
    EXPECT_EQ(bitmap.size(), static_cast<size_t>(width * height));
    EXPECT_GT(width, 5);
    EXPECT_GT(height, 10);
    EXPECT_LT(rect.origin.y, -10);  // the top lies well above the baseline
    EXPECT_NEAR(rect.size.height, height, 1);
    EXPECT_GT(advance, width / 2);
    EXPECT_EQ(*std::max_element(bitmap.begin(), bitmap.end()), 255);  // solid stems

    // A space has no bitmap yet still reports a positive advance. A character the face lacks
    // reports neither.
    EXPECT_FALSE(font->getGlyphBitmap(u' ', bitmap, width, height, rect, advance));
    EXPECT_GT(advance, 0);
    EXPECT_FALSE(font->getGlyphBitmap(u'\u4E00', bitmap, width, height, rect, advance));
    EXPECT_EQ(advance, 0);
}

TEST_F(FontFreeTypeTest, FontFileBytesAreSharedAndDroppedWithTheLastFont) {
    // Entries are keyed by font path, and each one counts the fonts that use its bytes.
    auto& cache = FontFreeType::fontDataCache();
    auto count = [&]() {
        auto it = cache.find(impactPath());
        return it == cache.end() ? 0 : it->second.referenceCount;
    };
    FontPtr first = impact(20);
    EXPECT_EQ(count(), 1);
    FontPtr second = impact(30);
    EXPECT_EQ(count(), 2);
    first.reset();
    EXPECT_EQ(count(), 1);
    second.reset();
    // The entry itself is removed once the last font is released, rather than being kept with a
    // count of 0.
    EXPECT_EQ(cache.count(impactPath()), 0u);
}

TEST_F(FontFreeTypeTest, MissingEmptyOrGarbageFontFilesGiveNoFont) {
    auto dir = ge::test::makeTempDir("fonts");
    const std::string files[] = {
        (dir / "missing.ttf").string(),
        writeFile(dir / "empty.ttf", ""),
        writeFile(dir / "garbage.ttf", std::string(300, '\x7f')),
    };
    for (const auto& file : files) {
        EXPECT_EQ(FontFreeType::create(file, 20, GlyphCollection::DYNAMIC, nullptr), nullptr) << file;
        // A failed create leaves no cache entry behind.
        EXPECT_EQ(FontFreeType::fontDataCache().count(file), 0u) << file;
    }
}

TEST_F(FontFreeTypeTest, FaceWithoutKerningDataGivesZeroPerLetter) {
    FontPtr font = impact(24);
    int letters = 0;
    // The test expects this face to carry no kerning data, so every entry is 0 even for these
    // pairs.
    std::unique_ptr<int[]> kerning(font->getHorizontalKerningForTextUTF16(u"AVAWTo", letters));
    ASSERT_NE(kerning, nullptr);
    ASSERT_EQ(letters, 6);
    for (int i = 0; i < letters; ++i) {
        EXPECT_EQ(kerning[i], 0);
    }
    kerning.reset(font->getHorizontalKerningForTextUTF16(u"A", letters));
    ASSERT_NE(kerning, nullptr);
    EXPECT_EQ(letters, 1);
    EXPECT_EQ(kerning[0], 0);
    // Empty text gives no array at all.
    EXPECT_EQ(font->getHorizontalKerningForTextUTF16(u"", letters), nullptr);
}

TEST_F(FontFreeTypeTest, OutlineAtScaleTwoWidensAdvanceLineHeightAndAddsAChannel) {
    director->setContentScaleFactor(2);
    FontPtr plain = impact(12);
    FontPtr outlined = impact(12, false, 2);
    // An outline of 2 at content scale 2 becomes 4 pixels.
    EXPECT_FLOAT_EQ(outlined->getOutlineSize(), 4);

    std::vector<unsigned char> plainBitmap, outlineBitmap;
    long pw = 0, ph = 0, ow = 0, oh = 0;
    ge::Rect pr, orr;
    int pa = 0, oa = 0;
    ASSERT_TRUE(plain->getGlyphBitmap(u'H', plainBitmap, pw, ph, pr, pa));
    ASSERT_TRUE(outlined->getGlyphBitmap(u'H', outlineBitmap, ow, oh, orr, oa));
    // The advance grows by 8, which is the 4-pixel outline on each side.
    EXPECT_EQ(oa, pa + 8);
    EXPECT_GE(ow, pw + 7);
    // Outlined glyphs carry two bytes per pixel. The even byte is the outline and the odd byte is
    // the glyph, as the loop below reads them.
    EXPECT_EQ(outlineBitmap.size(), static_cast<size_t>(ow * oh * 2));
    int outlinePixels = 0, glyphPixels = 0;
    for (size_t i = 0; i < outlineBitmap.size(); i += 2) {
        outlinePixels += outlineBitmap[i] != 0;
        glyphPixels += outlineBitmap[i + 1] != 0;
    }
    EXPECT_GT(glyphPixels, 0);
    EXPECT_GT(outlinePixels, glyphPixels);

    // The atlases take over the fonts' creation references.
    ge::FontAtlas* plainAtlas = plain.release()->createFontAtlas();
    ge::FontAtlas* outlineAtlas = outlined.release()->createFontAtlas();
    // The line height also grows by twice the outline size.
    EXPECT_FLOAT_EQ(outlineAtlas->getCommonLineHeight(), plainAtlas->getCommonLineHeight() + 8);
    plainAtlas->release();
    outlineAtlas->release();
}

TEST_F(FontFreeTypeTest, LibraryShutdownLeavesLiveFontsHarmless) {
    FontPtr font = impact(24);
    // After shutdown the live font renders nothing. Creating a new font afterwards brings the
    // library back.
    FontFreeType::shutdownFreeType();
    std::vector<unsigned char> bitmap;
    long width = 0, height = 0;
    ge::Rect rect;
    int advance = 0;
    EXPECT_FALSE(font->getGlyphBitmap(u'H', bitmap, width, height, rect, advance));
    FontPtr again = impact(24);
    EXPECT_TRUE(again->getGlyphBitmap(u'H', bitmap, width, height, rect, advance));
}

TEST(DistanceMapTest, FullyCoveredPixelGivesASymmetricSevenBySevenMap) {
    const unsigned char full = 255;
    // A 1 x 1 input grows by 3 pixels on each side into 7 x 7, with the covered pixel at (3, 3).
    const std::vector<unsigned char> map = ge::makeDistanceMap(&full, 1, 1);
    ASSERT_EQ(map.size(), 49u);
    auto at = [&](int x, int y) { return static_cast<int>(map[y * 7 + x]); };
    // Only the centre lies inside the glyph and is above 128; its neighbour is already below.
    EXPECT_GT(at(3, 3), 128);
    EXPECT_LT(at(4, 3), 128);
    // Falls off with distance from the glyph, alike on every side.
    EXPECT_LT(at(5, 3), at(4, 3));
    EXPECT_LT(at(6, 3), at(5, 3));
    EXPECT_EQ(at(0, 3), at(6, 3));
    EXPECT_EQ(at(3, 0), at(3, 6));
    EXPECT_EQ(at(0, 0), at(6, 6));
    EXPECT_LT(at(0, 0), at(0, 3));
}

TEST(DistanceMapTest, EdgeOfAHalfCoveredBlockSitsAtTheMiddleValue) {
    // 8 x 8 bitmap: left four columns covered, the fifth half covered.
    std::vector<unsigned char> bitmap(64, 0);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 4; ++x) {
            bitmap[y * 8 + x] = 255;
        }
        bitmap[y * 8 + 4] = 128;
    }
    const std::vector<unsigned char> map = ge::makeDistanceMap(bitmap.data(), 8, 8);
    // 8 plus 3 plus 3 on each axis.
    ASSERT_EQ(map.size(), 14u * 14u);
    const int row = 7;  // middle row of the map
    // Column 4 of the bitmap sits at map column 7, after the 3-pixel border, and its half coverage
    // lands near 128.
    EXPECT_NEAR(map[row * 14 + 3 + 4], 128, 2);
    EXPECT_NEAR(map[row * 14 + 3 + 2] - 128, 32, 3);  // two pixels inside
    EXPECT_NEAR(128 - map[row * 14 + 3 + 6], 32, 3);  // two pixels outside
}

}  // namespace
