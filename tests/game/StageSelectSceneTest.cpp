/*
 * Drives the stage select screen through the director and the platform view: paging by arrows and
 * swipes over ten stages that wrap around, which pages offer play or unlock, the unlock popup that
 * pays 500 coins or pushes the coin shop, and the bottom-menu buttons that leave by a fade. Each
 * test first registers a player with a wallet and may store the "stage" and "checkpoint_no"
 * settings, then calls open(). open() runs the scene and caches its layer in screen, and every
 * helper below reads that cached layer, so open() must come before any of them. Touches go in as
 * device pixels through the fixture and reach the layer through the event dispatcher, usually
 * followed by one drawn frame.
 */
#include "BuyCoinLayer.h"
#include "ModalLayer.h"
#include "StageSelectScene.h"
#include "app/TransitionFade.h"
#include "content/Sprite.h"
#include "foundation/String.h"
#include "game/StageScreenFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace game::test {
namespace {

class StageSelectSceneTest : public StageScreenFixture {
  protected:
    // Runs a fresh stage select scene, draws its first frame and caches the scene's
    // StageSelectScene layer; screen stays null when the scene holds no such layer, which is why
    // the first test asserts on it.
    StageSelectScene* open() {
        runScene(StageSelectScene::createScene());
        screen = runningLayer<StageSelectScene>();
        return screen;
    }

    ge::Node* bg() const { return screen->getChildByTag(StageSelectScene::kTagBackground); }
    // The single button of the menu that carries this tag on the layer; the tagged menu must exist
    // and have at least one child, since at() throws std::out_of_range otherwise.
    ge::Node* item(int menuTag) const { return screen->getChildByTag(menuTag)->getChildren().at(0); }
    ge::Node* arrow(bool right) const {
        // The arrow menus are the layer's untagged menus, left one first.
        std::vector<ge::Node*> arrows;
        for (ge::Node* child : screen->getChildren()) {
            if (dynamic_cast<ge::Menu*>(child) && child->getTag() == ge::Node::INVALID_TAG) arrows.push_back(child);
        }
        // Index 1 is the right arrow, index 0 the left; at() throws when fewer than two untagged
        // menus are found.
        return arrows.at(right ? 1 : 0)->getChildren().at(0);
    }
    // The bottom menu's items: coin shop, character select, settings, support, return.
    ge::Node* bottomItem(int index) const {
        // The first Menu among the background's children is taken as the bottom menu; null when
        // the background holds none.
        for (ge::Node* child : bg()->getChildren()) {
            if (dynamic_cast<ge::Menu*>(child)) return child->getChildren().at(index);
        }
        return nullptr;
    }
    std::string stageTitle() const {
        return text(
            bg()->getChildByTag(StageSelectScene::kTagTitleBar)->getChildByTag(StageSelectScene::kTagStageLabel));
    }
    bool playShown() const { return screen->getChildByTag(StageSelectScene::kTagPlayMenu)->isVisible(); }
    bool unlockShown() const { return screen->getChildByTag(StageSelectScene::kTagUnlockMenu)->isVisible(); }
    ge::Node* unlockPopup() const { return screen->getChildByTag(StageSelectScene::kTagUnlockPopup); }
    // The confirm (0) or cancel (1) button of the unlock popup.
    ge::Node* unlockButton(int index) const {
        // The popup's first child is the dialog, and the dialog's first Menu holds the buttons in
        // confirm, cancel order.
        ge::Node* popup = unlockPopup()->getChildren().at(0);
        for (ge::Node* child : popup->getChildren()) {
            if (dynamic_cast<ge::Menu*>(child)) return child->getChildren().at(index);
        }
        return nullptr;
    }

    StageSelectScene* screen = nullptr;
};

// Stage 1 is open from the start and stages 2 and 5 are added, so exactly those three pages show
// the play button; eleven right taps visit 1 to 10 and wrap back to 1.
TEST_F(StageSelectSceneTest, PagesThroughTheTenStagesWithTheirLockedState) {
    registerPlayer(120);
    Util::addStage(2);
    Util::addStage(5);
    open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getColor(), ge::Color3B(176, 232, 255));
    EXPECT_EQ(text(bg()->getChildByTag(StageSelectScene::kTagCoinCount)), "120");
    EXPECT_EQ(text(bg()->getChildByTag(StageSelectScene::kTagTimesSign)), "X");
    screenshot("stage_select");

