/*
 * Launches the game through the LaunchedGame fixture at several screen sizes and checks what
 * start-up sets up: the retina flag in UserDefault, the content scale, the design size, the
 * resource folder, the sprite sheets, the preloaded effects and the first scene. A 320x480 screen
 * gets only a message scene. Further tests drive the controller through background, foreground,
 * video viewer and activity changes, and check the effect on frames, music, pausing and analytics.
 * The file also checks that a launch without a GL view runs no scene, and that the object factory
 * holds one registration.
 */
#include "LaunchScene.h"
#include "SorryScene.h"
#include "audio/SimpleAudioEngine.h"
#include "audio/ios/GSAudioManager.h"
#include "audio/ios/GSSoundEngine.h"
#include "content/Label.h"
#include "game/LaunchedGame.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "ui/ObjectFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using AppDelegateTest = game::test::LaunchedGame;

// A frame of every sheet the game loads at start-up.
const char* const kFrameOfEachSheet[] = {
    "chara01_01_1.png", "bigchara01_01_1.png", "arrow.png", "Ani_Gokou.png", "tile01_1.png",
    "coin.png",         "killer01_01_1.png",   "bee1.png",  "block01.png",   "spike01_1.png",
    "water01.png",
};
// The number of sound-effect buffers expected after start-up.
constexpr int kEffects = 15;

// Counts buffers by probing ids upward from 0 until one fails, so it only counts ids that run
// contiguously from 0. It gives 0 when there is no manager or no sound engine.
int loadedSoundBuffers() {
    ge::GSAudioManager* manager = ge::GSAudioManager::sharedManagerIfMade();
    if (!manager || !manager->soundEngine()) return 0;
    int count = 0;
    while (manager->soundEngine()->validateBufferId(count)) ++count;
    return count;
}

// Checking the sizes first makes a tail longer than the text give false instead of an out-of-range
// compare.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A screen's pixel size and the design height it should get; the design width is 320 for every
// case here.
struct Screen {
    int width, height;
    float designHeight;
};

class SupportedScreenTest : public game::test::LaunchedGame, public testing::WithParamInterface<Screen> {};

