/*
 * Checks the TrueType font atlas: letter definitions for drawn, blank and missing characters,
 * glyph pixels on the page texture, spilling onto new pages, oversized glyphs, content scale,
 * distance-field margins, and the atlas cache with its keys and reference counts. Atlases come
 * from FontAtlasCache through ttf(), and each one is handed back with releaseFontAtlas, because
 * every lookup adds a reference. Page contents are checked by drawing a page into a 512 × 512
 * offscreen target and reading the alpha byte of each RGBA pixel.
 */
#include "content/FontAtlas.h"
#include "content/FontAtlasCache.h"
#include "content/FontFixture.h"
#include "content/FontFreeType.h"
#include "foundation/UTFConversion.h"
#include "renderer/TextureDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using ge::FontAtlas;
using ge::FontAtlasCache;
using ge::FontLetterDefinition;
using ge::TTFConfig;

class FontAtlasTest : public ge::test::FontFixture {
  protected:
    // Builds a dynamic-collection config for the fixture font and fetches the shared atlas. The
    // caller holds one reference and must release it.
    FontAtlas* ttf(int size, bool distanceField = false, int outline = 0) {
        TTFConfig config(impactPath().c_str(), size, ge::GlyphCollection::DYNAMIC, nullptr, distanceField, outline);
        FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
        EXPECT_NE(atlas, nullptr);
        return atlas;
    }

    // Every drawn glyph lies inside its page and no two overlap.
    static void expectGlyphsApart(const std::vector<FontLetterDefinition>& defs, float pageSize) {
        for (size_t i = 0; i < defs.size(); ++i) {
            const auto& a = defs[i];
            // Glyphs with no width take no page area and are skipped.
            if (a.width == 0) {
                continue;
            }
            EXPECT_GE(a.U, 0);
            EXPECT_GE(a.V, 0);
            EXPECT_LE(a.U + a.width, pageSize) << static_cast<int>(a.letteCharUTF16);
            EXPECT_LE(a.V + a.height, pageSize) << static_cast<int>(a.letteCharUTF16);
            for (size_t j = i + 1; j < defs.size(); ++j) {
                const auto& b = defs[j];
                // Only glyphs on the same page can collide.
                if (b.width == 0 || a.textureID != b.textureID) {
                    continue;
                }
                // Two rectangles are apart when one lies wholly left of, right of, above or below
                // the other.
                const bool apart =
                    a.U + a.width <= b.U || b.U + b.width <= a.U || a.V + a.height <= b.V || b.V + b.height <= a.V;
                EXPECT_TRUE(apart) << static_cast<int>(a.letteCharUTF16) << " and "
                                   << static_cast<int>(b.letteCharUTF16);
            }
        }
    }
};

TEST_F(FontAtlasTest, LettersSpacesAndMissingCharactersGetTheirDefinitions) {
    FontAtlas* atlas = ttf(24);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(atlas->prepareLetterDefinitions(u"Hi \u4E00"));
    auto defs = definitions(atlas, u"Hi \u4E00");
    EXPECT_TRUE(defs[0].validDefinition);
    EXPECT_GT(defs[0].width, 0);
    EXPECT_LT(defs[0].offsetY, 24);  // below the top of the line by the ascender minus the bearing
    // H and i are packed left to right on the same row.
    EXPECT_EQ(defs[1].V, defs[0].V);
    EXPECT_GT(defs[1].U, defs[0].U + defs[0].width);  // one pixel apart on the same row
    // The space gets a valid definition with no width but a positive advance. U+4E00, which the
    // font lacks, stays invalid.
    EXPECT_TRUE(defs[2].validDefinition);
    EXPECT_EQ(defs[2].width, 0);
    EXPECT_GT(defs[2].xAdvance, 0);
    EXPECT_FALSE(defs[3].validDefinition);

    FontLetterDefinition absent;
    absent.validDefinition = true;
    absent.xAdvance = 7;
    // For a character never prepared, the lookup returns false and clears validDefinition, but
    // leaves the other fields as they were, here xAdvance 7.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'Q', absent));
    EXPECT_FALSE(absent.validDefinition);
    EXPECT_EQ(absent.xAdvance, 7);
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontAtlasTest, RenderedGlyphsReachThePageTexture) {
    FontAtlas* atlas = ttf(40);
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"HI"));
    ASSERT_TRUE(atlas->prepareLetterDefinitions(u"L"));  // a second call uploads only its own band
    auto defs = definitions(atlas, u"HIL");
    ge::Texture2D* page = atlas->getTexture(0);
    ASSERT_NE(page, nullptr);
    // Plain glyphs are stored as single-channel alpha.
    EXPECT_EQ(page->getPixelFormat(), ge::Texture2D::PixelFormat::A8);

    ge::test::OffscreenTarget target(512, 512);
    ASSERT_TRUE(target.complete());
    // The page is drawn over the whole target, so page pixel (x, y) is read at byte (y × 512 + x)
    // × 4 + 3.
    ge::test::drawFullTarget(page);
    const std::vector<uint8_t> pixels = target.read();
    auto alphaSum = [&](const FontLetterDefinition& d) {
        int sum = 0;
        for (int y = static_cast<int>(d.V); y < static_cast<int>(d.V + d.height); ++y) {
            for (int x = static_cast<int>(d.U); x < static_cast<int>(d.U + d.width); ++x) {
                sum += pixels[(static_cast<size_t>(y) * 512 + x) * 4 + 3];
            }
        }
        return sum;
    };
    for (const auto& d : defs) {
        // Each glyph's rectangle holds more alpha than 20 fully opaque pixels.
        EXPECT_GT(alphaSum(d), 255 * 20) << static_cast<int>(d.letteCharUTF16);
    }
    FontLetterDefinition below = defs[0];
    below.V = 300;
    // The same rectangle moved down to row 300 holds no ink.
    EXPECT_EQ(alphaSum(below), 0);
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontAtlasTest, FullPagesContinueOnANewPageWithItsOwnTexture) {
    const std::u16string text = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@#%&$";
    // Rendered one character per call and then all at once, as labels ask.
    for (bool oneByOne : {true, false}) {
        // Different sizes give different cache keys, so the two passes never share an atlas.
        FontAtlas* atlas = ttf(oneByOne ? 90 : 91);
        if (oneByOne) {
            for (char16_t c : text) {
                atlas->prepareLetterDefinitions(std::u16string(1, c));
            }
        } else {
            atlas->prepareLetterDefinitions(text);
        }
        auto defs = definitions(atlas, text);
        // The glyphs fill page 0, so later ones go to page 1 or beyond on their own texture, and
        // the page count is the last glyph's page plus one.
        EXPECT_NE(atlas->getTexture(1), nullptr);
        EXPECT_EQ(defs.front().textureID, 0);
        EXPECT_GE(defs.back().textureID, 1);
        EXPECT_EQ(atlas->getTextureCount(), static_cast<size_t>(defs.back().textureID + 1));
        expectGlyphsApart(defs, 512);
        FontAtlasCache::releaseFontAtlas(atlas);
    }
}

