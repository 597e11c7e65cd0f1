/*
 * Tests character-map fonts and the AtlasNode and LabelAtlas nodes, all of which draw from a grid
 * of equal cells in one texture. The fixture makes textures from raw RGBA bytes and releases them
 * in TearDown. The tests check which codes map to which cell, and how cell size and advance are
 * scaled. They also check how AtlasNode counts cells and sets blending and colour, and how
 * LabelAtlas lays out quads and grows or shrinks them with setString. The last test draws into an
 * offscreen framebuffer and checks that each character's cell colour appears in its place.
 */
#include "content/AtlasNode.h"
#include "content/FontAtlasCache.h"
#include "content/FontCharMap.h"
#include "content/FontFixture.h"
#include "content/LabelAtlas.h"
#include "foundation/Value.h"
#include "platform/FileUtils.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

using ge::AtlasNode;
using ge::Color3B;
using ge::FontAtlas;
using ge::FontAtlasCache;
using ge::FontCharMap;
using ge::FontLetterDefinition;
using ge::LabelAtlas;
using ge::Texture2D;

class LabelAtlasTest : public ge::test::FontFixture {
  protected:
    void TearDown() override {
        // Textures created with new in texture() are released here, after the test body.
        for (auto* t : textures) {
            t->release();
        }
        FontFixture::TearDown();
    }
    // A texture of w x h pixels whose pixels come from the colour function.
    Texture2D* texture(int w, int h, std::vector<uint8_t> rgba = {}) {
        // With no bytes given, every pixel is opaque white, four bytes each.
        if (rgba.empty()) {
            rgba.assign(static_cast<size_t>(w) * h * 4, 255);
        }
        auto* t = new Texture2D();
        EXPECT_TRUE(t->initWithData(rgba.data(), static_cast<ssize_t>(rgba.size()), Texture2D::PixelFormat::RGBA8888, w,
                                    h, ge::Size(w, h)));
        textures.push_back(t);
        return t;
    }
    std::vector<Texture2D*> textures;
};

TEST_F(LabelAtlasTest, CharMapCellsAreLettersRowByRow) {
    // 256 x 64 pixels with 16 x 16 cells gives 16 columns and 4 rows, which makes 64 cells for
    // codes 32 to 95.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(texture(256, 64), 16, 16, 32);
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition def;
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(u' ', def));
    EXPECT_TRUE(atlas->getLetterDefinitionForChar(u'_', def));  // 95, the last cell
    // Code 95 is cell 63: column 15, row 3.
    EXPECT_FLOAT_EQ(def.U, 15 * 16);
    EXPECT_FLOAT_EQ(def.V, 3 * 16);
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'`', def));
    // Code 49 is cell 17: column 1, row 1, so U and V are both 16.
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(32 + 17, def));
    EXPECT_FLOAT_EQ(def.U, 16);
    EXPECT_FLOAT_EQ(def.V, 16);
    EXPECT_EQ(def.xAdvance, 16);
    EXPECT_FLOAT_EQ(atlas->getCommonLineHeight(), 16);
    FontAtlasCache::releaseFontAtlas(atlas);

    // Cells of no size give an atlas without letters.
    atlas = FontAtlasCache::getFontAtlasCharMap(texture(32, 32), 0, 16, 32);
    ASSERT_NE(atlas, nullptr);
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u' ', def));
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(LabelAtlasTest, CharMapDescriptionGivesCellsInPointsAndAdvanceInPixels) {
    director->setContentScaleFactor(2);
    auto dir = ge::test::makeTempDir("charmap");
    std::filesystem::copy_file(ge::test::sourceDir() / "Resources/HD/particle_dot.png", dir / "digits.png");
    ge::ValueMap dict;
    dict["textureFilename"] = ge::Value("digits.png");
    // Item sizes in the plist are given in pixels.
    dict["itemWidth"] = ge::Value(32);
    dict["itemHeight"] = ge::Value(16);
    dict["firstChar"] = ge::Value(48);
    const std::string plist = (dir / "digits.plist").string();
    ASSERT_TRUE(ge::FileUtils::getInstance()->writeToFile(dict, plist));

    FontAtlas* atlas = FontAtlasCache::getFontAtlasCharMap(plist);
    ASSERT_NE(atlas, nullptr);
    FontLetterDefinition def;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'0', def));
    // 32 pixels wide is 16 points at scale 2, while xAdvance keeps the 32 pixels.
    EXPECT_FLOAT_EQ(def.width, 16);
    EXPECT_EQ(def.xAdvance, 32);
    // 16 x 16 points of texture: one column of two 16 x 8 cells.
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'1', def));
    EXPECT_FLOAT_EQ(def.V, 8);
    // Only two cells fit, so code 50 has none.
    EXPECT_FALSE(atlas->getLetterDefinitionForChar(u'2', def));
    FontAtlasCache::releaseFontAtlas(atlas);

    dict["textureFilename"] = ge::Value("gone.png");
    ASSERT_TRUE(ge::FileUtils::getInstance()->writeToFile(dict, (dir / "gone.plist").string()));
    EXPECT_EQ(FontCharMap::create((dir / "gone.plist").string()), nullptr);
    // A missing image also gives no atlas when the texture path is passed directly.
    EXPECT_EQ(FontAtlasCache::getFontAtlasCharMap((dir / "gone.png").string(), 8, 8, 48), nullptr);
}

