/*
 * Tests reading of BMFont descriptions in both the text form and the little-endian binary block
 * form, and checks that the two forms give the same glyph rectangles, offsets, padding, page name
 * and kerning. Test data is built in memory: kText is a text description, and Blocks with the
 * le16, le32 and charRecord helpers assembles the block form byte by byte. The fixture copies a
 * real PNG into a fresh temporary directory as page.png so that descriptions naming it can resolve
 * their page. Later tests feed malformed files to BMFontConfiguration::create, build an atlas
 * through FontAtlasCache, and check that parsed configurations are cached per path until
 * FontFNT::purgeCachedData.
 */
#include "content/BMFontConfiguration.h"
#include "content/FontAtlas.h"
#include "content/FontAtlasCache.h"
#include "content/FontFNT.h"
#include "content/FontFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

using ge::BMFontConfiguration;
using ge::FontAtlas;
using ge::FontAtlasCache;
using ge::FontFNT;

// Little-endian block-form writer.
struct Blocks {
    // Starts with the three header letters and version byte 3, which every case built from Blocks
    // shares.
    std::string bytes = std::string("BMF\3", 4);
    // Appends one block as a type byte, a four-byte length equal to data.size(), then the data,
    // and returns itself so calls chain.
    Blocks& block(uint8_t type, const std::string& data) {
        bytes += static_cast<char>(type);
        u32(static_cast<uint32_t>(data.size()));
        bytes += data;
        return *this;
    }
    // Writes v low byte first, so 20 becomes the bytes 14 00 00 00 in hex.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
};

// Low byte first; negative values keep their two's-complement low bits, so -3 gives FD FF.
std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string le32(uint32_t v) {
    return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
}
// One 20-byte character record: a 4-byte id, seven 2-byte fields and two trailing zero bytes. The
// truncation cases below cut into this size.
std::string charRecord(uint32_t id, int x, int y, int w, int h, int xo, int yo, int adv) {
    return le32(id) + le16(x) + le16(y) + le16(w) + le16(h) + le16(xo) + le16(yo) + le16(adv) + std::string(2, '\0');
}

// Holds the same glyphs as blockForm. Both page lines use id 0 and the test expects the later file
// name. The last char line has no line feed and the test expects it to be skipped, which leaves
// two definitions.
const char kText[] =
    "info face=\"Test\" size=16 bold=0 padding=1,2,3,4 spacing=1,1\n"
    "common lineHeight=18 base=14 scaleW=32 scaleH=32 pages=1\n"
    "page id=0 file=\"first.png\"\n"
    "page id=0 file=\"page.png\"\n"
    "chars count=3\n"
    "char id=65   x=2  y=4   width=10  height=12  xoffset=-2  yoffset=3  xadvance=11 page=0 chnl=15\n"
    "char id=66 x=14 y=4 width=8 height=12 xoffset=1 yoffset=3 xadvance=9 page=0 chnl=15\n"
    "kernings count=2\n"
    "kerning first=65 second=66 amount=-3\n"
    "kerning first=66 second=65 amount=2\n"
    "char id=67 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=5";  // no final line feed

class FontFNTTest : public ge::test::FontFixture {
  protected:
    // Each test gets a fresh temporary directory holding page.png, the page image that both
    // description forms name.
    void SetUp() override {
        FontFixture::SetUp();
        dir = ge::test::makeTempDir("fnt");
        std::filesystem::copy_file(ge::test::sourceDir() / "Resources/HD/particle_dot.png", dir / "page.png");
    }
    std::string write(const std::string& name, const std::string& bytes) { return writeFile(dir / name, bytes); }

    static std::string blockForm() {
        // The 14-byte info block carries padding 1, 2, 3, 4 in bytes 7 to 10, which the test reads
        // back as top 1 and left 4.
        std::string info(14, '\0');
        info[7] = 1, info[8] = 2, info[9] = 3, info[10] = 4;
        // Block 2 starts with line height 18. Block 3 lists two NUL-ended page names, and only the
        // first is expected. Block 9 is a type the reader is expected to pass over. Block 5 holds
        // three 10-byte kerning pairs, and the last pair's second id is above 16 bits.
        return Blocks()
            .block(1, info)
            .block(2, le16(18) + std::string(13, '\0'))
            .block(3, std::string("page.png\0other.png\0", 19))
            .block(9, "ignored block")
            .block(4, charRecord(65, 2, 4, 10, 12, -2, 3, 11) + charRecord(66, 14, 4, 8, 12, 1, 3, 9))
            .block(5, le32(65) + le32(66) + le16(-3) + le32(66) + le32(65) + le16(2) + le32(65) + le32(65536 + 67) +
                          le16(7))
            .bytes;
    }

    std::filesystem::path dir;
};

