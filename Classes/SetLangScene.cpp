/*
 * Builds the language chooser: the title background holding a vertical column of nine-slice
 * language buttons, plus a return button near the bottom of the window. Each language button
 * captures its language code and calls backToSettings, which plays the button sound, stores that
 * language and fades to a new settings screen. The return button passes 0, so the stored language
 * stays as it is. A language whose button faces cannot be made is left out of the column.
 */
#include "SetLangScene.h"

#include "SettingScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"
#include "ui/Scale9Sprite.h"

#include <new>

namespace {

// Top to bottom; Simplified Chinese comes before Traditional Chinese.
const int kLanguages[] = {Util::kLangEnglish,    Util::kLangJapanese, Util::kLangSimplifiedChinese,
                          Util::kLangTraditionalChinese, Util::kLangKorean,   Util::kLangThai};

// lang 0 keeps the stored language.
void backToSettings(int lang) {
    // The sound plays first, while this screen is still the running one.
    if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1, 0, 1);
    // The language is stored before the settings screen is created below, so that screen is built
    // after the change.
    if (lang != 0) Util::setLang(lang);
    // When the settings scene cannot be made, the chooser stays on screen and the stored language
    // keeps any change.
    if (ge::Scene* next = SettingScene::createScene()) {
        ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, next));
    }
}

// A 180 x 50 nine-slice face with the language's name at its centre.
ge::Node* languageFace(int lang, const std::string& font, bool tinted) {
    ge::ui::Scale9Sprite* face = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    if (!face) return nullptr;
    // The label goes at (90, 25), the centre of this 180 x 50 face. A zero label size lets the
    // label fit its text.
    face->setContentSize(ge::Size(180, 50));
    if (tinted) face->setColor(ge::Color3B(100, 100, 100));
    if (ge::Label* label = ge::Label::createWithSystemFont(Util::getLangName(lang), font, 20, ge::Size::ZERO,
                                                           ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
        label->setTextColor(ge::Color4B::WHITE);
        label->setPosition(90, 25);
        face->addChild(label);
    }
    return face;
}

}  // namespace

ge::Scene* SetLangScene::createScene() {
    ge::Scene* scene = ge::Scene::create();
    SetLangScene* layer = create();
    // Either part failing gives null, and no layer is put on a scene.
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

SetLangScene* SetLangScene::create() {
    auto* layer = new (std::nothrow) SetLangScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    // Also reached when init fails. delete on null does nothing.
    delete layer;
    return nullptr;
}

SetLangScene::~SetLangScene() = default;

bool SetLangScene::init() {
    if (!Layer::init()) return false;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    if (ge::Sprite* background = ge::Sprite::create("title_bg.png")) {
        background->setPosition(win.width / 2, win.height / 2);
        addChild(background, 0, kTagBackground);
        const ge::Size bg = background->getContentSize();
        const std::string font = Util::getFontName("Helvetica-Bold");

        ge::Menu* languages = ge::Menu::create();
        for (int lang : kLanguages) {
            ge::Node* normal = languageFace(lang, font, false);
            ge::Node* selected = languageFace(lang, font, true);
            // A language is added only when both faces exist, so every button shown has a pressed
            // look.
            if (!normal || !selected) continue;
            languages->addChild(ge::MenuItemSprite::create(normal, selected, [lang](ge::Ref*) {
                backToSettings(lang);
            }));
        }
        // Rows are 10 points apart, and the column is centred on the background in the
        // background's own coordinates, at z 1 above its picture.
        languages->alignItemsVerticallyWithSpacing(10);
        languages->setPosition(bg.width / 2, bg.height / 2);
        background->addChild(languages, 1);
    }

    // The same sprite serves as both the normal and the pressed image, so the return button does
    // not change when pressed.
    if (ge::Sprite* image = ge::Sprite::createWithSpriteFrameName("button_return.png")) {
        ge::Menu* menu = ge::Menu::create(ge::MenuItemSprite::create(image, image, [](ge::Ref*) { backToSettings(0); }),
                                          nullptr);
        menu->alignItemsHorizontallyWithSpacing(10);
        // Added to the layer, not the background, so the return button shows even when the
        // background picture is missing.
        menu->setPosition(win.width / 2, 50);
        addChild(menu, 1);
    }
    // init succeeds even when the background or the return button could not be made.
    return true;
}
