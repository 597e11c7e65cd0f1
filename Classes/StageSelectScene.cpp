/*
 * Runs the stage-select page. init reads the saved stage and builds the page: the stage background
 * is the parent of the coin display, the two characters, the title bar, the icons and the bottom
 * menu, while the arrow, play and unlock menus sit on the layer itself. Arrow taps and swipes go
 * through previousStage or nextStage into changeStage, which finds the same nodes by tag and
 * changes their text, colour, background frame and visibility instead of rebuilding them. The
 * stage field holds the page's stage and is written to UserDefault only when leaving for play or
 * character select. update reads the coin count every frame, so coins bought on a pushed scene
 * show when it is popped.
 */
#include "StageSelectScene.h"

#include "BuyCoinLayer.h"
#include "GameServer.h"
#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "Player.h"
#include "ScreenParts.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "app/Director.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "events/Touch.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"
#include "app/TransitionFade.h"
#include "ui/Scale9Sprite.h"

#include <cmath>
#include <new>

// The screens this one leads to are built beside it; until one exists, leaving for
// it shows an empty scene and says so in the log.
#if __has_include("TitleScene.h")
#include "TitleScene.h"
#define GE_TITLE_SCENE() TitleScene::createScene()
#else
#define GE_TITLE_SCENE() screenNotBuilt("title")
#endif
#if __has_include("SettingScene.h")
#include "SettingScene.h"
#define GE_SETTING_SCENE() SettingScene::createScene()
#else
#define GE_SETTING_SCENE() screenNotBuilt("settings")
#endif
#if __has_include("HowToScene.h")
#include "HowToScene.h"
#define GE_HOWTO_SCENE() HowToScene::createScene()
#else
#define GE_HOWTO_SCENE() screenNotBuilt("how-to")
#endif
#if __has_include("CharaSelectScene.h")
#include "CharaSelectScene.h"
#define GE_CHARA_SELECT_SCENE() CharaSelectScene::createScene()
#else
#define GE_CHARA_SELECT_SCENE() screenNotBuilt("character select")
#endif
#if __has_include("GameScene.h")
#include "GameScene.h"
#define GE_GAME_SCENE() GameScene::createScene()
#else
#define GE_GAME_SCENE() screenNotBuilt("game")
#endif

