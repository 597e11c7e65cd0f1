/*
 * Tests the how-to screen. A table test checks the static swipe classifier on its own. The fixture
 * tests open the scene, then tap its arrows or swipe, and check the page number, the picture's
 * texture and which arrows are visible. The last two tests read the "isHowTo" setting to decide
 * which frame the bottom button shows and which screen it leads to. open() has to run before any
 * helper, because they all read howTo and background.
 */
#include "HowToScene.h"
#include "content/Menu.h"
#include "content/MenuItemSprite.h"
#include "content/Sprite.h"
#include "content/SpriteFrameCache.h"
#include "foundation/String.h"
#include "StageSelectScene.h"
#include "game/ScreenFixture.h"
#include "renderer/TextureCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace game::test {
namespace {

class HowToSceneTest : public ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // If the base setup failed fatally, the test stops before it changes the pending screens.
        if (HasFatalFailure()) return;
        // The game screen becomes a marked scene named "game", so runningName() can identify it
        // after the play button.
        PendingScreens::game() = [] { return markedScene("game"); };
    }

    void open() {
        show(HowToScene::createScene());
        howTo = screen<HowToScene>();
        ASSERT_NE(howTo, nullptr);
        background = howTo->getChildByTag(HowToScene::kTagBackground);
        ASSERT_NE(background, nullptr);
    }
    ge::Node* arrow(int tag) { return background->getChildByTag(tag); }
    // The tag names a Menu, and its first child is the item, so the tap lands on that item's
    // centre.
    ge::Vec2 arrowAt(int tag) { return centreOf(static_cast<ge::Menu*>(arrow(tag))->getChildren().at(0)); }
    ge::Sprite* picture() { return dynamic_cast<ge::Sprite*>(background->getChildByTag(HowToScene::kTagPicture)); }
    bool pictureIs(int page) {
        ge::Texture2D* expected =
            director->getTextureCache()->addImage(ge::formatString("howto%d.png", page));
        return picture() && expected && picture()->getTexture() == expected;
    }
    ge::MenuItemSprite* bottomButton() {
        // The arrow menus sit under background, so the first Menu directly under the scene holds
        // the bottom button.
        for (ge::Node* child : howTo->getChildren()) {
            if (auto* menu = dynamic_cast<ge::Menu*>(child)) {
                return dynamic_cast<ge::MenuItemSprite*>(menu->getChildren().at(0));
            }
        }
        return nullptr;
    }
    bool buttonShows(const char* frameName) {
        auto* image = dynamic_cast<ge::Sprite*>(bottomButton()->getNormalImage());
        return image && image->isFrameDisplayed(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
    }

    HowToScene* howTo = nullptr;
    ge::Node* background = nullptr;
};

TEST(HowToSwipe, OnlyLongFlatSwipesTurnThePage) {
    // The cases at 0.95 and 1.05 times tan30 fall either side of a 30-degree slope, in both
    // directions of travel. Straight-up and zero-length strokes give kSwipeNone.
    const float tan30 = std::tan(30.0f * 3.14159265f / 180.0f);
    const struct {
        ge::Vec2 start, end;
        int direction;
    } cases[] = {
        {{200, 300}, {50, 300}, HowToScene::kSwipeLeft},
        {{50, 300}, {200, 300}, HowToScene::kSwipeRight},
        {{200, 300}, {99, 300}, HowToScene::kSwipeLeft},      // 101 points
        {{200, 300}, {100, 300}, HowToScene::kSwipeNone},     // exactly 100
        {{200.9f, 300}, {100, 300}, HowToScene::kSwipeNone},  // 100.9 truncates to 100
        {{0, 0}, {150, 150 * tan30 * 0.95f}, HowToScene::kSwipeRight},
        {{0, 0}, {150, 150 * tan30 * 1.05f}, HowToScene::kSwipeNone},
        {{0, 0}, {-150, -150 * tan30 * 1.05f}, HowToScene::kSwipeNone},
        {{100, 100}, {100, 400}, HowToScene::kSwipeNone},  // straight up
        {{100, 100}, {100, 100}, HowToScene::kSwipeNone},
    };
    for (const auto& c : cases) {
        // The message prints the endpoints so that a failing row can be told apart.
        EXPECT_EQ(HowToScene::getSwipeDirection(c.start, c.end), c.direction)
            << c.start.x << "," << c.start.y << " -> " << c.end.x << "," << c.end.y;
    }
}