TEST_F(LabelAtlasTest, AtlasNodeCountsItemsAndFollowsTheTexturesAlpha) {
    struct Case {
        int w, h, itemW, itemH, perRow, perColumn;
    } cases[] = {{256, 64, 16, 32, 16, 2}, {250, 64, 16, 32, 15, 2}, {8, 8, 16, 16, 0, 0}};
    for (const auto& c : cases) {
        auto* node = new AtlasNode();
        ASSERT_TRUE(node->initWithTexture(texture(c.w, c.h), c.itemW, c.itemH, 4));
        EXPECT_EQ(node->getItemsPerRow(), c.perRow);
        EXPECT_EQ(node->getItemsPerColumn(), c.perColumn);
        EXPECT_EQ(node->getQuadsToDraw(), 4);
        EXPECT_EQ(node->getTextureAtlas()->getCapacity(), 4);
        // Raw pixels are not premultiplied.
        EXPECT_EQ(node->getBlendFunc(), ge::BlendFunc::ALPHA_NON_PREMULTIPLIED);
        EXPECT_FALSE(node->isOpacityModifyRGB());
        node->release();
    }
}

TEST_F(LabelAtlasTest, OpacityModifiesTheColourGivenToTheNode) {
    auto* node = new AtlasNode();
    ASSERT_TRUE(node->initWithTexture(texture(16, 16), 8, 8, 1));
    node->setOpacityModifyRGB(true);
    node->setOpacity(128);
    node->setColor(Color3B(255, 100, 0));
    // With opacity modifying RGB, each channel is scaled by 128/255, so 255 gives 128 and 100
    // gives 50.
    EXPECT_EQ(node->getDisplayedColor(), Color3B(128, 50, 0));
    // getColor still returns the colour as it was set.
    EXPECT_EQ(node->getColor(), Color3B(255, 100, 0));
    node->setOpacityModifyRGB(false);
    EXPECT_EQ(node->getDisplayedColor(), Color3B(255, 100, 0));
    node->release();
}