namespace {

// The GE_*_SCENE macros call this when a screen's header is absent, so replaceScene still gets a
// real, empty scene; it is maybe_unused because a build with every header never calls it.
[[maybe_unused]] ge::Scene* screenNotBuilt(const char* name) {
    ge::log("stage select: the %s screen is not part of this build", name);
    return ge::Scene::create();
}

// A stretched "button.png" with a centred caption: one popup button image.
ge::Node* popupButtonImage(const std::string& caption, bool tinted) {
    ge::ui::Scale9Sprite* image = ge::ui::Scale9Sprite::createWithSpriteFrameName("button.png");
    ge::Node* node = image;
    // Without the frame, a plain node stands in so the menu item still has its 100 by 50 size to
    // press.
    if (!image) {
        ge::log("stage select: frame button.png is missing");
        node = ge::Node::create();
    }
    node->setContentSize(ge::Size(100, 50));
    // The pressed image is darkened to grey.
    if (tinted) node->setColor(ge::Color3B(100, 100, 100));
    ge::Label* label = ge::Label::createWithSystemFont(caption, Util::getFontName("Helvetica-Bold"),
                                                       static_cast<float>(Util::getFontSize(20)));
    if (label) {
        label->setAlignment(ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
        label->setTextColor(ge::Color4B::WHITE);
        // The centre of the 100 by 50 image.
        label->setPosition(50, 25);
        node->addChild(label, 6);
    }
    return node;
}

ge::MenuItemSprite* popupButton(const std::string& caption, const ge::MenuCallback& callback) {
    // Normal and selected images are two separate nodes because each one becomes a child of the
    // item.
    return ge::MenuItemSprite::create(popupButtonImage(caption, false), popupButtonImage(caption, true), callback);
}

ge::Label* popupText(const std::string& text, float width) {
    ge::Label* label = ge::Label::createWithSystemFont(text, Util::getFontName("Helvetica-Bold"),
                                                       static_cast<float>(Util::getFontSize(19)));
    if (!label) return nullptr;
    label->setAlignment(ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
    // Fixes the width and keeps the height, so a long text wraps inside the given width.
    label->setDimensions(width, label->getDimensions().height);
    label->setTextColor(ge::Color4B::WHITE);
    return label;
}

void addModalLayer(ge::Node* screen) {
    // Callers add this over the screen just before replacing the scene.
    if (ModalLayer* modal = ModalLayer::create()) screen->addChild(modal);
}

// Saves the page's stage and sets checkpoint_no back to 0 with it; flush writes both at once.
void storeStage(int stage) {
    ge::UserDefault* settings = ge::UserDefault::getInstance();
    settings->setIntegerForKey("stage", stage);
    settings->setIntegerForKey("checkpoint_no", 0);
    settings->flush();
}

}  // namespace

ge::Scene* StageSelectScene::createScene() {
    ge::Scene* scene = ge::Scene::create();
    // If the layer cannot be made, an empty scene is still returned.
    if (StageSelectScene* layer = StageSelectScene::create()) scene->addChild(layer);
    return scene;
}

StageSelectScene* StageSelectScene::create() {
    // On a failed allocation or init the object is deleted and null returned; on success it is
    // autoreleased.
    auto* layer = new (std::nothrow) StageSelectScene();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

StageSelectScene::~StageSelectScene() = default;

bool StageSelectScene::init() {
    if (!initWithColor(ge::Color4B(176, 232, 255, 255))) return false;
    const ge::Size win = ge::Director::getInstance()->getWinSize();

    stage = ge::UserDefault::getInstance()->getIntegerForKey("stage", 1);
    // A stored value outside 1 to kStageCount, such as 0 or 11, falls back to stage 1.
    if (stage < 1 || stage > kStageCount) stage = 1;  // a damaged setting still shows a page
    ge::log("stage select: stage %d", stage);

    // The file number is printed with two digits: file number 3 gives "stage_bg03.png".
    ge::Sprite* bg = ge::Sprite::create(ge::formatString("stage_bg%02d.png", Util::getStageFileNo(stage)));
    if (!bg) {
        ge::log("stage select: background of stage %d is missing", stage);
        bg = ge::Sprite::create();
        bg->setContentSize(win);
    }
    bg->setPosition(win.width / 2, win.height / 2);
    addChild(bg, 2, kTagBackground);
    const ge::Size bgSize = bg->getContentSize();
    // The background is centred in the window, so half of this extra height is hidden above the
    // window and half below. Positions inside the background add or subtract extraHeight / 2 to
    // land on the visible part: a background 1136 tall in a 960 window gives 176, with 88 hidden
    // at each edge.
    extraHeight = bgSize.height - win.height;

    // colorCoinDisplay must come after this line, because it finds the labels by the tags given
    // here.
    screen::addCoinDisplay(bg, extraHeight / 2, kTagTimesSign, kTagCoinCount);
    colorCoinDisplay();

    upperNo = Util::getUpperNo();
    lowerNo = Util::getLowerNo();
    // The tile height separates the characters: the upper one stands on the middle line, the lower
    // one hangs one tile height below it.
    const float tileHeight = screen::frameSprite("tile01_1.png")->getContentSize().height;
    if (Player* upper = Player::create(upperNo, true, false)) {
        upper->setPosition(bgSize.width / 2, bgSize.height / 2 + upper->getContentSize().height / 2);
        bg->addChild(upper, 4, kTagUpperChara);
    }
    if (Player* lower = Player::create(lowerNo, false, false)) {
        lower->setPosition(bgSize.width / 2, bgSize.height / 2 - tileHeight - lower->getContentSize().height / 2);
        bg->addChild(lower, 4, kTagLowerChara);
    }

    ge::Sprite* bar = screen::frameSprite("titlebar.png");
    const ge::Size barSize = bar->getContentSize();
    // The bar's centre lies one and a half bar heights below the visible top of the background.
    bar->setPosition(bgSize.width / 2, bgSize.height - 1.5f * barSize.height - extraHeight / 2);
    bg->addChild(bar, 6, kTagTitleBar);
    if (ge::Label* title =
            ge::Label::createWithTTF(ge::formatString("STAGE %d", stage), "fonts/Impact.ttf", 20, ge::Size::ZERO,
                                     ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER)) {
        title->setTextColor(ge::Color4B::WHITE);
        title->setPosition(barSize.width / 2, barSize.height / 2);
        bar->addChild(title, 0, kTagStageLabel);
    }

    // isBonusPage reads upperNo and lowerNo, so this check must stay after they are set.
    if (isBonusPage()) {
        screen::playSe("stage_bingo.wav");
        showBonusPopup(stage);
    }

    // The how-to icon is added only when the isHowTo flag is set.
    if (ge::UserDefault::getInstance()->getBoolForKey("isHowTo", false)) {
        ge::Sprite* howTo = screen::frameSprite("howto_icon.png");
        const ge::Size size = howTo->getContentSize();
        howTo->setPosition(bar->getPositionX() - barSize.width / 2 + size.width / 2,
                           bar->getPositionY() - tileHeight / 2 - size.height);
        bg->addChild(howTo, 0, kTagHowToIcon);
    }
    ge::Sprite* info = screen::frameSprite("info_icon.png");
    const ge::Size infoSize = info->getContentSize();
    info->setPosition(bar->getPositionX() + barSize.width / 2 - infoSize.width / 2,
                      bar->getPositionY() - tileHeight / 2 - infoSize.height);
    // Stage 1 has no info icon; showBonusPopup also hides the popup for stages below 2.
    info->setVisible(stage >= 2);
    bg->addChild(info, 0, kTagInfoIcon);

    ge::Sprite* leftNormal = screen::frameSprite("arrow.png");
    leftNormal->setFlippedX(true);
    // The pressed image is a tinted copy and is flipped as well, so both images point left.
    ge::Sprite* leftSelected = screen::tintedFrameSprite("arrow.png");
    leftSelected->setFlippedX(true);
    auto* left = ge::MenuItemSprite::create(leftNormal, leftSelected, [this](ge::Ref*) { previousStage(); });
    ge::Menu* leftMenu = ge::Menu::create(left, nullptr);
    leftMenu->setPosition(leftNormal->getContentSize().width, bgSize.height / 2);
    addChild(leftMenu, 6);

    auto* right = screen::frameButton("arrow.png", [this](ge::Ref*) { nextStage(); });
    ge::Menu* rightMenu = ge::Menu::create(right, nullptr);
    rightMenu->setPosition(bgSize.width - right->getContentSize().width, bgSize.height / 2);
    addChild(rightMenu, 6);

    auto* play = screen::frameButton("button_play.png", [this](ge::Ref*) { onPlay(); });
    ge::Menu* playMenu = ge::Menu::create(play, nullptr);
    const ge::Size playSize = play->getContentSize();
    playMenu->setPosition(bgSize.width - playSize.width, bgSize.height / 2 - playSize.height);
    // The play and unlock menus share one position; showStageButtons makes exactly one of them
    // visible.
    addChild(playMenu, 6, kTagPlayMenu);

    auto* unlock = screen::frameButton("button_unlock.png", [this](ge::Ref*) {
        screen::playButtonSound();
        showUnLockMessage();
    });
    ge::Menu* unlockMenu = ge::Menu::create(unlock, nullptr);
    const ge::Size unlockSize = unlock->getContentSize();
    unlockMenu->setPosition(bgSize.width - unlockSize.width, bgSize.height / 2 - unlockSize.height);
    addChild(unlockMenu, 6, kTagUnlockMenu);
    // Needs both tagged menus added first.
    showStageButtons();

    ge::Menu* bottom = ge::Menu::create();
    bottom->addChild(screen::frameButton("button_gold.png", [](ge::Ref*) {
        screen::playButtonSound();
        // pushScene keeps this page underneath; update refreshes the coin count when the shop is
        // popped.
        ge::Director::getInstance()->pushScene(BuyCoinLayer::createScene());
    }));
    bottom->addChild(screen::frameButton("button_chara.png", [this](ge::Ref*) { onCharaSelect(); }));
    bottom->addChild(screen::frameButton("button_setting.png", [this](ge::Ref*) { onSetting(); }));
    bottom->addChild(screen::frameButton("button_support.png", [this](ge::Ref*) { onSupport(); }));
    // The return button keeps its look when pressed: both images are the same sprite.
    ge::Sprite* returnImage = screen::frameSprite("button_return.png");
    bottom->addChild(ge::MenuItemSprite::create(returnImage, returnImage, [this](ge::Ref*) { onReturn(); }));
    bottom->alignItemsHorizontallyWithSpacing(10);
    // The bottom menu sits 50 points above the visible bottom edge of the background.
    bottom->setPosition(win.width / 2, extraHeight / 2 + 50);
    bg->addChild(bottom, 6);

    auto* listener = ge::EventListenerTouchOneByOne::create();
    // The icons are hit-tested first: the info icon reopens the bonus popup, and the how-to icon
    // leaves for the how-to screen. Any other touch records where a swipe starts. It returns true
    // in every case, so onTouchEnded is called for each touch.
    listener->onTouchBegan = [this](ge::Touch* touch, ge::Event*) {
        ge::Node* bgNode = background();
        if (!bgNode) return true;
        ge::Vec2 point = convertToNodeSpace(touch->getLocation());
        // Moves the point up by the half of the background hidden below the window, which turns
        // the layer's y into the background's y for the bounding-box tests.
        point.y += extraHeight / 2;
        ge::Node* infoIcon = bgNode->getChildByTag(kTagInfoIcon);
        ge::Node* howToIcon = bgNode->getChildByTag(kTagHowToIcon);
        if (infoIcon && infoIcon->getBoundingBox().containsPoint(point)) {
            showBonusPopup(stage);
        } else if (howToIcon && howToIcon->getBoundingBox().containsPoint(point)) {
            addModalLayer(this);
            ge::Director::getInstance()->replaceScene(GE_HOWTO_SCENE());
        } else {
            touchStartPos = touch->getLocation();
        }
        return true;
    };
    listener->onTouchEnded = [this](ge::Touch* touch, ge::Event*) {
        // Ending any touch closes the bonus popup.
        if (ge::Node* bgNode = background()) bgNode->removeChildByTag(kTagBonusPopup, true);
        touchEndPos = touch->getLocation();
        switch (getSwipeDirection(touchStartPos, touchEndPos)) {
            case kSwipeRight:
                previousStage();
                break;
            case kSwipeLeft:
                nextStage();
                break;
            default:
                break;
        }
        // Both points are reset so the next gesture starts fresh.
        touchStartPos = ge::Vec2::ZERO;
        touchEndPos = ge::Vec2::ZERO;
    };
    listener->onTouchCancelled = [](ge::Touch*, ge::Event*) {};
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);

    // Each frame's update calls updateCoinLabel.
    scheduleUpdate();
    Util::checkLoginDay();
    return true;
}

void StageSelectScene::update(float) {
    updateCoinLabel();
}

void StageSelectScene::updateCoinLabel() {
    ge::Node* bg = background();
    if (!bg) return;
    if (auto* count = dynamic_cast<ge::Label*>(bg->getChildByTag(kTagCoinCount))) {
        const std::string text = ge::formatString("%d", Util::getCoin());
        // The string is set only when the count has changed, which avoids laying the label out
        // again every frame.
        if (count->getString() != text) count->setString(text);
    }
}

void StageSelectScene::colorCoinDisplay() {
    ge::Node* bg = background();
    if (!bg) return;
    const int fileNo = Util::getStageFileNo(stage);
    // Stages whose file number is 5 or 7 get white coin text; all other stages get black.
    const ge::Color4B color = (fileNo == 5 || fileNo == 7) ? ge::Color4B::WHITE : ge::Color4B::BLACK;
    for (int tag : {kTagTimesSign, kTagCoinCount}) {
        if (auto* label = dynamic_cast<ge::Label*>(bg->getChildByTag(tag))) label->setTextColor(color);
    }
}

void StageSelectScene::showStageButtons() {
    const bool open = Util::isStageOpen(stage);
    if (ge::Node* play = getChildByTag(kTagPlayMenu)) play->setVisible(open);
    if (ge::Node* unlock = getChildByTag(kTagUnlockMenu)) unlock->setVisible(!open);
}

bool StageSelectScene::isBonusPage() const {
    // A bonus page needs both characters to have the same number, from 2 to 10, equal to the
    // stage's file number. For example, upper and lower both 4 on a stage with file number 4.
    return upperNo == lowerNo && upperNo >= 2 && upperNo <= 10 && upperNo == Util::getStageFileNo(stage);
}

void StageSelectScene::previousStage() {
    // Wraps around: going back from stage 1 gives stage 10.
    stage = stage <= 1 ? kStageCount : stage - 1;
    changeStage();
}

void StageSelectScene::nextStage() {
    // Wraps around: going forward from stage 10 gives stage 1.
    stage = stage >= kStageCount ? 1 : stage + 1;
    changeStage();
}

void StageSelectScene::changeStage() {
    screen::playButtonSound();
    // The cast is needed for setSpriteFrame; the background node itself is kept, together with its
    // children and tags.
    auto* bg = dynamic_cast<ge::Sprite*>(background());
    if (bg) {
        if (ge::Node* bar = bg->getChildByTag(kTagTitleBar)) {
            if (auto* title = dynamic_cast<ge::Label*>(bar->getChildByTag(kTagStageLabel))) {
                title->setString(ge::formatString("STAGE %d", stage));
            }
        }
        colorCoinDisplay();
        // A temporary sprite is created only to borrow its frame for the existing background.
        if (ge::Sprite* picture =
                ge::Sprite::create(ge::formatString("stage_bg%02d.png", Util::getStageFileNo(stage)))) {
            bg->setSpriteFrame(picture->getSpriteFrame());
        } else {
            ge::log("stage select: background of stage %d is missing", stage);
        }
    }
    showStageButtons();
    if (bg) {
        if (ge::Node* info = bg->getChildByTag(kTagInfoIcon)) info->setVisible(stage > 1);
        // The previous page's popup is removed before this page decides whether it shows one.
        bg->removeChildByTag(kTagBonusPopup, true);
    }
    if (isBonusPage()) {
        showBonusPopup(stage);
        screen::playSe("stage_bingo.wav");
    }
}

void StageSelectScene::showBonusPopup(int stageIndex) {
    ge::Node* bg = background();
    if (!bg) return;
    ge::Node* bar = bg->getChildByTag(kTagTitleBar);
    if (!bar) return;
    // Removing the old popup first keeps at most one node with the popup tag.
    bg->removeChildByTag(kTagBonusPopup, true);

    ge::Sprite* popup = screen::frameSprite("popup_bonus.png");
    const ge::Size size = popup->getContentSize();
    popup->setPosition(bg->getContentSize().width / 2,
                       bar->getPositionY() - bar->getContentSize().height / 2 - size.height / 2 - 10);
    bg->addChild(popup, 6, kTagBonusPopup);
    // Below stage 2 the popup is still added but hidden.
    if (stageIndex < 2) {
        popup->setVisible(false);
        return;
    }
    const int fileNo = Util::getStageFileNo(stageIndex);
    ge::Sprite* upper = screen::frameSprite(ge::formatString("chara%02d_01_1.png", fileNo));
    const ge::Size upperSize = upper->getContentSize();
    // The two characters meet at the popup's middle: the upper one's right edge is on the centre
    // and the lower one's left edge, 10 points lower.
    upper->setPosition(size.width / 2 - upperSize.width / 2, size.height - upperSize.height / 2);
    popup->addChild(upper);
    ge::Sprite* lower = screen::frameSprite(ge::formatString("chara%02d_02_1.png", fileNo));
    const ge::Size lowerSize = lower->getContentSize();
    lower->setPosition(size.width / 2 + lowerSize.width / 2, size.height - lowerSize.height / 2 - 10);
    popup->addChild(lower);
}

void StageSelectScene::showUnLockMessage() {
    ModalLayer* modal = ModalLayer::create();
    if (!modal) return;
    addChild(modal);
    // The tag lets onUnlockConfirm check that the popup is open and lets both handlers remove it.
    modal->setTag(kTagUnlockPopup);

    ge::Sprite* popup = screen::frameSprite("popup.png");
    const ge::Size modalSize = modal->getContentSize();
    popup->setPosition(modalSize.width / 2, modalSize.height / 2);
    modal->addChild(popup);
    const ge::Size size = popup->getContentSize();

    // Without a title, the message is placed from the popup's top edge.
    float titleY = size.height;
    float titleHeight = 0;
    if (ge::Label* title = popupText(Util::getText(5), size.width - 10)) {
        titleHeight = title->getContentSize().height;
        // The title's centre lies one and a half title heights below the popup's top.
        titleY = size.height - 1.5f * titleHeight;
        title->setPosition(size.width / 2, titleY);
        popup->addChild(title, 6);
    }
    // Text 15 with kStagePrice, 500, put in.
    if (ge::Label* message = popupText(screen::formatNumber(Util::getText(15), kStagePrice), size.width - 10)) {
        message->setPosition(size.width / 2, titleY - titleHeight / 2 - message->getContentSize().height);
        popup->addChild(message, 6);
    }

    ge::Menu* menu = ge::Menu::create(popupButton(Util::getText(7), [this](ge::Ref*) { onUnlockConfirm(); }),
                                      popupButton(Util::getText(8), [this](ge::Ref*) { onUnlockCancel(); }), nullptr);
    menu->alignItemsHorizontallyWithSpacing(20);
    menu->setPosition(size.width / 2, 50);
    popup->addChild(menu);
}

void StageSelectScene::onUnlockConfirm() {
    // Does nothing once the popup is gone.
    if (!getChildByTag(kTagUnlockPopup)) return;
    // With enough coins, the popup closes, the stage is bought and the play button replaces
    // unlock. Otherwise the coin shop is pushed and the popup stays open, so the player can
    // confirm again on return.
    if (Util::getCoin() >= kStagePrice) {
        removeChildByTag(kTagUnlockPopup, true);
        Util::buyStage(stage, kStagePrice);
        showStageButtons();
    } else {
        ge::Director::getInstance()->pushScene(BuyCoinLayer::createScene());
    }
}

void StageSelectScene::onUnlockCancel() {
    removeChildByTag(kTagUnlockPopup, true);
}

void StageSelectScene::onPlay() {
    screen::playButtonSound();
    // On a locked stage only the sound plays.
    if (!Util::isStageOpen(stage)) return;
    storeStage(stage);
    gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
    addModalLayer(this);
    const bool howToSeen = ge::UserDefault::getInstance()->getBoolForKey("isHowTo", false);
    // The game starts directly only when isHowTo is set; otherwise the how-to screen comes first.
    ge::Director::getInstance()->replaceScene(howToSeen ? GE_GAME_SCENE() : GE_HOWTO_SCENE());
}

void StageSelectScene::onCharaSelect() {
    screen::playButtonSound();
    // Saves the page's stage before leaving, as onPlay does.
    storeStage(stage);
    addModalLayer(this);
    ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, GE_CHARA_SELECT_SCENE()));
}

