#include "BuyCoinLayer.h"
#include "GameScene.h"
#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "StageFixture.h"
#include "Util.h"
#include "content/Label.h"
#include "content/SpriteFrameFixture.h"
#include "game/ButtonFinder.h"
#include "platform/host/HostOptions.h"
#include "platform/host/PngFile.h"
#include "platform/host/TextDrawer.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "support/FirstLaunch.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace game::test {
namespace {

namespace fs = std::filesystem;

// The alert's popup on a scene: a modal layer holding a label with the text.
ModalLayer* alertOn(ge::Node* scene, const std::string& text) {
    return ButtonFinder::childSaying<ModalLayer>(scene, text);
}

// Where an alert arrives while a stage is on the screen.
enum class Moment { Countdown, Play, PausedByThePlayer, Result };

struct AlertMoment {
    const char* name;
    Moment moment;
};

std::ostream& operator<<(std::ostream& out, const AlertMoment& c) {
    return out << c.name;
}

class AlertOverStageTest : public StageFixture, public testing::WithParamInterface<AlertMoment> {
  protected:
    int pausePopups() const {
        int count = 0;
        for (ge::Node* child : game->getChildren()) count += child->getTag() == GameScene::kTagPauseModal ? 1 : 0;
        return count;
    }
    ge::MenuItemSprite* resumeButton() const {
        return ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(2));
    }
    float runnerX() const { return stage->getUpperBody()->GetPosition().x; }
};

// An alert never sits over running play: a stage counting down or being played is
// paused through its own pause popup first, and the alert goes above that popup,
// taking every tap until its button closes it. The pause popup then stays, and its
// Resume goes on with the stage. Over a stage already paused, or ended in its
// result, the alert only shows.
TEST_P(AlertOverStageTest, NeverSitsOverRunningPlay) {
    const AlertMoment& c = GetParam();
    const std::string text = Util::getText(Util::kTextNoMovie);
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    switch (c.moment) {
        case Moment::Countdown:
            frames(30);
            ASSERT_FALSE(isPlaying());
            break;
        case Moment::Play:
            ASSERT_NO_FATAL_FAILURE(startPlay());
            break;
        case Moment::PausedByThePlayer: {
            ASSERT_NO_FATAL_FAILURE(startPlay());
            ge::MenuItemSprite* stop =
                ButtonFinder::byFrame(game->getChildByTag(GameScene::kTagHud), "button_stop.png");
            ASSERT_NE(stop, nullptr);
            touch(stop);
            frames(2);
            ASSERT_EQ(pausePopups(), 1);
            break;
        }
        case Moment::Result:
            stage->showResultOver(StageLayer::kResultGameOver);
            frames(2);
            break;
    }
    const bool playHeld = c.moment != Moment::Result;
    const bool wasPlaying = isPlaying();
    const float x = runnerX();

    showPlayerAlert("", text);
    frames(4 * 60);
    ModalLayer* alert = alertOn(director->getRunningScene(), text);
    ASSERT_NE(alert, nullptr);
    EXPECT_GT(alert->getLocalZOrder(), game->getLocalZOrder()) << "the alert lies above the stage and its popups";
    EXPECT_EQ(pausePopups(), playHeld ? 1 : 0);
    EXPECT_EQ(director->isPaused(), playHeld);
    if (playHeld) {
        EXPECT_EQ(isPlaying(), wasPlaying) << "the countdown went on under the alert";
        EXPECT_EQ(runnerX(), x) << "play went on under the alert";
        // The pause popup's buttons lie under the alert: a tap on Resume reaches the alert.
        ge::MenuItemSprite* resume = resumeButton();
        ASSERT_NE(resume, nullptr);
        touch(resume);
        frames(2);
        EXPECT_TRUE(director->isPaused());
        EXPECT_EQ(alertOn(director->getRunningScene(), text), alert);
    }

    ge::MenuItemSprite* ok = ButtonFinder::byCaption(alert, "OK");
    ASSERT_NE(ok, nullptr);
    touch(ok);
    frames(2);
    EXPECT_EQ(alertOn(director->getRunningScene(), text), nullptr);
    if (!playHeld) return;
    EXPECT_TRUE(director->isPaused()) << "the stage goes on only when the player resumes it";
    ASSERT_EQ(pausePopups(), 1);
    touch(resumeButton());
    frames(2);
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(pausePopups(), 0);
    ASSERT_NO_FATAL_FAILURE(startPlay());
    const float resumedAt = runnerX();
    frames(10);
    EXPECT_GT(runnerX(), resumedAt);
}