TEST_F(FontFNTTest, TextAndBlockFormsGiveTheSameDescription) {
    // Both forms run through one loop, so any difference shows up under that file's trace.
    for (const std::string& file : {write("text.fnt", kText), write("block.fnt", blockForm())}) {
        SCOPED_TRACE(file);
        BMFontConfiguration* config = BMFontConfiguration::create(file);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->getCommonHeight(), 18);
        EXPECT_EQ(config->getPadding().top, 1);
        EXPECT_EQ(config->getPadding().left, 4);
        EXPECT_EQ(config->getAtlasName(), (dir / "page.png").string());
        ASSERT_EQ(config->getFontDefs().size(), 2u);  // the unterminated last line is not read
        EXPECT_EQ(config->getCharacterSet(), (std::set<unsigned>{65, 66}));
        const auto* a = config->getFontDef(65);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->rect, ge::Rect(2, 4, 10, 12));
        EXPECT_EQ(a->xOffset, -2);
        EXPECT_EQ(a->yOffset, 3);
        EXPECT_EQ(a->xAdvance, 11);
        const auto& kerning = config->getKerningDictionary();
        // Kerning keys pack the first id into the high 16 bits and the second into the low 16, so
        // 65 and 66 give 0x00410042.
        EXPECT_EQ(kerning.at((65u << 16) | 66), -3);
        EXPECT_EQ(kerning.at((66u << 16) | 65), 2);
    }
    // The block form keeps only the low 16 bits of a second id: 65536 + 67 collides with 67.
    BMFontConfiguration* config = BMFontConfiguration::create(write("block2.fnt", blockForm()));
    // Three entries: the 65-66 and 66-65 pairs plus the truncated 65-67 pair with amount 7.
    EXPECT_EQ(config->getKerningDictionary().size(), 3u);
    EXPECT_EQ(config->getKerningDictionary().at((65u << 16) | 67), 7);
}

TEST_F(FontFNTTest, MalformedDescriptionsAreRefusedOrReadOnlyWithinTheirBytes) {
    const std::string goodChars = charRecord(65, 0, 0, 4, 4, 0, 0, 5);
    struct Case {
        const char* name;
        std::string bytes;
        bool parses;
    };
    // A valid chars block followed by a block header that claims 0xFFFFFFFF bytes with none
    // present. The case table expects this to parse and keep what came before.
    Blocks hugeBlock;
    hugeBlock.block(4, goodChars);
    hugeBlock.bytes += '\4';
    hugeBlock.u32(0xFFFFFFFFu);
    Blocks shortBlocks;
    // Every block here is shorter than its full layout: 3 info bytes, 1 common byte, a page name
    // with no NUL, and one record followed by 14 stray bytes.
    shortBlocks.block(1, "abc").block(2, "x").block(3, "no-nul.png").block(4, goodChars + "partial record");
    // Refused cases have no full header, end inside a block header or a block, or in text form
    // have no terminated char line. The accepted text cases each keep at least one terminated char
    // line, even when its fields are broken.
    const Case cases[] = {
        {"empty", "", false},
        {"nul first", std::string("\0char id=65\n", 12), false},
        {"header only", "BMF", false},
        {"header and version", std::string("BMF\3", 4), false},
        {"truncated block header", std::string("BMF\3\4\x14\0", 7), false},
        {"block past the end", Blocks().block(4, goodChars).bytes.substr(0, 4 + 5 + 19), false},
        {"chars block shorter than a record", Blocks().block(4, goodChars.substr(0, 19)).bytes, false},
        {"huge block after a good one", hugeBlock.bytes, true},
        {"short info, common and pages blocks", shortBlocks.bytes, true},
        {"text without line feed", "char id=65 x=0 y=0 width=4 height=4", false},
        {"text without char lines", "common lineHeight=10\nkerning first=1 second=2 amount=3\n", false},
        {"page without closing quote", "page id=0 file=\"page.png\nchar id=65 x=0\n", true},
        {"over-long line", "char id=65 " + std::string(600, ' ') + "x=7\n", true},
        {"char line without fields", "char\n", true},
        {"numbers out of range", "char id=99999999999999 x=1e99 xadvance=999999999999\n", true},
    };
    // Every case writes the same file name, overwriting the bytes of the previous case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BMFontConfiguration* config = BMFontConfiguration::create(write("case.fnt", c.bytes));
        EXPECT_EQ(config != nullptr, c.parses);
    }
    // What the short blocks did give: one record, no padding or height, the page name within its block.
    BMFontConfiguration* config = BMFontConfiguration::create(write("short.fnt", shortBlocks.bytes));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getFontDefs().size(), 1u);
    // A 1-byte common block cannot hold the 2-byte line height, so the height stays 0.
    EXPECT_EQ(config->getCommonHeight(), 0);
    EXPECT_EQ(config->getPadding().top, 0);
    EXPECT_EQ(config->getAtlasName(), (dir / "no-nul.png").string());
    // Only the first 511 characters of a line count.
    config = BMFontConfiguration::create(write("long.fnt", "char id=65 " + std::string(600, ' ') + "x=7\n"));
    ASSERT_NE(config, nullptr);
    // The 600 spaces push x=7 past the first 511 characters, so x keeps its default of 0.
    EXPECT_EQ(config->getFontDef(65)->rect.origin.x, 0);
}