    auto* background = dynamic_cast<ge::Sprite*>(bg());
    std::vector<int> seen;
    for (int page = 1; page <= 11; ++page) {
        // The tenth tap moves from stage 10 back to stage 1, so page 11 checks the wrap; its tap
        // then leaves the screen on stage 2.
        const int expected = page == 11 ? 1 : page;
        SCOPED_TRACE("page " + std::to_string(page));
        EXPECT_EQ(screen->getStage(), expected);
        EXPECT_EQ(stageTitle(), "STAGE " + std::to_string(expected));
        const bool open = expected == 1 || expected == 2 || expected == 5;
        EXPECT_EQ(playShown(), open);
        EXPECT_EQ(unlockShown(), !open);
        // The info icon is hidden only on stage 1.
        EXPECT_EQ(bg()->getChildByTag(StageSelectScene::kTagInfoIcon)->isVisible(), expected > 1);
        // The page's picture is the background of the stage's file number.
        ge::Sprite* picture = ge::Sprite::create(ge::formatString("stage_bg%02d.png", Util::getStageFileNo(expected)));
        ASSERT_NE(picture, nullptr);
        // Comparing textures against a freshly created sprite checks that the same background
        // sprite was retextured rather than replaced.
        EXPECT_EQ(background->getTexture(), picture->getTexture());
        // White coin count and "X" only on the pictures of stage files 5 and 7.
        const int fileNo = Util::getStageFileNo(expected);
        auto* count = dynamic_cast<ge::Label*>(bg()->getChildByTag(StageSelectScene::kTagCoinCount));
        EXPECT_EQ(count->getTextColor(), fileNo == 5 || fileNo == 7 ? ge::Color4B::WHITE : ge::Color4B::BLACK);
        tapNode(arrow(true));
    }
    // Back from stage 1 to stage 10.
    EXPECT_EQ(screen->getStage(), 2);
    // Two left taps: stage 2 to 1, then 1 wraps to 10, which is locked.
    tapNode(arrow(false));
    tapNode(arrow(false));
    EXPECT_EQ(screen->getStage(), 10);
    EXPECT_EQ(stageTitle(), "STAGE 10");
    EXPECT_TRUE(unlockShown());
    // The background node stayed, with its children.
    EXPECT_EQ(bg(), background);
}

// A stored stage 6 that was never added opens on its page showing unlock, not play.
TEST_F(StageSelectSceneTest, OpensOnTheStoredStage) {
    registerPlayer(0);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 6);
    open();
    EXPECT_EQ(screen->getStage(), 6);
    EXPECT_EQ(stageTitle(), "STAGE 6");
    EXPECT_TRUE(unlockShown());
    EXPECT_FALSE(playShown());
}

TEST_F(StageSelectSceneTest, SwipesTurnPagesThroughTheDispatcher) {
    registerPlayer(0);
    open();
    // Leftward: the next stage; rightward: the previous, wrapping around.
    swipe({250, 300}, {100, 290});
    // A 150-point leftward move with a 10-point drop is flat and long enough, so the page turns
    // forward from 1 to 2.
    EXPECT_EQ(screen->getStage(), 2);
    // Two rightward swipes go from stage 2 to 1 and then wrap to 10.
    swipe({60, 300}, {250, 300});
    swipe({60, 300}, {250, 300});
    EXPECT_EQ(screen->getStage(), 10);
    // Too short, or too steep: nothing.
    swipe({100, 300}, {200, 300});
    swipe({100, 200}, {250, 320});
    EXPECT_EQ(screen->getStage(), 10);
    // Each finished touch resets the stored start and end positions to zero, even when it turned
    // no page.
    EXPECT_EQ(screen->getTouchStartPos(), ge::Vec2::ZERO);
    EXPECT_EQ(screen->getTouchEndPos(), ge::Vec2::ZERO);
}

