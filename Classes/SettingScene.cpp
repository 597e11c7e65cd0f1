/*
 * Builds the settings screen as one layer. It shows the player ID, music and sound-effect
 * switches, a language button, a credit button, the app version and a return button. Each element
 * except the return button is a child of a dimmed background sprite. Each one's height is worked
 * out from the sizes of the elements above it, so the order of the steps in init fixes the layout.
 * The switch callbacks write the new setting through Util at once. The two scene buttons replace
 * the running scene with a one-second fade.
 */
#include "SettingScene.h"

#include "GameServer.h"
#include "ModalLayer.h"
#include "StageSelectScene.h"
#include "PlatformBridge.h"
#include "SetLangScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "app/Director.h"
#include "foundation/String.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"
#include "ui/Scale9Sprite.h"

#include <new>

namespace {

// Plays the click only while the sound-effect setting is on. The switches call it after they
// change a setting. So turning SE on clicks at once, and turning it off stays silent.
void playButtonSound() {
    if (Util::isSe()) gesound::SimpleAudioEngine::getInstance()->playEffect("button.mp3", false, 1, 0, 1);
}

// Builds a white TTF label centred both ways, or returns null. Every caller checks for null before
// placing the label.
ge::Label* caption(const std::string& text, float size) {
    ge::Label* label = ge::Label::createWithTTF(text, "fonts/Impact.ttf", size, ge::Size::ZERO,
                                                ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
    if (label) label->setTextColor(ge::Color4B::WHITE);
    return label;
}

// A 250 x 50 nine-slice button face carrying its label at the centre.
ge::Node* buttonFace(ge::Label* label, bool tinted) {
    ge::ui::Scale9Sprite* face = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    // Without the "button.png" frame there is no face, and the caller then skips the whole button.
    if (!face) return nullptr;
    face->setContentSize(ge::Size(250, 50));
    // The darker grey face is the pressed image of the same button.
    if (tinted) face->setColor(ge::Color3B(100, 100, 100));
    if (label) {
        // (125, 25) is the centre of the 250 x 50 face, so the label sits in the middle.
        label->setPosition(125, 25);
        face->addChild(label);
    }
    return face;
}

// A switch: one sprite as normal and selected image, so it keeps its look when pressed.
ge::MenuItemSprite* switchItem(bool on, const ge::MenuCallback& callback) {
    ge::Sprite* image = ge::Sprite::createWithSpriteFrameName(on ? "button_soundon.png" : "button_soundoff.png");
    if (!image) return nullptr;
    return ge::MenuItemSprite::create(image, image, callback);
}

// Updates an existing switch to the new state by putting one fresh sprite in both image slots. A
// sender that is not a MenuItemSprite, or a missing frame, leaves the switch as it was.
void showSwitch(ge::Ref* sender, bool on) {
    auto* item = dynamic_cast<ge::MenuItemSprite*>(sender);
    ge::Sprite* image = ge::Sprite::createWithSpriteFrameName(on ? "button_soundon.png" : "button_soundoff.png");
    if (!item || !image) return;
    item->setNormalImage(image);
    item->setSelectedImage(image);
}

// Gives each item its own menu. A null item gives a null menu, so callers skip the placement.
ge::Menu* menuOf(ge::MenuItem* item) {
    return item ? ge::Menu::create(item, nullptr) : nullptr;
}

}  // namespace

// Wraps a new settings layer in a fresh scene. Returns null if either the scene or the layer
// cannot be built.
ge::Scene* SettingScene::createScene() {
    ge::Scene* scene = ge::Scene::create();
    SettingScene* layer = create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer);
    return scene;
}

