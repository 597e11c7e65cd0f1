/*
 * Checks Label's text layout with TableFont, whose fixed pixel metrics make every position exact.
 * tableLabel builds a label on that font with an optional box, alignment and kerning pairs.
 * letterAt and laidOut force a layout through getContentSize before reading. Positions are each
 * letter's top-left corner in points, measured from the bottom of the content. Lines are 20 high,
 * so a two-line text puts its first line's corners at y 40. The tests cover line counting, pen
 * positions, quads and colours, wrapping, alignment, clipping to the box, missing glyphs, kerning
 * and content scale.
 */
#include "content/Label.h"
#include "content/LabelFixture.h"
#include "content/LabelTextFormatter.h"
#include "content/SpriteBatchNode.h"
#include "renderer/TextureAtlas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::test {
namespace {

using LabelLayoutTest = LabelFixture;

TEST_F(LabelLayoutTest, CountsLinesByTheLineFeedsBeforeTheLastCharacter) {
    const struct {
        const char* text;
        int lines;
    } cases[] = {{"A\nB", 2}, {"A\n", 1}, {"\n\n", 2}, {"AB", 1}, {"A\n\nB", 3}, {"", 0}};
    for (const auto& c : cases) {
        Label* label = tableLabel(c.text);
        label->getContentSize();
        EXPECT_EQ(label->getStringNumLines(), c.lines) << c.text;
    }
}

TEST_F(LabelLayoutTest, PlacesTopLeftCornersAlongThePenAndCoversTheLastGlyph) {
    Label* label = tableLabel("ab c\nd");
    // Two lines make the content 40 high, so the first line's top corners sit at y 40.
    EXPECT_EQ(letterAt(label, 0), Vec2(0, 40));
    EXPECT_EQ(letterAt(label, 1), Vec2(10, 40));
    EXPECT_EQ(letterAt(label, 2), Vec2(20, 40));  // the space
    EXPECT_EQ(letterAt(label, 3), Vec2(30, 40));
    // The line feed at index 4 is recorded, but without a valid glyph.
    EXPECT_FALSE(label->getLettersInfo()[4].def.validDefinition);  // the line feed
    EXPECT_EQ(letterAt(label, 5), Vec2(0, 20));
    // Width 40: 'c' starts at 30 and is 10 wide. Height: two lines of 20.
    EXPECT_EQ(label->getContentSize(), Size(40, 40));

    // The last glyph '@' (16 wide, advance 10) ends at 26.
    label->setString("a@");
    // The width ends at the last glyph's right edge, 10 + 16, not at its advance of 10.
    EXPECT_EQ(label->getContentSize(), Size(26, 20));
    // A final line feed adds no width.
    label->setString("a@\n");
    EXPECT_EQ(label->getContentSize(), Size(26, 20));
}

TEST_F(LabelLayoutTest, EmptyTextHasNoSizeAndNoQuads) {
    Label* label = tableLabel("abc");
    label->getContentSize();
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 3);
    label->setString("");
    // Clearing the text leaves zero size and zero lines.
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    EXPECT_EQ(label->getStringNumLines(), 0);
}

TEST_F(LabelLayoutTest, WritesOneQuadPerGlyphAtItsPlace) {
    Label* label = tableLabel("ab");
    label->getContentSize();
    TextureAtlas* atlas = label->getTextureAtlas();
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    const V3F_C4B_T2F_Quad& b = atlas->getQuads()[1];
    EXPECT_FLOAT_EQ(b.bl.vertices.x, 10);
    EXPECT_FLOAT_EQ(b.bl.vertices.y, 0);
    EXPECT_FLOAT_EQ(b.tr.vertices.x, 20);
    // The second quad spans x 10..20 and y 0..20, below its top corner at 20 on a one-line label.
    EXPECT_FLOAT_EQ(b.tr.vertices.y, 20);
    EXPECT_EQ(label->getLettersInfo()[1].atlasIndex, 1);

    // The quads carry the label's colour, with opacity folded in when it modifies RGB.
    label->setColor(Color3B(200, 100, 50));
    EXPECT_EQ(atlas->getQuads()[0].tl.colors, Color4B(200, 100, 50, 255));
    label->setOpacityModifyRGB(true);
    label->setOpacity(128);
    // 200 * 128 / 255 = 100.4, so 100; likewise 50 and 25. Alpha stays 128.
    const Color4B expected(static_cast<uint8_t>(200 * (128 / 255.0f)), static_cast<uint8_t>(100 * (128 / 255.0f)),
                           static_cast<uint8_t>(50 * (128 / 255.0f)), 128);
    EXPECT_EQ(atlas->getQuads()[1].br.colors, expected);
}

