/*
 * Checks Label's behaviour on top of LabelFixture's director: TrueType and system-font creation,
 * failure and fallback, effects, letter sprites, children, empty and invalid text, and font-atlas
 * events. drawFrame builds a new scene holding the given nodes, runs it and draws one frame, so
 * work deferred to the next refresh gets done. programOf names the label's shader by comparing its
 * GLProgram pointer with the program behind each named state. Many tests call getContentSize only
 * to force a layout before reading letters or quads.
 */
#include "content/Label.h"
#include "content/LabelFixture.h"
#include "content/Sprite.h"
#include "content/SpriteBatchNode.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace ge::test {
namespace {

class LabelTest : public LabelFixture {
  protected:
    // One director frame with the labels in the running scene.
    void drawFrame(std::initializer_list<Node*> nodes) {
        // A new scene each call, so a label is drawn only with the nodes passed in this time.
        Scene* scene = Scene::create();
        for (Node* node : nodes) scene->addChild(node);
        runScene(scene);
        director->drawScene();
    }

    // Returns the first of the five names whose shared program is the label's, or "?" when none
    // matches.
    static std::string programOf(Label* label) {
        GLProgram* program = label->getGLProgram();
        for (const char* name :
             {GLProgram::SHADER_NAME_LABEL_NORMAL, GLProgram::SHADER_NAME_LABEL_OUTLINE,
              GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW,
              GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR}) {
            if (GLProgramState::getOrCreateWithGLProgramName(name)->getGLProgram() == program) return name;
        }
        return "?";
    }
};

TEST_F(LabelTest, TrueTypeLabelLaysOutOneQuadPerLetterFromTheSharedAtlas) {
    Label* label = Label::createWithTTF("Coins 120", impactPath(), 24);
    ASSERT_NE(label, nullptr);
    // The label is a TrueType label with the given size, drawn with the plain label shader.
    EXPECT_EQ(label->getFontKind(), Label::FontKind::TTF);
    EXPECT_EQ(label->getTTFConfig().fontSize, 24);
    EXPECT_EQ(programOf(label), GLProgram::SHADER_NAME_LABEL_NORMAL);
    const Size size = label->getContentSize();
    EXPECT_GT(size.width, 24);
    // A single line is exactly one common line high.
    EXPECT_FLOAT_EQ(size.height, label->getCommonLineHeight());
    // Nine quads for the nine characters of "Coins 120", the space included.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 9);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.5f, 0.5f));

    // A second label of the same font and size shares the atlas.
    Label* other = Label::createWithTTF("X", impactPath(), 24.9f);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->getFontAtlas(), label->getFontAtlas());
    // The label's quads are drawn from the first page texture of the shared font atlas.
    EXPECT_EQ(label->getTextureAtlas()->getTexture(), label->getFontAtlas()->getTexture(0));
}

TEST_F(LabelTest, MissingOrBrokenFontFileGivesNoLabelAndALogLine) {
    const auto dir = makeTempDir("label-fonts");
    const std::string garbage = (dir / "garbage.ttf").string();
    // A file with a font extension whose bytes are not a font, so loading fails at a later step
    // than for a missing path.
    std::ofstream(garbage) << "not a font";
    const struct {
        std::string path;
        const char* logged;
    } cases[] = {{"fonts/NoSuchFont.ttf", "Label: createWithTTF"}, {garbage, "Label: setTTFConfig"}};
    for (const auto& c : cases) {
        // stdout is captured around the call only, so the search below sees just this creation's
        // log.
        testing::internal::CaptureStdout();
        Label* label = Label::createWithTTF("text", c.path, 20);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(label, nullptr) << c.path;
        EXPECT_NE(out.find(c.logged), std::string::npos) << out;
    }
}

