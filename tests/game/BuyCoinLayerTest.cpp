/*
 * Tests the coin shop pushed over a plain scene: the coin label following the wallet, the
 * watch-movie button granting nothing and leaving a ModalLayer guard that swallows a second press
 * until it goes, and the return button popping back to the scene below. Every test calls push
 * first, since each accessor dereferences shop. The accessors reach buttons by tag and by child
 * position, so they rely on the background's first Menu holding the movie button first and the
 * shop's own first Menu holding the return button first.
 */
#include "BuyCoinLayer.h"
#include "ModalLayer.h"
#include "content/Sprite.h"
#include "game/StageScreenFixture.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

namespace game::test {
namespace {

// The shop pushed over a screen below, as every screen that wants coins does it.
class BuyCoinLayerTest : public StageScreenFixture {
  protected:
    // The plain scene below gives popScene somewhere to return to. The drawScene after pushScene
    // lets the push take effect before runningLayer looks for the shop.
    void push() {
        below = ge::Scene::create();
        runScene(below);
        director->pushScene(BuyCoinLayer::createScene());
        director->drawScene();
        shop = runningLayer<BuyCoinLayer>();
    }

    ge::Node* bg() const { return shop->getChildByTag(BuyCoinLayer::kTagBackground); }
    std::string coinText() const { return text(bg()->getChildByTag(BuyCoinLayer::kTagCoinCount)); }
    ge::Menu* menuIn(ge::Node* parent) const {
        for (ge::Node* child : parent->getChildren()) {
            if (auto* menu = dynamic_cast<ge::Menu*>(child)) return menu;
        }
        return nullptr;
    }
    ge::Node* watchMovie() const { return menuIn(bg())->getChildren().at(0); }
    ge::Node* returnButton() const { return menuIn(shop)->getChildren().at(0); }
    int guards() const {
        int count = 0;
        // Only ModalLayer children directly under the shop are counted; a guard nested deeper
        // would not show here.
        for (ge::Node* child : shop->getChildren()) count += dynamic_cast<ModalLayer*>(child) != nullptr;
        return count;
    }

    ge::Scene* below = nullptr;
    BuyCoinLayer* shop = nullptr;
};

TEST_F(BuyCoinLayerTest, ShowsTheWalletAndFollowsIt) {
    registerPlayer(250);
    push();
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getColor(), ge::Color3B(176, 232, 255));
    EXPECT_EQ(coinText(), "250");
    screenshot("coin_shop");

    Util::setCoin(260);
    // Three half-second steps give the shop's updates time to read the new coin value before the
    // label is checked.
    for (int i = 0; i < 3; ++i) advance(0.5f);
    EXPECT_EQ(coinText(), "260");
}

TEST_F(BuyCoinLayerTest, WatchMovieWithoutAVideoLeavesTheWalletAndHoldsBackASecondPress) {
    registerPlayer(30);
    push();
    tapNode(watchMovie());
    // No video can be shown here: nothing is granted.
    EXPECT_EQ(Util::getCoin(), 30);
    EXPECT_EQ(Util::getPlayCoin(), 30);
    EXPECT_EQ(guards(), 1);
    // A second press while the guard fades is swallowed.
    tapNode(watchMovie());
    EXPECT_EQ(guards(), 1);
    // Seventy frames of a sixtieth of a second, about 1.17 s, give the guard time to fade and
    // leave.
    for (int i = 0; i < 70; ++i) advance(1.0f / 60);
    EXPECT_EQ(guards(), 0);
    tapNode(watchMovie());
    EXPECT_EQ(guards(), 1);
    EXPECT_EQ(Util::getCoin(), 30);
}

TEST_F(BuyCoinLayerTest, ReturnPopsBackToTheScreenBelow) {
    registerPlayer(0);
    push();
    ge::Scene* shopScene = director->getRunningScene();
    ASSERT_NE(shopScene, below);
    // The extra reference keeps the popped scene alive so its children can still be inspected; the
    // release at the end balances it.
    shopScene->retain();
    tapNode(returnButton());
    director->drawScene();
    EXPECT_EQ(director->getRunningScene(), below);
    // The shop left its scene and stopped its own updates.
    EXPECT_EQ(shopScene->getChildByTag(BuyCoinLayer::kTagBackground), nullptr);
    EXPECT_EQ(runningLayer<BuyCoinLayer>(), nullptr);
    shopScene->release();
}

}  // namespace
}  // namespace game::test