TEST_F(LabelLayoutTest, WrapsLinesWiderThanTheBox) {
    const struct {
        const char* text;
        float width;
        const char* expected;
    } cases[] = {
        {"hello world", 60, "hello\nworld"},          // the space before the break is trimmed
        {"hello world", 110, "hello world"},          // fits exactly
        {"abcdefgh", 30, "abcdefgh"},                 // a word is never broken
        {"  abcdef", 30, "abcdef"},                   // a line of only spaces is dropped
        {"abc\nde fgh", 50, "abc\nde\nfgh"},          // hard line feeds stay
        {"一丁丂七丄丅丆", 60, "一丁丂\n七丄丅\n丆"},  // CJK breaks between characters
        {"ab 一丁丂", 60, "ab 一\n丁丂"},
        {"一丁ab", 50, "一丁\nab"},                   // Latin after CJK starts a word
        {"สวัสดี ครับ", 60, "สวัสดี\nครับ"},          // Thai wraps at spaces only
        {"สวัสดีครับ", 40, "สวัสดีครับ"},
    };
    for (const auto& c : cases) {
        Label* label = tableLabel(c.text, Size(c.width, 0));
        EXPECT_EQ(laidOut(label), c.expected) << c.text << " in " << c.width;
    }
}

TEST_F(LabelLayoutTest, WrappedLinesGetTheirOwnRowsAndTheBoxWidth) {
    Label* label = tableLabel("hello world", Size(60, 0));
    EXPECT_EQ(letterAt(label, 0), Vec2(0, 40));
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_EQ(letterAt(label, 6), Vec2(0, 20));  // 'w' after the inserted line feed
    EXPECT_EQ(label->getContentSize(), Size(60, 40));
    // Every character, line feed included, is recorded; the text's letters are all drawn.
    EXPECT_EQ(label->getLimitedLetterCount(), 11);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 10);

    // A new text is wrapped from the caller's text, not from the last layout.
    label->setString("hello");
    EXPECT_EQ(laidOut(label), "hello");
}

TEST_F(LabelLayoutTest, WrapMeasuresLettersAtTheHorizontalScale) {
    const struct {
        float scaleX;
        const char* expected;
    } cases[] = {{1, "ab cd\nef"}, {2, "ab\ncd\nef"}};
    for (const auto& c : cases) {
        Label* label = tableLabel("ab cd ef", Size(65, 0));
        label->setScaleX(c.scaleX);
        EXPECT_EQ(laidOut(label), c.expected) << c.scaleX;
    }
}

TEST_F(LabelLayoutTest, AlignsEveryLineInTheBox) {
    const struct {
        TextHAlignment alignment;
        float a, b, c;
    } cases[] = {
        {TextHAlignment::LEFT, 0, 10, 0},
        {TextHAlignment::CENTER, 40, 50, 45},
        {TextHAlignment::RIGHT, 80, 90, 90},
    };
    for (const auto& c : cases) {
        Label* label = tableLabel("ab\nc", Size(100, 0), c.alignment);
        EXPECT_FLOAT_EQ(letterAt(label, 0).x, c.a) << static_cast<int>(c.alignment);
        EXPECT_FLOAT_EQ(letterAt(label, 1).x, c.b) << static_cast<int>(c.alignment);
        EXPECT_FLOAT_EQ(letterAt(label, 3).x, c.c) << static_cast<int>(c.alignment);
        EXPECT_EQ(label->getContentSize(), Size(100, 40));
    }

    // Without a box, several lines are aligned inside the longest one.
    Label* label = tableLabel("abcd\nab", Size::ZERO, TextHAlignment::RIGHT);
    // The longest line "abcd" is 40 wide, so the right-aligned "ab" starts at 40 - 20 = 20. Index
    // 5 is its 'a'.
    EXPECT_FLOAT_EQ(letterAt(label, 5).x, 20);
    EXPECT_EQ(label->getContentSize(), Size(40, 40));
}