TEST_F(FontFNTTest, AtlasHoldsDefinitionsInPointsWithTheImageOffset) {
    // At scale 2, two pixels make one point in the checks below.
    director->setContentScaleFactor(2);
    // The Vec2(8, 6) is an image offset in pixels that is added to every glyph's texture position.
    FontAtlas* atlas = FontAtlasCache::getFontAtlasFNT(write("font.fnt", kText), ge::Vec2(8, 6));
    ASSERT_NE(atlas, nullptr);
    EXPECT_FLOAT_EQ(atlas->getCommonLineHeight(), 18);
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_FALSE(atlas->prepareLetterDefinitions(u"AB"));
    auto defs = definitions(atlas, u"AB");
    EXPECT_FLOAT_EQ(defs[0].U, 1 + 4);  // 2 pixels and 8 pixels of offset, in points
    // The 4 pixels of y plus the 6 pixels of offset, halved.
    EXPECT_FLOAT_EQ(defs[0].V, 2 + 3);
    // 10 pixels wide at scale 2.
    EXPECT_FLOAT_EQ(defs[0].width, 5);
    EXPECT_FLOAT_EQ(defs[0].offsetX, -2);  // 2 pixels left of the pen
    // The advance stays in pixels, unscaled.
    EXPECT_EQ(defs[0].xAdvance, 11);
    EXPECT_TRUE(defs[0].validDefinition);

    int letters = 0;
    // The caller owns the returned array, and letters receives its length. The test expects each
    // pair's amount at the index of the pair's first letter, and 0 for the last letter.
    std::unique_ptr<int[]> kerning(atlas->getFont()->getHorizontalKerningForTextUTF16(u"ABA", letters));
    ASSERT_EQ(letters, 3);
    EXPECT_EQ(kerning[0], -3);
    EXPECT_EQ(kerning[1], 2);
    EXPECT_EQ(kerning[2], 0);

    // A second offset for the same file gets the atlas built with the first.
    FontAtlas* again = FontAtlasCache::getFontAtlasFNT((dir / "font.fnt").string(), ge::Vec2(100, 100));
    EXPECT_EQ(again, atlas);
    // The two releases balance the two lookups.
    FontAtlasCache::releaseFontAtlas(again);
    FontAtlasCache::releaseFontAtlas(atlas);
}

TEST_F(FontFNTTest, MissingPageImageOrLineHeightGivesNoFontOrAtlas) {
    std::string noImage = kText;
    // find hits the second page line, the one that id 0 resolves to, and swaps in an image that
    // does not exist.
    noImage.replace(noImage.find("\"page.png\""), 10, "\"gone.png\"");
    EXPECT_EQ(FontFNT::create(write("noimage.fnt", noImage)), nullptr);
    EXPECT_EQ(FontAtlasCache::getFontAtlasFNT((dir / "noimage.fnt").string()), nullptr);

    std::string noHeight = kText;
    // The replacement keeps the text at 13 characters. A zero line height still lets the font be
    // created, but no atlas is built from it.
    noHeight.replace(noHeight.find("lineHeight=18"), 13, "lineHeight=0 ");
    FontFNT* font = FontFNT::create(write("noheight.fnt", noHeight));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->createFontAtlas(), nullptr);
    EXPECT_EQ(FontFNT::create((dir / "missing.fnt").string()), nullptr);
}

TEST_F(FontFNTTest, ConfigurationsAreParsedOnceUntilPurged) {
    const std::string file = write("cached.fnt", kText);
    BMFontConfiguration* first = ge::loadBMFontConfiguration(file);
    ASSERT_NE(first, nullptr);
    // Overwriting the file must not change the cached result for the same path.
    write("cached.fnt", "char id=90\n");
    EXPECT_EQ(ge::loadBMFontConfiguration(file), first);
    FontFNT::purgeCachedData();
    BMFontConfiguration* reread = ge::loadBMFontConfiguration(file);
    ASSERT_NE(reread, nullptr);
    // A char line with only an id still contributes that id.
    EXPECT_EQ(reread->getCharacterSet(), std::set<unsigned>{90});
}

}  // namespace