TEST_F(HowToSceneTest, TheArrowsPageThroughTheSevenPicturesWithoutWrapping) {
    open();
    EXPECT_EQ(background->getColor(), ge::Color3B(80, 80, 80));
    EXPECT_EQ(howTo->getPage(), 1);
    EXPECT_TRUE(pictureIs(1));
    EXPECT_FALSE(arrow(HowToScene::kTagLeftArrow)->isVisible());
    EXPECT_TRUE(arrow(HowToScene::kTagRightArrow)->isVisible());
    savePicture("howto");
    // The position is kept so each turn can be checked to change only the texture, never where the
    // picture sits.
    const ge::Vec2 place = picture()->getPosition();

    ge::Vec2 right = arrowAt(HowToScene::kTagRightArrow);
    for (int page = 2; page <= 7; ++page) {
        tap(right);
        frame();
        EXPECT_EQ(howTo->getPage(), page);
        EXPECT_TRUE(pictureIs(page)) << page;
        EXPECT_EQ(picture()->getPosition(), place);
    }
    EXPECT_FALSE(arrow(HowToScene::kTagRightArrow)->isVisible());
    EXPECT_TRUE(arrow(HowToScene::kTagLeftArrow)->isVisible());
    tap(right);  // hidden: nothing
    EXPECT_EQ(howTo->getPage(), 7);

    tap(arrowAt(HowToScene::kTagLeftArrow));
    EXPECT_EQ(howTo->getPage(), 6);
    EXPECT_TRUE(pictureIs(6));
}

TEST_F(HowToSceneTest, SwipesTurnPagesButNotPastTheEnds) {
    open();
    swipe(240, 250, 80, 250);  // rightward on page 1: nothing
    swipe(80, 250, 240, 250);
    // Both strokes travel 160 points, past the 100-point threshold, so only where the pair ends is
    // checked.
    EXPECT_EQ(howTo->getPage(), 1);
    swipe(240, 250, 90, 250);
    swipe(240, 250, 90, 250);
    EXPECT_EQ(howTo->getPage(), 3);
    swipe(240, 250, 90, 250);  // 150 points leftward on page 3
    EXPECT_EQ(howTo->getPage(), 4);
    EXPECT_TRUE(pictureIs(4));
    swipe(160, 150, 160, 400);  // vertical
    EXPECT_EQ(howTo->getPage(), 4);
    ge::Vec2 onArrow = arrowAt(HowToScene::kTagRightArrow);
    swipe(onArrow.x, onArrow.y, onArrow.x - 150, onArrow.y);  // the arrow's menu takes it
    EXPECT_EQ(howTo->getPage(), 4);
    // From page 4 three swipes reach page 1, and the other two check that page 1 stays put instead
    // of wrapping.
    for (int i = 0; i < 5; ++i) swipe(80, 250, 240, 250);
    EXPECT_EQ(howTo->getPage(), 1);
    // The stored start point is back at zero once a swipe ends.
    EXPECT_EQ(howTo->getTouchStartPos(), ge::Vec2::ZERO);
}

TEST_F(HowToSceneTest, TheFirstVisitPlaysTheStageAndMarksThePagesSeen) {
    open();
    EXPECT_TRUE(buttonShows("button_play.png"));
    tap(centreOf(bottomButton()));
    // The settings are read again so the check sees the value the tap stored.
    reloadSettings();
    EXPECT_TRUE(settings()->getBoolForKey("isHowTo", false));
    frame();
    // One frame later the change to the game screen runs as a fade.
    EXPECT_TRUE(fading());
    EXPECT_EQ(runningName(), "game");
}

TEST_F(HowToSceneTest, LaterVisitsReturnToTheStageSelectScreen) {
    // Set before open() so the scene reads it as it is built.
    settings()->setBoolForKey("isHowTo", true);
    open();
    EXPECT_TRUE(buttonShows("button_return.png"));
    tap(centreOf(bottomButton()));
    frame();
    EXPECT_NE(screen<StageSelectScene>(), nullptr);
    // The return path leaves the flag set.
    EXPECT_TRUE(settings()->getBoolForKey("isHowTo", false));
}

}  // namespace
}  // namespace game::test