TEST_F(StageSelectSceneTest, SwipeDirections) {
    struct Case {
        ge::Vec2 start, end;
        int direction;
    };
    // Worked angles: 200 across and 110 up is about 28.8 degrees, under the limit, so it counts;
    // 200 across and 120 up is about 31 degrees, so it does not. A purely vertical move or no move
    // at all gives no swipe.
    const Case cases[] = {
        {{0, 0}, {101, 0}, StageSelectScene::kSwipeRight},   {{200, 50}, {50, 60}, StageSelectScene::kSwipeLeft},
        {{0, 0}, {100.9f, 0}, StageSelectScene::kSwipeNone},  // 100 after truncation
        {{0, 0}, {200, 120}, StageSelectScene::kSwipeNone},   // steeper than 30 degrees
        {{0, 0}, {200, 110}, StageSelectScene::kSwipeRight}, {{0, 0}, {0, 300}, StageSelectScene::kSwipeNone},
        {{5, 5}, {5, 5}, StageSelectScene::kSwipeNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StageSelectScene::getSwipeDirection(c.start, c.end), c.direction)
            << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y;
    }
}

// Coins in the wallet before confirming the unlock of stage 3.
class StageUnlockTest : public StageSelectSceneTest, public ::testing::WithParamInterface<int> {};

// The wallet is either at least the 500-coin price or short of it, and the test checks both coin
// copies, the opened state and which scene runs.
TEST_P(StageUnlockTest, ConfirmingPaysFiveHundredOrOpensTheCoinShop) {
    const int coins = GetParam();
    registerPlayer(coins);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 3);
    open();
    ASSERT_TRUE(unlockShown());
    tapNode(item(StageSelectScene::kTagUnlockMenu));
    ASSERT_NE(unlockPopup(), nullptr);
    screenshot("unlock_popup");
    // The scene under the popup is kept so that a pushed coin shop can be told apart from staying
    // put.
    ge::Scene* below = director->getRunningScene();
    tapNode(unlockButton(0));
    // An extra drawn frame lets a pushed scene become the running one before it is checked.
    director->drawScene();
    if (coins >= 500) {
        EXPECT_EQ(Util::getCoin(), coins - 500);
        EXPECT_EQ(Util::getPlayCoin(), coins - 500);
        EXPECT_TRUE(Util::isStageOpen(3));
        EXPECT_EQ(unlockPopup(), nullptr);
        EXPECT_TRUE(playShown());
        EXPECT_FALSE(unlockShown());
        EXPECT_EQ(director->getRunningScene(), below);
        // The coin label is read only after one scheduler tick of 1/60 s and a frame, the point
        // where the test expects its text to be the new wallet.
        advance(1.0f / 60);
        EXPECT_EQ(text(bg()->getChildByTag(StageSelectScene::kTagCoinCount)), std::to_string(coins - 500));
    } else {
        // The coin shop goes over the screen; the wallet is untouched and the popup waits underneath.
        EXPECT_EQ(Util::getCoin(), coins);
        EXPECT_EQ(Util::getPlayCoin(), coins);
        EXPECT_FALSE(Util::isStageOpen(3));
        ASSERT_NE(director->getRunningScene(), below);
        EXPECT_NE(runningLayer<BuyCoinLayer>(), nullptr);
        EXPECT_NE(unlockPopup(), nullptr);
        EXPECT_TRUE(unlockShown());
    }
}

// Exactly the price, one coin short, an empty wallet and more than twice the price.
INSTANTIATE_TEST_SUITE_P(Wallets, StageUnlockTest, ::testing::Values(500, 499, 0, 1200));

// Stage 4 is locked, and 900 coins would be enough to pay, so only the cancel button explains why
// nothing is paid or opened.
TEST_F(StageSelectSceneTest, CancelClosesTheUnlockPopup) {
    registerPlayer(900);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 4);
    open();
    tapNode(item(StageSelectScene::kTagUnlockMenu));
    ASSERT_NE(unlockPopup(), nullptr);
    // The popup holds back the screen: the arrows do not turn the page.
    tapNode(arrow(true));
    EXPECT_EQ(screen->getStage(), 4);
    tapNode(unlockButton(1));
    EXPECT_EQ(unlockPopup(), nullptr);
    EXPECT_EQ(Util::getCoin(), 900);
    EXPECT_FALSE(Util::isStageOpen(4));
}