TEST_F(FontAtlasTest, GlyphsTooLargeForThePageNeverWriteOutsideIt) {
    // At 300 and 700 pixels, glyphs may not fit a 512 page. The drawn ones must still stay inside
    // the page and apart from each other.
    for (int size : {300, 700}) {
        FontAtlas* atlas = ttf(size);
        ASSERT_NE(atlas, nullptr);
        atlas->prepareLetterDefinitions(u"WjMQ|");
        auto defs = definitions(atlas, u"WjMQ|");
        expectGlyphsApart(defs, 512);
        for (const auto& d : defs) {
            EXPECT_TRUE(d.validDefinition);  // each still advances the pen
        }
        FontAtlasCache::releaseFontAtlas(atlas);
    }
}

TEST_F(FontAtlasTest, ScaleTwoKeepsPositionsInPointsAndPenInPixels) {
    // At content scale 2, page positions are reported in points, which are half the pixel values.
    director->setContentScaleFactor(2);
    FontAtlas* atlas = ttf(12);
    atlas->prepareLetterDefinitions(u"HH");
    FontLetterDefinition h;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'H', h));
    atlas->prepareLetterDefinitions(u"I");
    FontLetterDefinition i;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'I', i));
    EXPECT_FLOAT_EQ(i.U, h.U + h.width + 0.5f);  // a 1-pixel gap is half a point
    // h.width is in points, so 2 × h.width is its pixel width, and the advance must reach nearly
    // that much.
    EXPECT_GT(h.xAdvance, 2 * h.width - 2);      // advance stays in pixels
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontAtlasTest, DistanceFieldGlyphsAreRenderedLargeWithAMargin) {
    FontAtlas* plain = ttf(50);
    // Size 20 with a distance field has the same line height as plain size 50.
    FontAtlas* field = ttf(20, true);
    ASSERT_NE(plain, field);
    EXPECT_FLOAT_EQ(field->getCommonLineHeight(), plain->getCommonLineHeight());
    plain->prepareLetterDefinitions(u"H");
    field->prepareLetterDefinitions(u"H");
    FontLetterDefinition p, f;
    ASSERT_TRUE(plain->getLetterDefinitionForChar(u'H', p));
    ASSERT_TRUE(field->getLetterDefinitionForChar(u'H', f));
    // Unhinted at the same size: within two pixels of the hinted glyph, plus the margin.
    EXPECT_NEAR(f.width, p.width + 6, 2);
    EXPECT_NEAR(f.height, p.height + 6, 2);
    EXPECT_NEAR(f.offsetX, p.offsetX - 3, 1);
    EXPECT_NEAR(f.offsetY, p.offsetY - 3, 1);

    // The glyph sits inside its rectangle with the margin free on every side.
    ge::test::OffscreenTarget target(512, 512);
    ge::test::drawFullTarget(field->getTexture(0));
    const std::vector<uint8_t> pixels = target.read();
    auto maxIn = [&](int x0, int y0, int x1, int y1) {
        int best = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                best = std::max<int>(best, pixels[(static_cast<size_t>(y) * 512 + x) * 4 + 3]);
            }
        }
        return best;
    };
    const int u = static_cast<int>(f.U), v = static_cast<int>(f.V);
    const int w = static_cast<int>(f.width), h = static_cast<int>(f.height);
    // The 2-pixel bands at each edge stay below half alpha, while the interior 4 pixels in reaches
    // above 160.
    EXPECT_LT(maxIn(u, v, u + w, v + 2), 128);          // top margin
    EXPECT_LT(maxIn(u, v + h - 2, u + w, v + h), 128);  // bottom margin
    EXPECT_LT(maxIn(u, v, u + 2, v + h), 128);          // left margin
    EXPECT_LT(maxIn(u + w - 2, v, u + w, v + h), 128);  // right margin
    EXPECT_GT(maxIn(u + 4, v + 4, u + w - 4, v + h - 4), 160);
    FontAtlasCache::releaseFontAtlas(plain);
    FontAtlasCache::releaseFontAtlas(field);
}