TEST_F(LabelLayoutTest, LineEndingInAMissingGlyphIsAlignedByItsLastGlyph) {
    testing::internal::CaptureStdout();
    Label* label = tableLabel("ab~\nc", Size(100, 0), TextHAlignment::RIGHT);
    label->getContentSize();
    testing::internal::GetCapturedStdout();
    // '~' has no glyph, so the first line ends at 'b's right edge, 20 wide. Right-aligned, 'b' is
    // at 90, and 'c' (index 4) also ends at 100.
    EXPECT_FLOAT_EQ(letterAt(label, 1).x, 90);
    EXPECT_FLOAT_EQ(letterAt(label, 4).x, 90);
}

TEST_F(LabelLayoutTest, VerticalAlignmentPlacesTheLinesInTheBoxHeight) {
    const struct {
        TextVAlignment alignment;
        float top;
    } cases[] = {{TextVAlignment::TOP, 100}, {TextVAlignment::CENTER, 70}, {TextVAlignment::BOTTOM, 40}};
    for (const auto& c : cases) {
        Label* label = tableLabel("a\nb", Size(0, 100), TextHAlignment::LEFT, c.alignment);
        EXPECT_FLOAT_EQ(letterAt(label, 0).y, c.top) << static_cast<int>(c.alignment);
        EXPECT_FLOAT_EQ(letterAt(label, 2).y, c.top - 20) << static_cast<int>(c.alignment);
        EXPECT_EQ(label->getContentSize(), Size(10, 100));
    }
}

TEST_F(LabelLayoutTest, LinesBelowTheBoxHeightAreDropped) {
    Label* label = tableLabel("a\nb\nc\nd", Size(0, 40));
    label->getContentSize();
    // a, line feed, b and the line feed ending the second line.
    EXPECT_EQ(label->getLimitedLetterCount(), 4);
    // Two quads, one for 'a' and one for 'b'; line feeds get none.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(letterAt(label, 2), Vec2(0, 20));
    EXPECT_EQ(label->getContentSize(), Size(10, 40));
}

TEST_F(LabelLayoutTest, MissingGlyphIsLoggedAndTakesNoRoom) {
    testing::internal::CaptureStdout();
    Label* label = tableLabel("a~~b");
    label->getContentSize();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning = "WARNING: can't find letter definition in font file for letter: ~";
    const size_t first = out.find(warning);
    ASSERT_NE(first, std::string::npos) << out;
    // A second match after the first shows one warning per missing letter.
    EXPECT_NE(out.find(warning, first + 1), std::string::npos) << out;
    // Both '~' take no advance, so 'b' follows 'a' directly at 10.
    EXPECT_FLOAT_EQ(letterAt(label, 3).x, 10);
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
}

TEST_F(LabelLayoutTest, KerningShiftsTheLetterAndEverythingAfterIt) {
    Label* label = tableLabel("AVA", Size::ZERO, TextHAlignment::LEFT, TextVAlignment::TOP, {{{u'A', u'V'}, -3}});
    // The -3 for the pair A,V is applied at 'V': 10 - 3 = 7. The following 'A' keeps the shift, at
    // 17, and the width ends at 27.
    EXPECT_FLOAT_EQ(letterAt(label, 1).x, 7);
    EXPECT_FLOAT_EQ(letterAt(label, 2).x, 17);
    EXPECT_EQ(label->getContentSize().width, 27);
}

TEST_F(LabelLayoutTest, PixelMetricsBecomePointsAtContentScaleTwo) {
    director->setContentScaleFactor(2);
    Label* label = tableLabel("ab\nc");
    EXPECT_EQ(letterAt(label, 1), Vec2(5, 20));
    EXPECT_EQ(letterAt(label, 3), Vec2(0, 10));
    EXPECT_EQ(label->getContentSize(), Size(10, 20));

    // The box is in points: 30 points hold 60 pixels.
    Label* boxed = tableLabel("hello world", Size(30, 0));
    EXPECT_EQ(laidOut(boxed), "hello\nworld");
}

TEST_F(LabelLayoutTest, InvalidUtf8KeepsThePreviousTextAndIsLogged) {
    Label* label = tableLabel("ok");
    label->getContentSize();
    testing::internal::CaptureStdout();
    label->setString("b\xff\xfe");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Label: setString"), std::string::npos) << out;
    // Layout and quads stay those of "ok", while getString returns the bytes just set.
    EXPECT_EQ(laidOut(label), "ok");
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 2);
    EXPECT_EQ(label->getString(), "b\xff\xfe");
}

}  // namespace
}  // namespace ge::test