// A stored checkpoint of 3 shows that playing writes checkpoint 0 together with the page's stage.
TEST_F(StageSelectSceneTest, PlayingAnOpenStageStoresItAndMovesOn) {
    registerPlayer(0);
    Util::addStage(2);
    ge::UserDefault::getInstance()->setIntegerForKey("checkpoint_no", 3);
    open();
    tapNode(arrow(true));
    ASSERT_TRUE(playShown());
    ge::Scene* before = director->getRunningScene();
    tapNode(item(StageSelectScene::kTagPlayMenu));
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("stage", 0), 2);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), 0);
    // The scene replacement only shows after a drawn frame.
    director->drawScene();
    EXPECT_NE(director->getRunningScene(), before);
}

// A bottom-menu button that leaves through a fade: its index, whether it covers the
// screen against further touches first, and whether it stores the page's stage.
struct FadeExit {
    int item;
    bool holdsTouches;
    bool storesStage;
};

class StageSelectExitTest : public StageSelectSceneTest, public ::testing::WithParamInterface<FadeExit> {};

// Stored stage 2 with checkpoint 4; the arrow moves to stage 3, so reading 3 and 0 back proves the
// button stored the page, while 2 and 4 prove it left the settings alone.
TEST_P(StageSelectExitTest, FadesToItsScreen) {
    const FadeExit exit = GetParam();
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 2);
    ge::UserDefault::getInstance()->setIntegerForKey("checkpoint_no", 4);
    registerPlayer(0);
    open();
    tapNode(arrow(true));  // stage 3, locked
    // The child count is taken before the tap so that exactly one added modal layer can be
    // checked.
    const size_t children = screen->getChildrenCount();
    tapNode(bottomItem(exit.item));
    int modals = 0;
    for (ge::Node* child : screen->getChildren()) modals += dynamic_cast<ModalLayer*>(child) != nullptr;
    EXPECT_EQ(modals, exit.holdsTouches ? 1 : 0);
    EXPECT_EQ(screen->getChildrenCount(), children + (exit.holdsTouches ? 1 : 0));
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("stage", 0), exit.storesStage ? 3 : 2);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), exit.storesStage ? 0 : 4);
    director->drawScene();
    EXPECT_NE(dynamic_cast<ge::TransitionFade*>(director->getRunningScene()), nullptr);
}

// Item 1 (character select) covers the screen and stores the stage, item 2 (settings) only covers
// it, and item 4 (return) does neither.
INSTANTIATE_TEST_SUITE_P(BottomMenu, StageSelectExitTest,
                         ::testing::Values(FadeExit{1, true, true}, FadeExit{2, true, false},
                                           FadeExit{4, false, false}));

// activate() runs the hidden play item's callback without any touch; the checkpoint key stays
// unset, which reading it back with a default of -1 shows.
TEST_F(StageSelectSceneTest, ALockedStageCannotBePlayed) {
    registerPlayer(0);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 3);
    open();
    ge::Scene* before = director->getRunningScene();
    // Even when the hidden button is pressed the stage stays where it is.
    dynamic_cast<ge::MenuItem*>(item(StageSelectScene::kTagPlayMenu))->activate();
    director->drawScene();
    EXPECT_EQ(director->getRunningScene(), before);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), -1);
}

// Both character numbers are set to 4 and stage 8 is drawn from file 4; the popup appears only
// after moving from stage 7 to 8, not on opening.
TEST_F(StageSelectSceneTest, BonusPairPageShowsTheBonusPopup) {
    registerPlayer(0);
    Util::setUpperNo(4);
    Util::setLowerNo(4);
    // Stage 8 is drawn from stage file 4.
    ASSERT_EQ(Util::getStageFileNo(8), 4);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 7);
    open();
    EXPECT_EQ(bg()->getChildByTag(StageSelectScene::kTagBonusPopup), nullptr);
    tapNode(arrow(true));
    ge::Node* popup = bg()->getChildByTag(StageSelectScene::kTagBonusPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->getChildrenCount(), 2u);
    screenshot("stage_select_bonus");
    // The next touch that reaches the layer takes it away.
    tap({160, 300});
    EXPECT_EQ(bg()->getChildByTag(StageSelectScene::kTagBonusPopup), nullptr);
}