TEST_F(LabelTest, FailingFontSetterFallsBackToTheSystemFont) {
    Label* label = Label::createWithTTF("Score", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    // This name is not kept: the failing setter below resets the system font to Helvetica 12.
    label->setSystemFontName("Thonburi");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(label->setBMFontFilePath("fonts/missing.fnt"));
    // Ends the capture; its text is dropped.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(label->getFontKind(), Label::FontKind::SYSTEM_FONT);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_EQ(label->getSystemFontSize(), 12);

    // Still a working label: the text is rendered by the system font.
    EXPECT_GT(label->getContentSize().width, 0);
    ASSERT_NE(label->getTextSprite(), nullptr);
    // A system-font label takes its size from the sprite that holds its rendered text.
    EXPECT_EQ(label->getContentSize(), label->getTextSprite()->getContentSize());
}

TEST_F(LabelTest, SystemFontNameOnATrueTypeLabelSwitchesAtTheNextRefresh) {
    Label* label = Label::createWithTTF("Menu", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    label->getContentSize();
    // The switch is deferred: the atlas stays until the next frame refreshes the label.
    label->setSystemFontName("Helvetica-Bold");
    EXPECT_NE(label->getFontAtlas(), nullptr);
    drawFrame({label});
    EXPECT_EQ(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getFontKind(), Label::FontKind::SYSTEM_FONT);
    ASSERT_NE(label->getTextSprite(), nullptr);
    // After the switch, no quads remain and no letter sprites can be had.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(label->getLetter(0), nullptr);
}

TEST_F(LabelTest, SystemFontTextInEveryGameLanguageIsRendered) {
    const struct {
        const char* text;
        const char* font;
    } cases[] = {
        {"Stage Select", "Helvetica"}, {"ステージ選択", "Helvetica"},     {"选择关卡", "Helvetica-Bold"},
        {"選擇關卡", "Helvetica"},     {"스테이지 선택", "Helvetica"}, {"เลือกด่าน", "Thonburi"},
    };
    for (const auto& c : cases) {
        Label* label = Label::createWithSystemFont(c.text, c.font, 20);
        const Size size = label->getContentSize();
        EXPECT_GT(size.width, 20) << c.text;
        EXPECT_GT(size.height, 10) << c.text;
        ASSERT_NE(label->getTextSprite(), nullptr) << c.text;

        // With dimensions the texture fills the box, whatever the alignment.
        Label* boxed = Label::createWithSystemFont(c.text, c.font, 20, Size(240, 60), TextHAlignment::CENTER,
                                                   TextVAlignment::CENTER);
        // With a box, the content size is the box itself, whatever the text's length.
        EXPECT_EQ(boxed->getContentSize(), Size(240, 60)) << c.text;
    }
}

TEST_F(LabelTest, SystemFontLabelRerendersForANewTextColour) {
    Label* label = Label::createWithSystemFont("Coin", "Helvetica", 20);
    drawFrame({label});
    Sprite* first = label->getTextSprite();
    ASSERT_NE(first, nullptr);
    // A second frame with nothing changed keeps the same text sprite.
    director->drawScene();
    EXPECT_EQ(label->getTextSprite(), first);
    label->setTextColor(Color4B(255, 0, 0, 255));
    // A colour change makes the next frame render a new sprite.
    director->drawScene();
    EXPECT_NE(label->getTextSprite(), nullptr);
    EXPECT_NE(label->getTextSprite(), first);
}

TEST_F(LabelTest, ShadowOfASystemFontLabelIsASpriteAtTheOffset) {
    // Set before creation, so the shadow offset below is scaled by 2.
    director->setContentScaleFactor(2);
    Label* label = Label::createWithSystemFont("Shadow", "Helvetica", 20);
    label->enableShadow(Color4B(10, 20, 30, 128), Size(2, -3), 5);
    label->setOpacity(200);
    drawFrame({label});
    Sprite* shadow = label->getShadowSprite();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getTexture(), label->getTextSprite()->getTexture());
    // The offset is kept in pixels of the content scale.
    EXPECT_EQ(shadow->getPosition(), Vec2(4, -6));
    EXPECT_EQ(shadow->getColor(), Color3B(10, 20, 30));
    // Shadow alpha 128 is scaled by the label opacity 200: 128 / 255 * 200 = 100.4, stored as 100.
    EXPECT_EQ(shadow->getOpacity(), static_cast<uint8_t>(128 / 255.0f * 200));

    // Removing effects also drops the shadow sprite.
    label->disableEffect();
    EXPECT_EQ(label->getShadowSprite(), nullptr);
    EXPECT_FALSE(label->isShadowEnabled());
}

TEST_F(LabelTest, FontDefinitionIsUsedAsGivenAndItsShadowBecomesTheLabelShadow) {
    Label* label = Label::createWithSystemFont("Def", "Helvetica", 20);
    FontDefinition definition;
    definition._fontName = "Helvetica";
    definition._fontSize = 30;
    definition._dimensions = Size(100, 50);
    definition._shadowEnabled = true;
    definition._shadowOpacity = 0.5f;
    definition._shadowOffset = Size(1, -1);
    label->setFontDefinition(definition);
    // The definition's shadow settings turn the label's shadow on at once.
    EXPECT_TRUE(label->isShadowEnabled());
    label->setSystemFontSize(10);  // ignored once a definition was applied
    // The size follows the definition's dimensions, 100 x 50.
    EXPECT_EQ(label->getContentSize(), Size(100, 50));
    drawFrame({label});
    ASSERT_NE(label->getShadowSprite(), nullptr);
    // Shadow opacity 0.5 becomes 0.5 * 255 = 127.5, so 127 or 128 is accepted.
    EXPECT_NEAR(label->getShadowSprite()->getOpacity(), 127, 1);
}

TEST_F(LabelTest, OutlineRendersTheFontWithABorderAndIsUndone) {
    Label* label = Label::createWithTTF("Go", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    const float plainLineHeight = label->getCommonLineHeight();
    FontAtlas* plain = label->getFontAtlas();

    // An outline of size 0 keeps the effect NORMAL but still records the colour.
    label->enableOutline(Color4B(0, 0, 255, 255), 0);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getEffectColor(), Color4B(0, 0, 255, 255));

    label->enableOutline(Color4B(0, 0, 255, 255), 2);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::OUTLINE);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 2);
    // An outline needs its own atlas, so the label leaves the plain one.
    EXPECT_NE(label->getFontAtlas(), plain);
    // The outline adds its size on both top and bottom: 2 + 2 = 4.
    EXPECT_FLOAT_EQ(label->getCommonLineHeight(), plainLineHeight + 4);
    EXPECT_EQ(programOf(label), GLProgram::SHADER_NAME_LABEL_OUTLINE);
    EXPECT_EQ(label->getContentSize().height, plainLineHeight + 4);

    // Undoing the outline restores size 0, the plain line height and the normal shader.
    label->disableEffect();
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::NORMAL);
    EXPECT_EQ(label->getTTFConfig().outlineSize, 0);
    EXPECT_FLOAT_EQ(label->getCommonLineHeight(), plainLineHeight);
    EXPECT_EQ(programOf(label), GLProgram::SHADER_NAME_LABEL_NORMAL);
}