// Uses two-phase creation. A failed init deletes the object (deleting null does nothing), and a
// successful one hands the layer to autorelease.
SettingScene* SettingScene::create() {
    auto* layer = new (std::nothrow) SettingScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

SettingScene::~SettingScene() = default;

// When the background sprite cannot be loaded, only the return button is built, and init still
// succeeds.
bool SettingScene::init() {
    if (!Layer::init()) return false;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    ge::Sprite* background = ge::Sprite::create("title_bg.png");
    if (background) {
        background->setColor(ge::Color3B(120, 120, 120));
        background->setPosition(win.width / 2, win.height / 2);
        addChild(background, 0, kTagBackground);
        const ge::Size bg = background->getContentSize();
        // extra is how much taller the background is than the window. Centring hides half of it at
        // each edge, so y values subtract extra / 2 to stay on screen. For example, a 1136-point
        // background in a 960-point window gives extra 176, with 88 hidden at the top.
        const float extra = bg.height - win.height;
        const std::string font = Util::getFontName("Helvetica-Bold");

        // This fallback y is used when the ID label cannot be built, with idHeight left at 0.
        float idY = bg.height - extra / 2 - 25;
        float idHeight = 0;
        if (ge::Label* id = caption(ge::formatString("ID : %s", Util::getUserIdText().c_str()), 30)) {
            idHeight = id->getContentSize().height;
            // Widened through the dimensions, so the text stays centred across the width.
            id->setDimensions(bg.width, idHeight);
            // With bg 1136, idHeight 36 and extra 176, idY = 1136 - 36 - 88 - 25 = 987.
            idY = bg.height - idHeight - extra / 2 - 25;
            id->setPosition(bg.width / 2, idY);
            background->addChild(id, 0);
        }

        ge::MenuItemSprite* music = switchItem(Util::isBgm(), [](ge::Ref* sender) {
            auto* audio = gesound::SimpleAudioEngine::getInstance();
            // The direction is taken from the stored setting, not from the switch image. Switching
            // off stops the music before the flag is cleared. Switching on stores the flag first,
            // then starts "menu.mp3" looping.
            if (!Util::isBgm()) {
                Util::setBgm(true);
                showSwitch(sender, true);
                audio->playBackgroundMusic("menu.mp3", true);
            } else {
                audio->stopBackgroundMusic(false);
                Util::setBgm(false);
                showSwitch(sender, false);
            }
            playButtonSound();
        });
        ge::Size switchSize = music ? music->getContentSize() : ge::Size::ZERO;
        // The switch row sits one switch height below the ID line, leaving room for the captions
        // between them.
        float switchY = idY - idHeight - switchSize.height;
        // The two switches sit 10 points either side of the centre, both offset by the music
        // switch's width. With bg.width 640 and a switch 100 wide, musicX = 260 and soundX = 380.
        float musicX = bg.width / 2 - switchSize.width / 2 - 10;
        if (ge::Menu* menu = menuOf(music)) {
            menu->setPosition(musicX, switchY);
            background->addChild(menu, 1);
        }
        float captionY = switchY + switchSize.height / 2;
        if (ge::Label* bgm = caption("BGM", 30)) {
            // The caption is lifted so it sits just above the switch row. The SE caption reuses
            // this captionY so both captions line up.
            captionY = switchY + switchSize.height / 2 + bgm->getContentSize().height / 2;
            bgm->setPosition(musicX, captionY);
            background->addChild(bgm, 0);
        }

        ge::MenuItemSprite* sound = switchItem(Util::isSe(), [](ge::Ref* sender) {
            // The new value is stored before playButtonSound reads it. That is why turning effects
            // on is heard immediately.
            bool on = !Util::isSe();
            Util::setSe(on);
            showSwitch(sender, on);
            playButtonSound();
        });
        ge::Size soundSize = sound ? sound->getContentSize() : ge::Size::ZERO;
        float soundX = bg.width / 2 + switchSize.width / 2 + 10;
        if (ge::Menu* menu = menuOf(sound)) {
            menu->setPosition(soundX, switchY);
            background->addChild(menu, 1);
        }
        if (ge::Label* se = caption("SE", 30)) {
            se->setPosition(soundX, captionY);
            background->addChild(se, 0);
        }

        // The LANGUAGE caption goes half a switch height below the switch row. This fallback is
        // used if the caption cannot be built.
        float languageCaptionY = switchY - soundSize.height / 2;
        float languageCaptionHeight = 0;
        if (ge::Label* language = caption("LANGUAGE", 30)) {
            languageCaptionHeight = language->getContentSize().height;
            languageCaptionY = switchY - soundSize.height / 2 - languageCaptionHeight / 2;
            language->setPosition(bg.width / 2, languageCaptionY);
            background->addChild(language, 0);
        }

        // Makes a white system-font label with the current language's name. It is called once per
        // face, because each face adds its own label as a child.
        auto languageLabel = [&font] {
            ge::Label* label = ge::Label::createWithSystemFont(Util::getLangName(Util::getLang()), font, 20,
                                                               ge::Size::ZERO, ge::TextHAlignment::CENTER,
                                                               ge::TextVAlignment::CENTER);
            if (label) label->setTextColor(ge::Color4B::WHITE);
            return label;
        };
        ge::Node* languageNormal = buttonFace(languageLabel(), false);
        ge::Node* languageSelected = buttonFace(languageLabel(), true);
        float languageY = languageCaptionY - languageCaptionHeight / 2;
        float languageHeight = 0;
        if (languageNormal && languageSelected) {
            // If the language scene cannot be built, the tap only clicks. Otherwise a ModalLayer
            // is added to this layer before the one-second fade to SetLangScene starts.
            auto* item = ge::MenuItemSprite::create(languageNormal, languageSelected, [this](ge::Ref*) {
                playButtonSound();
                ge::Scene* next = SetLangScene::createScene();
                if (!next) return;
                if (ModalLayer* modal = ModalLayer::create()) addChild(modal);
                ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, next));
            });
            languageHeight = item->getContentSize().height;
            // The button is centred half its height below the caption's lower edge.
            languageY = languageCaptionY - languageCaptionHeight / 2 - languageHeight / 2;
            if (ge::Menu* menu = menuOf(item)) {
                menu->setPosition(bg.width / 2, languageY);
                background->addChild(menu, 1);
            }
        }

        ge::Node* creditNormal = buttonFace(caption("CREDIT", 20), false);
        ge::Node* creditSelected = buttonFace(caption("CREDIT", 20), true);
        if (creditNormal && creditSelected) {
            auto* item = ge::MenuItemSprite::create(creditNormal, creditSelected,
                                                    [](ge::Ref*) { openUrl(GameServer::creditPageUrl()); });
            float creditHeight = item->getContentSize().height;
            if (ge::Menu* menu = menuOf(item)) {
                // The credit button is centred a full button height below the language button's
                // lower edge. With two 50-point buttons, the centres are 75 points apart, leaving
                // a 25-point gap.
                menu->setPosition(bg.width / 2, languageY - languageHeight / 2 - creditHeight);
                background->addChild(menu, 1);
            }
        }

        if (ge::Label* version = ge::Label::createWithSystemFont(
                ge::formatString("ver.%s", getAppVersion().c_str()), font, 20, ge::Size::ZERO,
                ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
            version->setTextColor(ge::Color4B::WHITE);
            const ge::Size size = version->getContentSize();
            // The version label is placed by its natural size: 5 points in from the right edge,
            // and one label height above the visible bottom (extra / 2).
            version->setPosition(bg.width - size.width / 2 - 5, extra / 2 + size.height);
            version->setDimensions(bg.width, size.height);
            background->addChild(version, 0);
        }
    }

    // The return button is a child of the layer, not the background, so it is placed in window
    // coordinates. It sits 50 points above the bottom whether or not the background loaded.
    if (ge::Sprite* image = ge::Sprite::createWithSpriteFrameName("button_return.png")) {
        auto* item = ge::MenuItemSprite::create(image, image, [this](ge::Ref*) {
            playButtonSound();
            // If the stage select scene cannot be built, nothing happens and no ModalLayer is
            // added.
            ge::Scene* next = StageSelectScene::createScene();
            if (!next) return;
            if (ModalLayer* modal = ModalLayer::create()) addChild(modal);
            ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, next));
        });
        if (ge::Menu* menu = menuOf(item)) {
            menu->alignItemsHorizontallyWithSpacing(10);
            menu->setPosition(win.width / 2, 50);
            addChild(menu, 1);
        }
    }
    return true;
}