INSTANTIATE_TEST_SUITE_P(Stage, AlertOverStageTest,
                         testing::Values(AlertMoment{"during the countdown", Moment::Countdown},
                                         AlertMoment{"during play", Moment::Play},
                                         AlertMoment{"while the player has paused", Moment::PausedByThePlayer},
                                         AlertMoment{"over the result", Moment::Result}),
                         [](const testing::TestParamInfo<AlertMoment>& info) { return std::to_string(info.index); });

// The alerts in a real window, on an X display whose locale is C (as on a
// desktop whose locale is unset or not installed), in each of the game's six
// languages: the test starts a virtual display of its own and runs itself again
// in a second process, which opens the host window there with LANG=C, shows the
// coin shop and an alert over it, and reads the window's frame back. The text of
// the alert is drawn: every character has a glyph, and the title, the message
// and the button carry ink. With GE_SCREEN_PICTURES set to a folder each
// language's frame is kept there as a PNG, to be looked at.
class AlertWindowTest : public ge::test::SpriteFrameFixture {
  protected:
    static constexpr const char* kWindowProcess = "GE_TEST_ALERT_WINDOW";

    void SetUp() override {
        if (std::getenv(kWindowProcess)) {
            ge::host::HostOptions options;
            options.mode = ge::host::HostOptions::Mode::Window;
            options.screenWidth = 640;
            options.screenHeight = 1136;
            options.contentScale = 2.0f;
            ASSERT_TRUE(ge::host::Window::open(options));
            ASSERT_FALSE(ge::host::Window::instance()->isHeadless());
        }
        ge::test::FirstLaunch::Options launch;
        launch.english = false;
        launch.gameSearchPaths = true;
        firstRun.open(launch);
        SpriteFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        loadGameSheets();
        Util::initUserData();
    }
    void TearDown() override {
        SpriteFrameFixture::TearDown();
        firstRun.close();
    }

    // The frame the window shows, RGBA rows from the top, 640 x 1136.
    std::vector<uint8_t> shownFrame(int& width, int& height) const {
        std::vector<uint8_t> rgba;
        if (!deviceScreen().view()->readShownPixels(rgba, width, height)) rgba.clear();
        return rgba;
    }

    // Near-white pixels (the popups' text) in a node's area, and how many of the
    // area's rows hold any.
    struct Ink {
        int pixels = 0;
        int rows = 0;
        int allRows = 0;
    };
    static Ink inkUnder(ge::Node* node, const std::vector<uint8_t>& rgba, int width, int height) {
        const ge::Vec2 low = node->convertToWorldSpace(ge::Vec2::ZERO);
        const ge::Size size = node->getContentSize();
        const ge::Vec2 high = node->convertToWorldSpace(ge::Vec2(size.width, size.height));
        Ink ink;
        for (int y = static_cast<int>(low.y * 2); y < static_cast<int>(high.y * 2); ++y) {
            if (y < 0 || y >= height) continue;
            ++ink.allRows;
            int inRow = 0;
            for (int x = std::max(0, static_cast<int>(low.x * 2)); x < std::min(width, static_cast<int>(high.x * 2));
                 ++x) {
                const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 4;
                inRow += rgba[at] > 200 && rgba[at + 1] > 200 && rgba[at + 2] > 200 ? 1 : 0;
            }
            ink.pixels += inRow;
            ink.rows += inRow > 0 ? 1 : 0;
        }
        return ink;
    }