TEST_F(LabelTest, GlowUsesADistanceFieldScaledToTheFontSize) {
    // Glow needs a TrueType font; on a system font the effect stays NORMAL.
    Label* system = Label::createWithSystemFont("Glow", "Helvetica", 20);
    system->enableGlow(Color4B::YELLOW);
    EXPECT_EQ(system->getLabelEffectType(), LabelEffect::NORMAL);

    Label* label = Label::createWithTTF("Glow", impactPath(), 25);
    ASSERT_NE(label, nullptr);
    label->enableGlow(Color4B::YELLOW);
    EXPECT_EQ(label->getLabelEffectType(), LabelEffect::GLOW);
    EXPECT_TRUE(label->getTTFConfig().distanceFieldEnabled);
    EXPECT_EQ(programOf(label), GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW);
    // Glyphs are rendered at 50; the node scale makes them 25.
    EXPECT_FLOAT_EQ(label->Node::getScaleX(), 0.5f);
    // getScaleX reports the caller's scale and hides the internal 0.5.
    EXPECT_FLOAT_EQ(label->getScaleX(), 1.0f);
    label->setScale(2);
    // The caller's scale of 2 becomes 2 * 0.5 = 1 on the node.
    EXPECT_FLOAT_EQ(label->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(label->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(label->Node::getScaleX(), 1.0f);
}

TEST_F(LabelTest, LetterSpritesAreSharedAndDroppedWithTheirLetters) {
    Label* system = Label::createWithSystemFont("abc", "Helvetica", 20);
    EXPECT_EQ(system->getLetter(0), nullptr);

    Label* label = Label::createWithTTF("abc", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    // Asking twice for one index gives the same sprite, not a new one.
    Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(1), letter);
    // The sprite is batched by the label itself, so it draws through the label's quads.
    EXPECT_EQ(letter->getBatchNode(), label);
    const auto& info = label->getLettersInfo()[1];
    // A letter's sprite sits at the glyph's centre: the recorded top-left corner plus half the
    // width, minus half the height.
    EXPECT_EQ(letter->getPosition(),
              Vec2(info.position.x + info.def.width / 2, info.position.y - info.def.height / 2));
    // Index 3 is past the end of "abc", and negative indexes give null too.
    EXPECT_EQ(label->getLetter(3), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);

    // The sprite writes its changes into the letter's quad.
    letter->setPosition(letter->getPosition() + Vec2(0, 50));
    drawFrame({label});
    // The sprite's move shows in its own quad, found at the letter's atlas index, after a frame.
    const V3F_C4B_T2F_Quad& quad = label->getTextureAtlas()->getQuads()[info.atlasIndex];
    EXPECT_NEAR(quad.tl.vertices.y, info.position.y + 50, 0.01);

    label->setString("a");
    label->getContentSize();
    // Shrinking the text to one letter removes the sprite of letter 1, leaving no children.
    EXPECT_EQ(label->getChildrenCount(), 0);
}

TEST_F(LabelTest, ChildrenCannotBeAddedFromOutside) {
    Label* label = Label::createWithTTF("abc", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    // All three addChild forms are ignored on a label.
    label->addChild(Node::create());
    label->addChild(Node::create(), 1, 2);
    label->addChild(Node::create(), 1, "name");
    EXPECT_EQ(label->getChildrenCount(), 0);
}

TEST_F(LabelTest, EmptyTextIsNeitherLaidOutNorDrawn) {
    Label* label = Label::createWithTTF("", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    drawFrame({label});
    // Drawing does not lay out empty text, so the line count is still -1; getContentSize does, and
    // it becomes 0.
    EXPECT_EQ(label->getStringNumLines(), -1);
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
    EXPECT_EQ(label->getStringNumLines(), 0);

    Label* system = Label::createWithSystemFont("", "Helvetica", 20);
    EXPECT_EQ(system->getContentSize(), Size::ZERO);
    EXPECT_EQ(system->getTextSprite(), nullptr);
}

TEST_F(LabelTest, InvalidUtf8ForTheSystemFontKeepsTheLastValidText) {
    Label* label = Label::createWithSystemFont("Ok", "Helvetica", 20);
    const Size valid = label->getContentSize();
    testing::internal::CaptureStdout();
    // The text begins with a byte sequence that is not valid UTF-8. The label logs this and keeps
    // the previous layout.
    label->setString("\xc3\x28 broken");
    const Size after = label->getContentSize();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not valid UTF-8"), std::string::npos) << out;
    EXPECT_EQ(after, valid);
}

TEST_F(LabelTest, AtlasEventsRebuildTheLabelsOfThatAtlasOnly) {
    Label* label = Label::createWithTTF("Purge", impactPath(), 21);
    Label* other = Label::createWithTTF("Other", impactPath(), 22);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(other, nullptr);
    drawFrame({label, other});
    FontAtlas* atlas = label->getFontAtlas();
    FontAtlas* otherAtlas = other->getFontAtlas();

    // The event is matched by name, and its user data selects the atlas; only labels on that atlas
    // react.
    EventCustom purge("__ge_PURGE_FONTATLAS");
    purge.setUserData(atlas);
    dispatcher->dispatchEvent(&purge);
    // Purging empties this label's quads, while the label of size 22 keeps its own atlas.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 0);
    EXPECT_EQ(other->getFontAtlas(), otherAtlas);

    EventCustom reset("__ge_RESET_FONTATLAS");
    reset.setUserData(atlas);
    dispatcher->dispatchEvent(&reset);
    ASSERT_NE(label->getFontAtlas(), nullptr);
    EXPECT_EQ(label->getFontKind(), Label::FontKind::TTF);
    director->drawScene();
    // After the reset and one frame, the five letters of "Purge" have quads again.
    EXPECT_EQ(label->getTextureAtlas()->getTotalQuads(), 5);
}

TEST_F(LabelTest, DescriptionShowsTagAndText) {
    Label* label = Label::createWithTTF("Hi", impactPath(), 20);
    ASSERT_NE(label, nullptr);
    label->setTag(7);
    // Tag and text, in this exact format.
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 7, Label = 'Hi'>");
}

}  // namespace
}  // namespace ge::test