void StageSelectScene::onSetting() {
    screen::playButtonSound();
    addModalLayer(this);
    ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, GE_SETTING_SCENE()));
}

void StageSelectScene::onSupport() {
    screen::playButtonSound();
    // The support page is chosen by the current language.
    openUrl(GameServer::supportPageUrl(Util::getLang()));
}

void StageSelectScene::onReturn() {
    screen::playButtonSound();
    gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
    ge::Director::getInstance()->replaceScene(ge::TransitionFade::create(1.0f, GE_TITLE_SCENE()));
}

// A swipe needs a length over 100 points, truncated to an integer, and an angle within 30 degrees
// of horizontal. For a start at (100,200) and an end at (300,250), the length is about 206 and the
// angle is atan(50/200), about 0.245 radians, below 0.524. The end lies to the right, so the
// result is kSwipeRight, which the touch handler turns into previousStage.
int StageSelectScene::getSwipeDirection(const ge::Vec2& start, const ge::Vec2& end) {
    const float dx = start.x - end.x;
    const float dy = start.y - end.y;
    const int distance = static_cast<int>(std::sqrt(dx * dx + dy * dy));
    const float angle = std::atan((end.y - start.y) / (end.x - start.x));
    const double limit = M_PI / 6;
    if (distance > 100 && -limit < angle && angle < limit) {
        if (start.x < end.x) return kSwipeRight;
        if (start.x > end.x) return kSwipeLeft;
    }
    return kSwipeNone;
}