TEST_F(FontAtlasTest, CacheSharesAtlasesUntilTheLastUserReleasesIt) {
    FontAtlas* first = ttf(24);
    FontAtlas* second = ttf(24);
    EXPECT_EQ(first, second);
    // Two lookups with the same config share one atlas holding two references.
    EXPECT_EQ(first->getReferenceCount(), 2u);
    FontAtlas* other = ttf(25);
    EXPECT_NE(other, first);
    // Release returns true for an atlas the cache holds.
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(second));
    FontAtlas* third = ttf(24);
    EXPECT_EQ(third, first);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(first));
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(third));
    // Gone from the cache: a new lookup builds a new atlas with one user.
    FontAtlas* fresh = ttf(24);
    // After the last release the lookup builds a new atlas, which starts with one reference.
    EXPECT_EQ(fresh->getReferenceCount(), 1u);
    FontAtlasCache::releaseFontAtlas(fresh);
    EXPECT_TRUE(FontAtlasCache::releaseFontAtlas(other));
    // Releasing null returns false.
    EXPECT_FALSE(FontAtlasCache::releaseFontAtlas(nullptr));
}

TEST_F(FontAtlasTest, AtlasKeysAndDistanceFieldWithOutline) {
    // Keys take the form path_COLLECTION_size, with df in front of the size for a distance field.
    // Here the outline suffix is appended by the caller.
    EXPECT_EQ(FontAtlasCache::buildAtlasKey("f.ttf", 24, ge::GlyphCollection::DYNAMIC, false) + "_outline_0",
              "f.ttf_DYNAMIC_24_outline_0");
    EXPECT_EQ(FontAtlasCache::buildAtlasKey("a.fnt", 0, ge::GlyphCollection::CUSTOM, false), "a.fnt_CUSTOM_0");
    EXPECT_EQ(FontAtlasCache::buildAtlasKey("f.ttf", 25, ge::GlyphCollection::ASCII, true), "f.ttf_ASCII_df25");

    // An outline switches the distance field off: the same atlas as without it.
    FontAtlas* withField = ttf(24, true, 1);
    FontAtlas* without = ttf(24, false, 1);
    // With an outline the distance-field flag is dropped, so both configs reach the same atlas,
    // which is stored as two-channel AI88.
    EXPECT_EQ(withField, without);
    auto* font = dynamic_cast<ge::FontFreeType*>(withField->getFont());
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->isDistanceFieldEnabled());
    EXPECT_EQ(withField->getTexture(0)->getPixelFormat(), ge::Texture2D::PixelFormat::AI88);
    FontAtlasCache::releaseFontAtlas(withField);
    FontAtlasCache::releaseFontAtlas(without);
}

TEST_F(FontAtlasTest, PresetGlyphCollectionsAreRenderedAtCreation) {
    // A preset collection is rendered when the atlas is made, so lookups succeed without
    // prepareLetterDefinitions. é lies outside the NEHE set.
    TTFConfig config(impactPath().c_str(), 16, ge::GlyphCollection::NEHE);
    FontAtlas* atlas = FontAtlasCache::getFontAtlasTTF(config);
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition def;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(u'~', def));
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(u' ', def));
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'\u00E9', def));
    FontAtlasCache::releaseFontAtlas(atlas);

    EXPECT_EQ(std::u16string(u"x").size(), 1u);
    std::u16string ascii;
    ASSERT_TRUE(ge::UTF8ToUTF16(ge::Font::getGlyphCollectionASCII(), ascii));
    // Converted, the ASCII collection is 189 UTF-16 units. It starts with "!# and has U+00FE
    // second from the end, while the NEHE collection is 95 bytes.
    EXPECT_EQ(ascii.size(), 189u);
    EXPECT_EQ(ascii.substr(0, 3), u"\"!#");
    EXPECT_EQ(ascii[ascii.size() - 2], u'\u00FE');
    EXPECT_EQ(std::string(ge::Font::getGlyphCollectionNEHE()).size(), 95u);
}

TEST_F(FontAtlasTest, MissingFontFileGivesNoAtlas) {
    TTFConfig config("fonts/none.ttf", 16);
    // A font file that cannot be opened gives no atlas.
    EXPECT_EQ(FontAtlasCache::getFontAtlasTTF(config), nullptr);
}

}  // namespace