// Both screens are 640 wide and get scale 2, so the design size is half the pixels: 640x1136 gives
// 320x568 and 640x960 gives 320x480, with EXACT_FIT and files taken from the HD folder.
TEST_P(SupportedScreenTest, GetsItsDesignSizeTheResourcesAndTheLaunchScreen) {
    const Screen& screen = GetParam();
    ASSERT_TRUE(launch(screen.width, screen.height));
    EXPECT_EQ(ge::UserDefault::getInstance()->getStringForKey("retina"), "retina");
    EXPECT_EQ(director()->getContentScaleFactor(), 2.0f);
    EXPECT_EQ(director()->getWinSize().width, 320);
    EXPECT_EQ(director()->getWinSize().height, screen.designHeight);
    EXPECT_EQ(director()->getOpenGLView()->getResolutionPolicy(), ge::ResolutionPolicy::EXACT_FIT);
    EXPECT_TRUE(endsWith(ge::FileUtils::getInstance()->fullPathForFilename("title.png"), "/HD/title.png"));
    for (const char* frame : kFrameOfEachSheet) {
        EXPECT_NE(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame), nullptr) << frame;
    }
    EXPECT_EQ(loadedSoundBuffers(), kEffects) << "every effect is preloaded and decodes";
    // After two ticks the launch scene is the screen layer and frames have been counted.
    tick(2);
    EXPECT_NE(dynamic_cast<LaunchScene*>(screenLayer()), nullptr);
    EXPECT_GT(director()->getTotalFrames(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Screens, SupportedScreenTest, testing::Values(Screen{640, 1136, 568}, Screen{640, 960, 480}));

// At 320x480 the game marks "not retina" and keeps scale 1. It loads no sheet and no sound, and
// shows a SorryScene holding one centred label at (160, 240).
TEST_F(AppDelegateTest, ASmallScreenGetsOnlyTheMessage) {
    ASSERT_TRUE(launch(320, 480));
    EXPECT_EQ(ge::UserDefault::getInstance()->getStringForKey("retina"), "not retina");
    EXPECT_EQ(director()->getContentScaleFactor(), 1.0f);
    EXPECT_EQ(director()->getWinSize().width, 320);
    EXPECT_EQ(director()->getWinSize().height, 480);
    EXPECT_EQ(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName("chara01_01_1.png"), nullptr);
    EXPECT_EQ(loadedSoundBuffers(), 0);
    tick(2);

    auto* sorry = dynamic_cast<SorryScene*>(screenLayer());
    ASSERT_NE(sorry, nullptr);
    ASSERT_EQ(sorry->getChildren().size(), 1u);
    auto* label = dynamic_cast<ge::Label*>(sorry->getChildren().at(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(),
              "Sorry!!\nYour device is not "
              "supported.\n.\n\n\nお使いの端末は\nサポートしておりません。\n申し訳ございません。");
    EXPECT_EQ(label->getSystemFontName(), "Helvetica-Bold");
    EXPECT_EQ(label->getSystemFontSize(), 18);
    EXPECT_EQ(label->getHorizontalAlignment(), ge::TextHAlignment::CENTER);
    EXPECT_EQ(label->getVerticalAlignment(), ge::TextVAlignment::CENTER);
    EXPECT_EQ(label->getPosition(), ge::Vec2(160, 240));

    // White text on the cleared frame: bright pixels near the middle, none at the corners.
    const auto& frame = presented();
    ASSERT_EQ(frame.size(), 320u * 480u * 4u);
    // The frame holds 4 bytes per pixel, and this sums the first three, so pure white is 765.
    // Above 600 counts as bright; below 60 counts as dark.
    auto brightness = [&](int x, int y) {
        size_t i = (static_cast<size_t>(y) * 320 + static_cast<size_t>(x)) * 4;
        return frame[i] + frame[i + 1] + frame[i + 2];
    };
    int white = 0;
    // Rows 140 to 339 span the middle of the screen, around the label's height of 240.
    for (int y = 140; y < 340; ++y) {
        for (int x = 0; x < 320; ++x) white += brightness(x, y) > 600;
    }
    EXPECT_GT(white, 200) << "the message shows in white";
    EXPECT_LT(brightness(2, 2), 60);
    EXPECT_LT(brightness(317, 477), 60);
}

// While in the background, five ticks add no frame and music stops. After the foreground, three
// ticks draw again and the music plays.
TEST_F(AppDelegateTest, BackgroundStopsFramesAndMusicUntilTheForeground) {
    ASSERT_TRUE(launch(640, 1136));
    tick(2);
    auto* audio = gesound::SimpleAudioEngine::getInstance();
    audio->playBackgroundMusic("menu.mp3", true);
    ASSERT_TRUE(audio->isBackgroundMusicPlaying());

    controller.applicationDidEnterBackground();
    const unsigned frames = director()->getTotalFrames();
    tick(5);
    EXPECT_EQ(director()->getTotalFrames(), frames) << "no frame is drawn in the background";
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());

    controller.applicationWillEnterForeground();
    tick(3);
    EXPECT_GT(director()->getTotalFrames(), frames);
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
}

TEST_F(AppDelegateTest, TheGameplayVideoViewerPausesTheGameAndItsSoundWhileShown) {
    ASSERT_TRUE(launch(640, 1136));
    tick(2);
    auto* audio = gesound::SimpleAudioEngine::getInstance();
    audio->playBackgroundMusic("menu.mp3", true);

    // Showing the viewer pauses the director and the music; hiding it resumes both.
    controller.videoViewerDidShow();
    EXPECT_TRUE(director()->isPaused());
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    controller.videoViewerDidHide();
    EXPECT_FALSE(director()->isPaused());
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());
    audio->stopBackgroundMusic();
}

// The analytics client closes when the app resigns active and reopens when it becomes active.
TEST_F(AppDelegateTest, AnalyticsIsOpenExactlyWhileActive) {
    ASSERT_TRUE(launch(640, 1136));
    EXPECT_TRUE(services::GrowthAnalyticsClient::isOpen());
    controller.applicationWillResignActive();
    EXPECT_FALSE(services::GrowthAnalyticsClient::isOpen());
    controller.applicationDidBecomeActive();
    EXPECT_TRUE(services::GrowthAnalyticsClient::isOpen());
}

// Without a GL view, launching returns false and runs no scene. The director is then ended and
// given one loop.
TEST_F(AppDelegateTest, LaunchWithoutAGLViewFailsWithoutRunningAScene) {
    EXPECT_FALSE(app.applicationDidFinishLaunching());
    EXPECT_EQ(ge::Director::getInstance()->getRunningScene(), nullptr);
    ge::Director::getInstance()->end();
    ge::Director::getInstance()->mainLoop();
}

// The game never names the layout container, yet its registration with the object
// factory is part of the program, as in every program that links the UI library.
TEST(GameProgramTest, TheObjectFactoryHoldsTheLayoutRegistration) {
    // The factory holds exactly one entry, "Layout".
    ge::ObjectFactory* factory = ge::ObjectFactory::getInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->contains("Layout"));
    EXPECT_EQ(factory->size(), 1u);
}

}  // namespace
