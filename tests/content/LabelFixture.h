#pragma once

#include "app/Director.h"
#include "content/Font.h"
#include "content/FontAtlas.h"
#include "content/Label.h"
#include "foundation/UTFConversion.h"
#include "renderer/Texture2D.h"
#include "scenegraph/DirectorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ge::test {

// A font of fixed metrics for layout tables, in pixels: Latin letters, digits and
// punctuation 10 wide with a 10 advance (but '@' is 16 wide), spaces 0 wide with a 10
// advance, CJK and kana 20, Thai 8; lines 20 high. '~' has no glyph. Kerning amounts
// are given per pair and stored at the second letter.
class TableFont : public Font {
  public:
    static constexpr int kLineHeight = 20;

    FontAtlas* createFontAtlas() override {
        auto* atlas = new FontAtlas(*this);
        atlas->setCommonLineHeight(kLineHeight);
        const float scale = Director::getInstance()->getContentScaleFactor();
        auto add = [&](char16_t code, int width, int advance) {
            FontLetterDefinition def;
            def.letteCharUTF16 = code;
            def.width = static_cast<float>(width) / scale;
            def.height = static_cast<float>(kLineHeight) / scale;
            def.xAdvance = advance;
            def.validDefinition = true;
            atlas->addLetterDefinition(def);
        };
        for (char16_t c = u'!'; c <= u'}'; ++c) add(c, c == u'@' ? 16 : 10, 10);
        add(u' ', 0, 10);
        for (char16_t c = 0x3040; c < 0x30A0; ++c) add(c, 20, 20);
        for (char16_t c = 0x4E00; c < 0x4E40; ++c) add(c, 20, 20);
        for (char16_t c = 0x0E01; c < 0x0E5C; ++c) add(c, 8, 8);

        std::vector<uint8_t> white(32 * 32, 255);
        auto* page = new Texture2D();
        EXPECT_TRUE(page->initWithData(white.data(), static_cast<ssize_t>(white.size()), Texture2D::PixelFormat::A8,
                                       32, 32, Size(32, 32)));
        atlas->addTexture(page, 0);
        page->release();
        return atlas;
    }

    int* getHorizontalKerningForTextUTF16(const std::u16string& text, int& outNumLetters) const override {
        if (text.empty()) return nullptr;
        outNumLetters = static_cast<int>(text.size());
        auto* amounts = new int[text.size()]();
        for (size_t i = 1; i < text.size(); ++i) {
            auto found = kerning.find({text[i - 1], text[i]});
            if (found != kerning.end()) amounts[i] = found->second;
        }
        return amounts;
    }

    std::map<std::pair<char16_t, char16_t>, int> kerning;
};

class LabelFixture : public DirectorFixture {
  protected:
    // A label laid out with the table font (the label owns the atlas).
    static Label* tableLabel(const std::string& text, const Size& dimensions = Size::ZERO,
                             TextHAlignment hAlignment = TextHAlignment::LEFT,
                             TextVAlignment vAlignment = TextVAlignment::TOP,
                             std::map<std::pair<char16_t, char16_t>, int> kerning = {}) {
        auto* font = new TableFont();
        font->kerning = std::move(kerning);
        FontAtlas* atlas = font->createFontAtlas();
        font->release();
        Label* label = Label::createWithSystemFont(text, "Helvetica", 12, dimensions, hAlignment, vAlignment);
        label->setFontAtlas(atlas);
        return label;
    }

    static std::string impactPath() { return (sourceDir() / "Resources/fonts/Impact.ttf").string(); }

    // The laid-out text (with the line feeds of wrapping) as UTF-8.
    static std::string laidOut(Label* label) {
        label->getContentSize();
        std::string utf8;
        UTF16ToUTF8(label->getUTF16String(), utf8);
        return utf8;
    }

    static Vec2 letterAt(Label* label, size_t index) {
        label->getContentSize();
        const auto& letters = label->getLettersInfo();
        EXPECT_LT(index, letters.size());
        return index < letters.size() ? letters[index].position : Vec2(-1000, -1000);
    }
};

}  // namespace ge::test