// On stage 5 the popup lives only between touch begin and touch end, with no frame drawn in
// between, and the page does not change.
TEST_F(StageSelectSceneTest, InfoIconShowsTheBonusWhileTheFingerIsDown) {
    registerPlayer(0);
    ge::UserDefault::getInstance()->setIntegerForKey("stage", 5);
    open();
    EXPECT_EQ(bg()->getChildByTag(StageSelectScene::kTagHowToIcon), nullptr);
    ge::Node* info = bg()->getChildByTag(StageSelectScene::kTagInfoIcon);
    ASSERT_TRUE(info->isVisible());
    send(&ge::GLView::handleTouchesBegin, centreOf(info));
    ge::Node* popup = bg()->getChildByTag(StageSelectScene::kTagBonusPopup);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    send(&ge::GLView::handleTouchesEnd, centreOf(info));
    EXPECT_EQ(bg()->getChildByTag(StageSelectScene::kTagBonusPopup), nullptr);
    EXPECT_EQ(screen->getStage(), 5);

    // On the first page the icon is hidden and its place shows nothing.
    tapNode(arrow(false));
    tapNode(arrow(false));
    tapNode(arrow(false));
    tapNode(arrow(false));
    ASSERT_EQ(screen->getStage(), 1);
    EXPECT_FALSE(info->isVisible());
    send(&ge::GLView::handleTouchesBegin, centreOf(info));
    popup = bg()->getChildByTag(StageSelectScene::kTagBonusPopup);
    // Either no popup was made or it stays hidden; both count as showing nothing.
    EXPECT_TRUE(popup == nullptr || !popup->isVisible());
    send(&ge::GLView::handleTouchesEnd, centreOf(info));
}

// With "isHowTo" set the how-to icon exists; touching down adds one modal layer, and lifting
// replaces the scene without a fade transition.
TEST_F(StageSelectSceneTest, HowToIconOnceSeenLeadsToTheHowToPages) {
    registerPlayer(0);
    ge::UserDefault::getInstance()->setBoolForKey("isHowTo", true);
    open();
    ge::Node* howTo = bg()->getChildByTag(StageSelectScene::kTagHowToIcon);
    ASSERT_NE(howTo, nullptr);
    ge::Scene* before = director->getRunningScene();
    send(&ge::GLView::handleTouchesBegin, centreOf(howTo));
    int modals = 0;
    for (ge::Node* child : screen->getChildren()) modals += dynamic_cast<ModalLayer*>(child) != nullptr;
    EXPECT_EQ(modals, 1);
    send(&ge::GLView::handleTouchesEnd, centreOf(howTo));
    director->drawScene();
    EXPECT_NE(director->getRunningScene(), before);
    EXPECT_EQ(dynamic_cast<ge::TransitionFade*>(director->getRunningScene()), nullptr);
}

// The shop is pushed over the stage select, and popping returns to the very same scene object,
// which the pointer comparison checks.
TEST_F(StageSelectSceneTest, CoinShopIsPushedAndPoppedBack) {
    registerPlayer(30);
    open();
    ge::Scene* stageSelect = director->getRunningScene();
    tapNode(bottomItem(0));
    director->drawScene();
    ge::Scene* shopScene = director->getRunningScene();
    ASSERT_NE(shopScene, stageSelect);
    auto* shop = runningLayer<BuyCoinLayer>();
    ASSERT_NE(shop, nullptr);

    // Coins earned meanwhile show on the shop, then on the stage select.
    Util::setCoin(40);
    // One and a half seconds of scheduler time in three steps, each with a drawn frame, before the
    // test reads the shop's coin label.
    for (int i = 0; i < 3; ++i) advance(0.5f);
    EXPECT_EQ(text(shop->getChildByTag(BuyCoinLayer::kTagBackground)->getChildByTag(BuyCoinLayer::kTagCoinCount)),
              "40");
    ge::Node* returnButton = nullptr;
    // The loop keeps overwriting, so the first item of the last Menu child is taken as the return
    // button.
    for (ge::Node* child : shop->getChildren()) {
        if (dynamic_cast<ge::Menu*>(child)) returnButton = child->getChildren().at(0);
    }
    ASSERT_NE(returnButton, nullptr);
    tapNode(returnButton);
    director->drawScene();
    EXPECT_EQ(director->getRunningScene(), stageSelect);
    // One tick lets the stage select's coin label take up the wallet set while the shop was open.
    advance(1.0f / 60);
    EXPECT_EQ(text(bg()->getChildByTag(StageSelectScene::kTagCoinCount)), "40");
}

}  // namespace
}  // namespace game::test
