/*
 * Builds the coin shop screen and reacts to its two buttons. Init lays out a sky-blue layer that
 * claims every touch, a background holding the wallet display and the single video offer, and a
 * return button. It then schedules a coin-label refresh every half second, which finds the label
 * through the background's tag. Pressing the offer pauses the music, asks the platform for a
 * rewarded video and covers the middle of the screen with a briefly fading guard; pressing return
 * pops this scene.
 */
#include "BuyCoinLayer.h"

#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "ScreenParts.h"
#include "Util.h"
#include "actions/CallFuncN.h"
#include "actions/FadeOut.h"
#include "actions/Sequence.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/String.h"
#include "scenegraph/Scene.h"

#include <new>

namespace {

// The offer's face: the title bar with the reward on the left and the caption on the right.
ge::Sprite* offerImage(bool tinted) {
    // Called twice by init, because a menu item needs separate normal and selected nodes; the
    // tinted copy is the pressed look.
    ge::Sprite* bar = tinted ? screen::tintedFrameSprite("titlebar.png") : screen::frameSprite("titlebar.png");
    const ge::Size size = bar->getContentSize();
    if (ge::Label* reward = ge::Label::createWithSystemFont(ge::formatString("%dG", BuyCoinLayer::kVideoReward),
                                                            Util::getFontName("Helvetica-Bold"), 20)) {
        reward->setAlignment(ge::TextHAlignment::LEFT, ge::TextVAlignment::CENTER);
        reward->setTextColor(ge::Color4B::WHITE);
        // Placing the centre at half the label's width plus 10 puts its left side 10 points in
        // from the bar's edge; a 40-wide label sits at x 30.
        reward->setPosition(reward->getContentSize().width / 2 + 10, size.height / 2);
        bar->addChild(reward);
    }
    if (ge::Label* caption = ge::Label::createWithTTF("WATCH MOVIE", "fonts/Impact.ttf", 20, ge::Size::ZERO,
                                                      ge::TextHAlignment::RIGHT, ge::TextVAlignment::CENTER)) {
        caption->setTextColor(ge::Color4B::WHITE);
        // Mirrors the reward label: this label's right side ends 10 points in from the bar's right
        // edge.
        caption->setPosition(size.width - caption->getContentSize().width / 2 - 10, size.height / 2);
        bar->addChild(caption);
    }
    return bar;
}

}  // namespace

ge::Scene* BuyCoinLayer::createScene() {
    ge::Scene* scene = ge::Scene::create();
    if (BuyCoinLayer* layer = BuyCoinLayer::create()) scene->addChild(layer);
    return scene;
}

BuyCoinLayer* BuyCoinLayer::create() {
    auto* layer = new (std::nothrow) BuyCoinLayer();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

BuyCoinLayer::~BuyCoinLayer() = default;

bool BuyCoinLayer::init() {
    if (!initWithColor(ge::Color4B(176, 232, 255, 255))) return false;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    auto* listener = ge::EventListenerTouchOneByOne::create();
    // Claiming and swallowing every touch keeps taps on the shop from reaching listeners below it.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [](ge::Touch*, ge::Event*) { return true; };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    ge::Sprite* bg = ge::Sprite::create("stage_bg01.png");
    if (!bg) {
        ge::log("coin shop: background stage_bg01.png is missing");
        // An empty sprite sized to the window keeps the layout below working when the picture is
        // missing.
        bg = ge::Sprite::create();
        bg->setContentSize(win);
    }
    bg->setPosition(win.width / 2, win.height / 2);
    addChild(bg, 0, kTagBackground);
    const ge::Size bgSize = bg->getContentSize();
    // The background can be taller than the window. Half the excess, for example 44 for 568 on
    // 480, keeps the wallet inside the visible part.
    screen::addCoinDisplay(bg, (bgSize.height - win.height) / 2, ge::Node::INVALID_TAG, kTagCoinCount);

    auto* offer = ge::MenuItemSprite::create(offerImage(false), offerImage(true), [this](ge::Ref*) { onWatchMovie(); });
    ge::Menu* offers = ge::Menu::create(offer, nullptr);
    offers->alignItemsVerticallyWithSpacing(10);
    offers->setPosition(bgSize.width / 2, bgSize.height / 2);
    bg->addChild(offers, 0);

    ge::Menu* bottom =
        ge::Menu::create(screen::frameButton("button_return.png", [this](ge::Ref*) { onReturn(); }), nullptr);
    bottom->setPosition(win.width / 2, 50);
    addChild(bottom, 1);

    schedule(GE_SCHEDULE_SELECTOR(BuyCoinLayer::update), 0.5f);
    return true;
}

void BuyCoinLayer::update(float) {
    updateCoinLabel();
}

void BuyCoinLayer::updateCoinLabel() {
    ge::Node* bg = getChildByTag(kTagBackground);
    if (!bg) return;
    if (auto* count = dynamic_cast<ge::Label*>(bg->getChildByTag(kTagCoinCount))) {
        count->setString(ge::formatString("%d", Util::getCoin()));
    }
}

void BuyCoinLayer::onWatchMovie() {
    screen::playButtonSound();
    gesound::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
    // Returns at once; the application shell resumes the music when the video ends
    // or none can be shown.
    showRewardedVideo();

    // Holds back a second press while the video starts.
    ModalLayer* guard = ModalLayer::create();
    // Without a guard the video has still been requested; only the protection against a second
    // press is lost.
    if (!guard) return;
    const ge::Size win = ge::Director::getInstance()->getWinSize();
    guard->setContentSize(ge::Size(win.width / 2, win.height / 2));
    guard->setPosition(win.width / 2, win.height / 2);
    addChild(guard);
    guard->runAction(ge::Sequence::create(
        ge::FadeOut::create(1.0f),
        ge::CallFuncN::create([](ge::Node* node) { node->removeFromParentAndCleanup(true); }), nullptr));
}

void BuyCoinLayer::onReturn() {
    screen::playButtonSound();
    // Kept alive until the frame ends: the tap that popped the shop is still being handled.
    retain();
    autorelease();
    ge::Director::getInstance()->popScene();
    removeFromParentAndCleanup(true);
}
