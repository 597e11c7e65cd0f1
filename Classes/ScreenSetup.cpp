/*
 * Building blocks several screens share: a layer wrapped in a scene, the centred background, a
 * coin wallet on that background that is refreshed later through tags, frame buttons with a greyed
 * pressed look, a bottom row of buttons, and a ModalLayer cover before a screen is left. showCoins
 * finds the count through the tags given to addBackground and addWallet, so callers must pass the
 * same bgTag and countTag to each.
 */
#include "ScreenSetup.h"

#include "BuyCoinLayer.h"
#include "ModalLayer.h"
#include "ScreenParts.h"
#include "Util.h"
#include "app/Director.h"
#include "app/TransitionFade.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/Sprite.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "scenegraph/Scene.h"

namespace {

const char* const kImpact = "fonts/Impact.ttf";

}  // namespace

const ge::Color4B ScreenSetup::kSky(176, 232, 255, 255);

ge::Scene* ScreenSetup::sceneWith(ge::Node* layer) {
    ge::Scene* scene = ge::Scene::create();
    // A null layer still gives a scene, an empty one.
    if (scene && layer) scene->addChild(layer);
    return scene;
}

ge::Sprite* ScreenSetup::addBackground(ge::Node* screen, int tag, const char* who) {
    const ge::Size win = ge::Director::getInstance()->getWinSize();
    ge::Sprite* bg = ge::Sprite::create("stage_bg01.png");
    if (!bg) {
        ge::log("%s: no background \"stage_bg01.png\"", who);
        return nullptr;
    }
    screen->addChild(bg, 0, tag);
    bg->setPosition(win.width / 2, win.height / 2);
    return bg;
}

void ScreenSetup::addWallet(ge::Node* bg, float margin, int countTag) {
    // Unlike screen::frameSprite, there is no fallback here: a missing icon frame leaves out the
    // whole wallet.
    ge::Sprite* icon = ge::Sprite::createWithSpriteFrameName("gameicon_gold.png");
    if (!icon) return;
    const ge::Size iconSize = icon->getContentSize();
    icon->setPosition(iconSize.width / 2 + 1, bg->getContentSize().height - iconSize.height - margin);
    bg->addChild(icon);
    ge::Label* x = ge::Label::createWithTTF("X", kImpact, 12);
    ge::Label* count = ge::Label::createWithTTF(ge::formatString("%d", Util::getCoin()), kImpact, 19);
    // When a label fails, the icon, already added, stays on its own.
    if (!x || !count) return;
    x->setTextColor(ge::Color4B::BLACK);
    const float xw = x->getContentSize().width;
    x->setPosition(icon->getPositionX() + iconSize.width / 2 + xw / 2 + 5, icon->getPositionY());
    bg->addChild(x);
    count->setTextColor(ge::Color4B::BLACK);
    // The count gets a fixed width of ten "X" widths with automatic height, right-aligned. Its
    // centre is 5 widths past the X's right edge plus 1, so its left edge sits 1 point past the X.
    // With xw 8, it is 80 wide, centred 45 past the X's centre.
    count->setDimensions(10 * xw, 0);
    count->setAlignment(ge::TextHAlignment::RIGHT, count->getVerticalAlignment());
    count->setPosition(x->getPositionX() + xw / 2 + 5 * xw + 1, icon->getPositionY());
    bg->addChild(count, 0, countTag);
}

void ScreenSetup::showCoins(ge::Node* screen, int bgTag, int countTag) {
    ge::Node* bg = screen->getChildByTag(bgTag);
    // dynamic_cast gives null when that tag holds something other than a label, and then nothing
    // is updated.
    auto* label = bg ? dynamic_cast<ge::Label*>(bg->getChildByTag(countTag)) : nullptr;
    if (label) label->setString(ge::formatString("%d", Util::getCoin()));
}

ge::MenuItemSprite* ScreenSetup::frameButton(const std::string& frame, const ge::MenuCallback& callback) {
    ge::Sprite* normal = ge::Sprite::createWithSpriteFrameName(frame);
    ge::Sprite* selected = ge::Sprite::createWithSpriteFrameName(frame);
    if (!normal || !selected) return nullptr;
    // Only the selected sprite is greyed, giving the pressed look.
    selected->setColor(ge::Color3B(100, 100, 100));
    return ge::MenuItemSprite::create(normal, selected, callback);
}

void ScreenSetup::pushCoinShop() {
    ge::Director::getInstance()->pushScene(BuyCoinLayer::createScene());
}

ge::MenuItemSprite* ScreenSetup::coinShopButton() {
    return frameButton("button_gold.png", [](ge::Ref*) {
        // The sound plays before the push, while this screen is still running.
        screen::playButtonSound();
        pushCoinShop();
    });
}

ge::Menu* ScreenSetup::addBottomMenu(ge::Node* bg, std::initializer_list<ge::MenuItemSprite*> items, float margin,
                                     int z, int tag) {
    ge::Menu* menu = ge::Menu::create();
    for (ge::MenuItemSprite* item : items) {
        // Null items are skipped, so a button whose frame is missing does not break the row.
        if (item) menu->addChild(item);
    }
    menu->alignItemsHorizontallyWithSpacing(10);
    // The y of margin + 50 is in bg's space. bg reaches margin below the window, so the row ends
    // up 50 points above the window's bottom.
    menu->setPosition(ge::Director::getInstance()->getWinSize().width / 2, margin + 50);
    bg->addChild(menu, z, tag);
    return menu;
}

void ScreenSetup::cover(ge::Node* screen, const ge::Size& win) {
    if (ModalLayer* modal = ModalLayer::create()) {
        modal->setPosition(win.width / 2, win.height / 2);
        screen->addChild(modal);
    }
}

void ScreenSetup::coverAndFadeTo(ge::Node* screen, const ge::Size& win, ge::Scene* (*next)()) {
    cover(screen, win);
    // next() runs only after the cover is added, and the cover stays on the old screen through the
    // 1-second fade, so no tap reaches it while it leaves.
    ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, next()));
}
