/*
 * Checks the settings screen, whose five menu items come out of open() in the order music, sound,
 * language, credit, return. The accessors name those indices, so a change in the screen's item
 * order breaks every test at once. The tests read the labels on the background, the switch sprites
 * and the item positions. They also read what a tap stores, reloading the settings each time so
 * that only flushed values count, and check where each button leads.
 */
#include "ModalLayer.h"
#include "SetLangScene.h"
#include "SettingScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "StageSelectScene.h"
#include "game/ScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

// The menu items below a node, depth first in child order.
void collectItems(ge::Node* node, std::vector<ge::MenuItemSprite*>* items) {
    for (ge::Node* child : node->getChildren()) {
        if (auto* item = dynamic_cast<ge::MenuItemSprite*>(child)) items->push_back(item);
        collectItems(child, items);
    }
}

// Only direct children count; labels nested deeper are not collected.
std::vector<std::string> labelTexts(ge::Node* node) {
    std::vector<std::string> texts;
    for (ge::Node* child : node->getChildren()) {
        if (auto* label = dynamic_cast<ge::Label*>(child)) texts.push_back(label->getString());
    }
    return texts;
}

// True only when the node is a Sprite whose displayed frame is the cached frame of that name; any
// other node gives false.
bool shows(ge::Node* image, const char* frameName) {
    auto* sprite = dynamic_cast<ge::Sprite*>(image);
    return sprite && sprite->isFrameDisplayed(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

class SettingSceneTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        Util::initUserData();
    }

    // The language test opens the language screen with a tap, so a later open() here starts a
    // fresh settings screen with show().
    void open() {
        show(SettingScene::createScene());
        ASSERT_NE(screen<SettingScene>(), nullptr);
        items.clear();
        collectItems(screen<SettingScene>(), &items);
        ASSERT_EQ(items.size(), 5u);  // music, sound, language, credit, return
    }
    // Fixed indices into items as collected by open(); valid only after open() has passed its size
    // check.
    ge::MenuItemSprite* music() { return items[0]; }
    ge::MenuItemSprite* sound() { return items[1]; }
    ge::MenuItemSprite* language() { return items[2]; }
    ge::MenuItemSprite* back() { return items[4]; }

    std::vector<ge::MenuItemSprite*> items;
};

TEST_F(SettingSceneTest, ShowsTheUserIdTheSwitchesAndTheLanguage) {
    Util::registUser(1, "11111111-2222-3333-4444-555555555555", "");
    Util::setLang(Util::kLangJapanese);
    Util::setSe(false);
    open();
    ge::Node* background = screen<SettingScene>()->getChildByTag(SettingScene::kTagBackground);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->getColor(), ge::Color3B(120, 120, 120));
    std::vector<std::string> texts = labelTexts(background);
    ASSERT_EQ(texts.size(), 5u);
    // The expected text is taken as it stands from the user registered above.
    EXPECT_EQ(texts[0], "ID : 3b9ac9ff");
    EXPECT_EQ(texts[1], "BGM");
    EXPECT_EQ(texts[2], "SE");
    EXPECT_EQ(texts[3], "LANGUAGE");
    // Only the "ver." prefix is checked, so the version number itself can change freely.
    EXPECT_EQ(texts[4].rfind("ver.", 0), 0u) << texts[4];
    EXPECT_TRUE(shows(music()->getNormalImage(), "button_soundon.png"));
    // Sound effects were switched off before opening, so this switch starts in its off look while
    // music starts on.
    EXPECT_TRUE(shows(sound()->getNormalImage(), "button_soundoff.png"));
    EXPECT_EQ(labelTexts(language()->getNormalImage()), std::vector<std::string>{"日本語"});
    EXPECT_EQ(labelTexts(language()->getSelectedImage()), std::vector<std::string>{"日本語"});
    // The selected image is tinted grey, so a held button looks pressed.
    EXPECT_EQ(language()->getSelectedImage()->getColor(), ge::Color3B(100, 100, 100));
    EXPECT_EQ(labelTexts(items[3]->getNormalImage()), std::vector<std::string>{"CREDIT"});
    // The switches sit side by side above the language button.
    EXPECT_LT(centreOf(music()).x, centreOf(sound()).x);
    EXPECT_GT(centreOf(music()).y, centreOf(language()).y);
    EXPECT_GT(centreOf(language()).y, centreOf(items[3]).y);
    savePicture("settings");
}

TEST_F(SettingSceneTest, AnUnregisteredPlayerHasIdZero) {
    open();
    ge::Node* background = screen<SettingScene>()->getChildByTag(SettingScene::kTagBackground);
    EXPECT_EQ(labelTexts(background).at(0), "ID : 0");
}

TEST_F(SettingSceneTest, TheSwitchesStoreTheirSettingAtOnceAndChangeTheirLook) {
    Util::setBgm(false);
    open();
    auto* audio = gesound::SimpleAudioEngine::getInstance();
    // Music was stored as off before opening, so the switch starts in its off look and the first
    // tap turns it on.
    EXPECT_TRUE(shows(music()->getNormalImage(), "button_soundoff.png"));

    tap(centreOf(music()));
    // Turning music on also starts playback at once, and turning it off stops it.
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(shows(music()->getNormalImage(), "button_soundon.png"));
    reloadSettings();
    EXPECT_TRUE(Util::isBgm());

    tap(centreOf(music()));
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_TRUE(shows(music()->getNormalImage(), "button_soundoff.png"));
    reloadSettings();
    EXPECT_FALSE(Util::isBgm());

    // Sound starts on here, since only music was switched off, so the first tap turns it off.
    tap(centreOf(sound()));
    EXPECT_TRUE(shows(sound()->getNormalImage(), "button_soundoff.png"));
    reloadSettings();
    EXPECT_FALSE(Util::isSe());
    tap(centreOf(sound()));
    EXPECT_TRUE(shows(sound()->getNormalImage(), "button_soundon.png"));
    reloadSettings();
    EXPECT_TRUE(Util::isSe());
    // Toggling the switches does not leave the screen.
    EXPECT_NE(screen<SettingScene>(), nullptr);
}

TEST_F(SettingSceneTest, TheLanguageButtonFadesToTheLanguageScreenBehindAModalLayer) {
    open();
    SettingScene* settingsScreen = screen<SettingScene>();
    tap(centreOf(language()));
    bool covered = false;
    // The modal layer is checked straight after the tap, before any frame is drawn, so it is added
    // by the tap itself.
    for (ge::Node* child : settingsScreen->getChildren()) covered |= dynamic_cast<ModalLayer*>(child) != nullptr;
    EXPECT_TRUE(covered);
    frame();
    // One frame later the director is fading, and the incoming scene holds the language screen.
    EXPECT_TRUE(fading());
    EXPECT_NE(screen<SetLangScene>(), nullptr);
}

TEST_F(SettingSceneTest, TheReturnButtonFadesToTheStageSelectScreen) {
    open();
    tap(centreOf(back()));
    frame();
    EXPECT_TRUE(fading());
    EXPECT_NE(screen<StageSelectScene>(), nullptr);
}

}  // namespace
}  // namespace game::test