    void showAlertsInEveryLanguage() {
        const char* pictures = std::getenv("GE_SCREEN_PICTURES");
        for (int lang = Util::kLangEnglish; lang <= Util::kLangThai; ++lang) {
            SCOPED_TRACE("language " + std::to_string(lang));
            Util::setLang(lang);
            ge::Scene* shop = BuyCoinLayer::createScene();
            ASSERT_NE(shop, nullptr);
            if (director->getRunningScene()) {
                director->replaceScene(shop);
            } else {
                director->runWithScene(shop);
            }
            director->drawScene();
            const std::string title = Util::getText(Util::kTextSaveData);
            const std::string message = Util::getText(Util::kTextWriteFailed);
            showPlayerAlert(title, message);
            director->drawScene();
            director->drawScene();

            ModalLayer* alert = alertOn(shop, message);
            ASSERT_NE(alert, nullptr) << "no popup on the screen";
            int width = 0, height = 0;
            const std::vector<uint8_t> frame = shownFrame(width, height);
            ASSERT_EQ(width, 640);
            ASSERT_EQ(height, 1136);
            if (pictures) {
                const std::string path = std::string(pictures) + "/alert-window-lang" + std::to_string(lang) + ".png";
                EXPECT_TRUE(ge::host::writePngFile(path, frame.data(), width, height)) << path;
            }
            ge::MenuItemSprite* ok = ButtonFinder::byCaption(alert, "OK");
            ASSERT_NE(ok, nullptr);
            const std::string font = Util::getFontName("Helvetica-Bold");
            std::vector<ge::Label*> labels;
            ButtonFinder::find(alert, [&labels](ge::Node* node) {
                auto* label = dynamic_cast<ge::Label*>(node);
                if (label && ButtonFinder::shown(label)) labels.push_back(label);
                return false;
            });
            ASSERT_EQ(labels.size(), 3u) << "title, message and the button's text";
            for (ge::Label* label : labels) {
                SCOPED_TRACE(label->getString());
                EXPECT_EQ(ge::host::TextDrawer::missingGlyphs(label->getString(), {font, 15}), 0);
                // Every line carries glyphs: ink in a good share of the rows of the
                // text's box (a Latin line in a Thai font's tall lines fills less than
                // half), where an empty box has none.
                const Ink ink = inkUnder(label, frame, width, height);
                EXPECT_GT(ink.pixels, 300);
                EXPECT_GE(ink.rows * 3, ink.allRows) << ink.rows << " of " << ink.allRows << " rows";
            }
            const ge::Vec2 at = ButtonFinder::centreOf(ok);
            intptr_t id = 7;
            float x = at.x * 2, y = (568 - at.y) * 2;
            director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
            director->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
            director->drawScene();
            EXPECT_EQ(alertOn(shop, message), nullptr);
        }
    }

    ge::test::FirstLaunch firstRun;
};

TEST_F(AlertWindowTest, EveryLanguageIsDrawnUnderTheCLocale) {
    if (std::getenv(kWindowProcess)) {
        showAlertsInEveryLanguage();
        return;
    }
    if (!ge::test::programOnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    ge::test::VirtualDisplay display;
    ge::test::VirtualDisplay::Options screen;
    screen.screen = "480x800x24";
    std::string error;
    ASSERT_TRUE(display.start(screen, error)) << error;
    std::vector<std::string> env = ge::test::environmentWithout(
        {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES",
         "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"});
    env.push_back("DISPLAY=" + display.name());
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("LANG=C");
    env.push_back(std::string(kWindowProcess) + "=1");
    // A message box of the desktop would hold the second process until it is
    // closed; the bound ends it then.
    ge::test::expectThisTestPassesInAChild(env, ge::test::makeTempDir("alert-window") / "window.txt",
                                           std::chrono::seconds(300));
}

}  // namespace
}  // namespace game::test