TEST_F(LabelAtlasTest, BytesMapToCellsFromTheFirstCodeAndWrap) {
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("0/", texture(256, 256), 16, 16, '0'));
    const ge::V3F_C4B_T2F_Quad* quads = label->getTextureAtlas()->getQuads();
    // '0' is cell 0; '/' (47) wraps to cell 255, the last of a 16 x 16 grid.
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 1.0f / 512);
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.v, 1.0f / 512);
    EXPECT_FLOAT_EQ(quads[0].br.texCoords.u, 1.0f / 512 + 30.0f / 512);
    // Cell 255 is column 15, row 15, which gives (2 * 15 * 16 + 1) / 512.
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.u, (2 * 15 * 16 + 1) / 512.0f);
    EXPECT_FLOAT_EQ(quads[1].tl.texCoords.v, (2 * 15 * 16 + 1) / 512.0f);
    // The second quad spans x 16 to 32, one 16-pixel cell after the first.
    EXPECT_FLOAT_EQ(quads[1].bl.vertices.x, 16);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.x, 32);
    EXPECT_FLOAT_EQ(quads[1].tr.vertices.y, 16);
    EXPECT_EQ(label->getContentSize(), ge::Size(32, 16));
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = '0/'>");
}

TEST_F(LabelAtlasTest, LongerTextsGrowTheAtlasAndShorterOnesDrawOnlyTheirQuads) {
    LabelAtlas* label = LabelAtlas::create();
    ASSERT_TRUE(label->initWithString("12", texture(160, 16), 16, 16, '0'));
    // Seven characters are more than the two quads built at init, so the texture atlas has to
    // grow.
    label->setString("1234567");
    EXPECT_GE(label->getTextureAtlas()->getCapacity(), 7);
    EXPECT_EQ(label->getQuadsToDraw(), 7);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 7);
    EXPECT_FLOAT_EQ(label->getTextureAtlas()->getQuads()[6].tr.vertices.x, 7 * 16);
    // Shorter text only lowers the number of quads drawn; capacity is not checked here.
    label->setString("9");
    EXPECT_EQ(label->getQuadsToDraw(), 1);
    EXPECT_EQ(label->getString(), "9");
    EXPECT_FLOAT_EQ(label->getContentSize().width, 16);
    label->setString("");
    EXPECT_EQ(label->getQuadsToDraw(), 0);
}

TEST_F(LabelAtlasTest, DrawsEachCharacterFromItsCell) {
    // Two one-pixel cells: red for 'A', green for 'B'.
    Texture2D* cells = texture(2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
    // Nearest filtering keeps each sampled pixel pure red or pure green.
    cells->setAliasTexParameters();
    LabelAtlas* label = LabelAtlas::create();
    // 'B' is cell 1 (green) at label x 0 to 1, and 'A' is cell 0 (red) at x 1 to 2.
    ASSERT_TRUE(label->initWithString("BA", cells, 1, 1, 'A'));

    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    // An 8 x 8 offscreen colour buffer that pixels are read back from.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, 8, 8);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, 8, 8);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The raw GL calls above changed bindings behind the engine's state cache, so the cache is
    // invalidated before engine drawing.
    ge::invalidateStateCache();
    {
        ge::Renderer renderer;
        renderer.initGLView();
        // Label space 0..2 x 0..1 onto clip space -1..1.
        ge::Mat4 transform;
        // The matrix is column-major: x is scaled by 1 and y by 2, and both are then shifted by
        // -1.
        transform.m[0] = 1;
        transform.m[5] = 2;
        transform.m[12] = -1;
        transform.m[13] = -1;
        label->draw(&renderer, transform, 0);
        renderer.render();
        auto pixel = [](int x, int y) {
            unsigned char rgba[4] = {};
            glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return std::vector<int>{rgba[0], rgba[1], rgba[2]};
        };
        // Pixel x 1 lies in the left half, where 'B' drew green; x 6 lies in the right half, red
        // from 'A'.
        EXPECT_EQ(pixel(1, 4), (std::vector<int>{0, 255, 0}));
        EXPECT_EQ(pixel(6, 4), (std::vector<int>{255, 0, 0}));
        // Both characters come from one texture, so they are drawn in a single batch.
        EXPECT_EQ(renderer.getDrawnBatches(), 1);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    // The cache is invalidated again after the framebuffer is unbound, so later tests do not reuse
    // stale cached bindings.
    ge::invalidateStateCache();
}

}  // namespace
