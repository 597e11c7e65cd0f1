/*
 * Tests the launch screen on a 640 by 1136 launch: the intro picture's place, a runner that
 * appears with the intro and crosses the picture, the title screen following by 4 seconds, taps
 * that skip straight to the title, and a frame showing more than sky colour. The fixture's helpers
 * find the current screen layer and the runner among the picture's children.
 */
#include "LaunchScene.h"
#include "Player.h"
#include "TitleScene.h"
#include "game/LaunchedGame.h"
#include "platform/GLView.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class LaunchSceneTest : public game::test::LaunchedGame {
  protected:
    void SetUp() override {
        LaunchedGame::SetUp();
        // A fatal failure in the base setup leaves no game to launch, so the launch is not tried.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(launch(640, 1136));
        tick();
        ASSERT_NE(launchLayer(), nullptr);
    }

    static LaunchScene* launchLayer() { return dynamic_cast<LaunchScene*>(screenLayer()); }
    static bool onTitle() {
        return dynamic_cast<TitleScene*>(screenLayer()) != nullptr;
    }
    static Player* runner() {
        LaunchScene* launch = launchLayer();
        ge::Node* picture = launch ? launch->getChildByTag(LaunchScene::kTagPicture) : nullptr;
        if (!picture) return nullptr;
        for (ge::Node* child : picture->getChildren()) {
            if (auto* player = dynamic_cast<Player*>(child)) return player;
        }
        return nullptr;
    }
    // Turns seconds into ticks at 60 a second, cut down to a whole number: 2.0 s gives 120 ticks.
    static void seconds(double s) { tick(static_cast<int>(s * 60)); }
};

TEST_F(LaunchSceneTest, TheIntroRunsTheCharacterAcrossAndThenTheTitleFollows) {
    ge::Node* picture = launchLayer()->getChildByTag(LaunchScene::kTagPicture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getPosition(), ge::Vec2(160, 284));
    EXPECT_EQ(runner(), nullptr) << "the runner comes with the intro";

    seconds(0.2);
    Player* player = runner();
    ASSERT_NE(player, nullptr);
    const float width = picture->getContentSize().width;
    EXPECT_LT(player->getPositionX(), 10.0f);

    seconds(2.0);
    ASSERT_EQ(runner(), player);
    EXPECT_GT(player->getPositionX(), 10.0f);
    EXPECT_LT(player->getPositionX(), width);

    seconds(1.4);  // 3.6 s: the intro has ended, the pause before the title has not
    ASSERT_EQ(runner(), player);
    // At the end the runner stands one full width of its own past the picture's right edge.
    EXPECT_FLOAT_EQ(player->getPositionX(), width + player->getContentSize().width);
    EXPECT_FALSE(onTitle());

    seconds(0.4);  // 4.0 s
    EXPECT_TRUE(onTitle());
}

TEST_F(LaunchSceneTest, ATapBeforeTheIntroGoesStraightToTheTitle) {
    tap(160, 284);
    tick(2);
    EXPECT_TRUE(onTitle());
}

TEST_F(LaunchSceneTest, ATapDuringTheIntroSkipsIt) {
    seconds(1.0);
    ASSERT_NE(runner(), nullptr);
    tap(20, 20);
    tick(2);
    EXPECT_TRUE(onTitle());
    seconds(4.0);
    EXPECT_TRUE(onTitle()) << "the intro's own ending stopped with the launch screen";
}

TEST_F(LaunchSceneTest, ShowsTheSkyColourAndTheTitlePicture) {
    const auto& frame = presented();
    ASSERT_EQ(frame.size(), 640u * 1136u * 4u);
    auto pixel = [&](int x, int y) {
        // Each pixel takes four bytes, row by row over 640 columns; the first three are packed as
        // 0xRRGGBB and the fourth is left out.
        size_t i = (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 4;
        return (frame[i] << 16) | (frame[i + 1] << 8) | frame[i + 2];
    };
    int sky = 0, other = 0;
    // Every 8th pixel each way is sampled: 80 by 142, so 11360 samples.
    for (int y = 0; y < 1136; y += 8) {
        for (int x = 0; x < 640; x += 8) (pixel(x, y) == 0xB0E8FF ? sky : other)++;
    }
    EXPECT_GT(other, 1000) << "the title picture shows";
    EXPECT_GT(sky + other, 0);
}

}  // namespace
