#include "AppController.h"
#include "BuyCoinLayer.h"
#include "GameScene.h"
#include "GameServer.h"
#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "ServiceClients.h"
#include "SettingScene.h"
#include "StageFixture.h"
#include "StageSelectScene.h"
#include "game/ButtonFinder.h"
#include "game/FakeOpener.h"
#include "network/HttpClient.h"
#include "platform/host/ExternalOpener.h"
#include "platform/host/Folders.h"
#include "platform/host/Window.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace game::test {
namespace {

using ge::test::ScopedVariable;

// Where the button is pressed: headless, or in a window whose desktop has no
// message system (as on an X server without core fonts; here the offscreen window
// with no display to fall back on), where the share sheet's choices cannot show.
enum class Dialogs { Headless, NoMessageSystem };

// The buttons whose work happens outside the game, each pressed as a player
// would on its screen while that outside part fails.
class ButtonFailureTest : public StageFixture {
  protected:
    void SetUp() override {
        StageFixture::SetUp();
        if (HasFatalFailure()) return;
        // The stage select's login check goes to a port nobody listens on: refused at once.
        ge::UserDefault::getInstance()->setStringForKey(GameServer::kBaseUrlKey, "http://127.0.0.1:1");
        services::AdNetworkClient::start(&controller);
        services::VideoAdClient::start(&controller);
    }
    void TearDown() override {
        ge::host::Window::instance()->setHeadless(true);
        services::reset();
        ge::network::HttpClient::destroyInstance();
        StageFixture::TearDown();
    }

    void show(ge::Scene* screen) {
        ASSERT_NE(screen, nullptr);
        director->runWithScene(screen);
        frames(2);
    }

    // Touches the node's centre through the GL view, as the platform view delivers it.
    void touch(ge::Node* node) { touchAt(ButtonFinder::centreOf(node)); }
    void touchAt(ge::Vec2 at) {
        intptr_t id = 5;
        float x = at.x * 2;
        float y = (568 - at.y) * 2;
        director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
        director->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
    }

    // Presses the button while dialogs fail that way; what was logged meanwhile,
    // up to the browser's answer when the button opened a page (it comes in a
    // later frame).
    std::string pressWhile(Dialogs dialogs, ge::Node* button) {
        std::optional<ScopedVariable> noX, noWayland;
        if (dialogs == Dialogs::NoMessageSystem) {
            // A window to show a box over, but no display: SDL finds no message system.
            ge::host::Window::instance()->setHeadless(false);
            noX.emplace("DISPLAY", nullptr);
            noWayland.emplace("WAYLAND_DISPLAY", nullptr);
        }
        testing::internal::CaptureStdout();
        touch(button);
        const bool answered = FakeOpener::answerAll([this] { frame(); });
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(answered) << logged;
        ge::host::Window::instance()->setHeadless(true);
        frames(2);
        return logged;
    }

    // The game's popup on the running scene: a shown modal layer holding a label with the text.
    ModalLayer* popupWith(const std::function<bool(const std::string&)>& matches) const {
        ge::Scene* running = director->getRunningScene();
        if (!running) return nullptr;
        for (ge::Node* child : running->getChildren()) {
            auto* modal = dynamic_cast<ModalLayer*>(child);
            if (!modal || !ButtonFinder::shown(modal)) continue;
            if (ButtonFinder::find(modal, [&matches](ge::Node* node) {
                    auto* label = dynamic_cast<ge::Label*>(node);
                    return label && matches(label->getString());
                })) {
                return modal;
            }
        }
        return nullptr;
    }
    ModalLayer* popupWith(const std::string& text) const {
        return popupWith([&text](const std::string& shown) { return shown == text; });
    }

    // Closes the alert as a player must: a tap beside its button leaves it, its OK button closes it.
    void closeAlert(const std::string& text) {
        ModalLayer* popup = popupWith(text);
        ASSERT_NE(popup, nullptr);
        touchAt(ge::Vec2(160, 100));
        frames(2);
        ASSERT_EQ(popupWith(text), popup) << "a tap beside the button closed the alert";
        ge::MenuItemSprite* ok = ButtonFinder::byCaption(popup, "OK");
        ASSERT_NE(ok, nullptr);
        touch(ok);
        frames(2);
        EXPECT_EQ(popupWith(text), nullptr);
    }

    AppController controller;
};

struct FailingButton {
    const char* button;
    Dialogs dialogs;
};

std::ostream& operator<<(std::ostream& out, const FailingButton& c) {
    return out << c.button << (c.dialogs == Dialogs::Headless ? " headless" : " without a message system");
}

class FailingButtonTest : public ButtonFailureTest, public testing::WithParamInterface<FailingButton> {};

TEST_P(FailingButtonTest, TellsThePlayerInTheGamesPopupAndTheLog) {
    const FailingButton& c = GetParam();
    const std::string which = c.button;
    ge::Node* button = nullptr;
    std::optional<FakeOpener> opener;
    std::string message;    // what the popup says
    std::string failure;    // the log line of what failed
    if (which == "HELP") {
        // No opener on the desktop at all.
        opener.emplace(FakeOpener::Kind::Missing);
        show(StageSelectScene::createScene());
        button = ButtonFinder::byFrame(director->getRunningScene(), "button_support.png");
        message = "The page could not be opened in a browser:\n" + GameServer::supportPageUrl(Util::getLang());
        failure = "host open: cannot start xdg-open";
    } else if (which == "CREDIT") {
        // An opener that finds no browser.
        opener.emplace(FakeOpener::Kind::Fails);
        show(SettingScene::createScene());
        button = ButtonFinder::byCaption(director->getRunningScene(), "CREDIT");
        message = "The page could not be opened in a browser:\n" + GameServer::creditPageUrl();
        failure = "host open: xdg-open could not open";
    } else if (which == "SHARE") {
        startStage(1);
        stage->showResultOver(StageLayer::kResultGameOver);
        button = ButtonFinder::byFrame(game->getChildByTag(StageLayer::kTagResultModal), "button_share.png");
        failure = "share: the choices could not be shown";
    } else if (which == "WATCH MOVIE") {
        show(BuyCoinLayer::createScene());
        button = ButtonFinder::byCaption(director->getRunningScene(), "WATCH MOVIE");
        message = Util::getText(Util::kTextNoMovie);
        failure = "didFailToLoadRewardedVideo";
    }
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(popupWith([](const std::string&) { return true; }), nullptr);

    const std::string logged = pressWhile(c.dialogs, button);
    EXPECT_NE(logged.find(failure), std::string::npos) << logged;
    if (c.dialogs == Dialogs::NoMessageSystem && which == "SHARE") {
        // SDL's own words vary with the message systems it tries ("No message system available").
        EXPECT_NE(logged.find("host message box: cannot show it: "), std::string::npos) << logged;
    }
    ModalLayer* popup = nullptr;
    if (which == "SHARE") {
        // The screenshot was saved all the same, and the player is told where.
        const std::string folder = ge::host::Folders::userPicturesDirectory() + "/velloria/";
        const std::string prefix = "The share choices could not be shown. Your screenshot is saved as:\n" + folder;
        popup = popupWith([&prefix](const std::string& shown) { return shown.rfind(prefix, 0) == 0; });
        ASSERT_NE(popup, nullptr) << logged;
        auto* label = static_cast<ge::Label*>(ButtonFinder::find(popup, [&prefix](ge::Node* node) {
            auto* text = dynamic_cast<ge::Label*>(node);
            return text && text->getString().rfind(prefix, 0) == 0;
        }));
        const std::string shown = label->getString();
        EXPECT_TRUE(std::filesystem::is_regular_file(shown.substr(shown.find('\n') + 1))) << shown;
        message = shown;
    } else {
        popup = popupWith(message);
        ASSERT_NE(popup, nullptr) << logged;
    }
    EXPECT_NE(logged.find("alert: "), std::string::npos) << logged;
    EXPECT_NE(logged.find(message), std::string::npos) << logged;
    EXPECT_NE(logged.find("alert shown in the game's popup"), std::string::npos) << logged;

    closeAlert(message);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FailingButtonTest,
                         testing::Values(FailingButton{"HELP", Dialogs::Headless},
                                         FailingButton{"CREDIT", Dialogs::NoMessageSystem},
                                         FailingButton{"SHARE", Dialogs::Headless},
                                         FailingButton{"SHARE", Dialogs::NoMessageSystem},
                                         FailingButton{"WATCH MOVIE", Dialogs::Headless},
                                         FailingButton{"WATCH MOVIE", Dialogs::NoMessageSystem}));

// A browser that the opener runs in the foreground stays open beside the game:
// the press returns at once and frames go on while it is open. Whether it took
// the page is heard once it ends: then, and only then, a page no browser took is
// told to the player.
TEST_F(ButtonFailureTest, TheGameGoesOnWhileTheBrowserIsOpenAndHearsOfAFailureOnceItEnds) {
    const std::string message = "The page could not be opened in a browser:\n" + GameServer::creditPageUrl();
    show(SettingScene::createScene());
    for (FakeOpener::Kind kind : {FakeOpener::Kind::Succeeds, FakeOpener::Kind::Fails}) {
        const bool fails = kind == FakeOpener::Kind::Fails;
        SCOPED_TRACE(fails ? "no browser took it" : "a browser took it");
        FakeOpener opener(kind, true);
        ge::Node* button = ButtonFinder::byCaption(director->getRunningScene(), "CREDIT");
        ASSERT_NE(button, nullptr);
        const unsigned drawn = director->getTotalFrames();
        touch(button);
        frames(30);
        EXPECT_GE(director->getTotalFrames(), drawn + 30);
        EXPECT_EQ(ge::host::runningExternalOpeners(), 1u) << "the browser is still open";
        EXPECT_EQ(popupWith(message), nullptr);

        opener.letGo();
        ASSERT_TRUE(FakeOpener::answerAll([this] { frame(); }));
        frames(2);
        EXPECT_TRUE(opener.wasLetGo()) << "the press waited for the browser to close";
        EXPECT_EQ(opener.opened(), std::vector<std::string>{GameServer::creditPageUrl()});
        EXPECT_EQ(popupWith(message) != nullptr, fails);
        if (fails) closeAlert(message);
    }
}

// A browser that ran a while and then exits with an error had the page open all
// that time: its failure is only logged, and play goes on untouched. An opener
// that fails at once opened nothing, and neither did one that found no tool to
// open the address, however long it looked (status 3: a busy machine can take it
// over 5 s): the player is told, and the stage being played is paused under the
// alert first.
class LateBrowserFailureTest : public ButtonFailureTest {
  protected:
    // The credit page handed to an opener that fails after running that long, while
    // a stage is played; what was logged once it answered.
    std::string openerFailsDuringPlayAfter(std::chrono::steady_clock::duration ran,
                                           FakeOpener::Kind kind = FakeOpener::Kind::BrowserFails) {
        startStage(1);
        startPlay();
        FakeOpener opener(kind, true);
        openUrl(GameServer::creditPageUrl());
        frames(5);
        opener.runFor(ran);
        opener.letGo();
        testing::internal::CaptureStdout();
        // Frames that do not move the clock: the stage waits where it is until the answer.
        const bool answered = FakeOpener::answerAll([this] { director->drawScene(); });
        frames(2);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(answered) << logged;
        return logged;
    }
    bool stageMoves() {
        const float x = stage->getUpperBody()->GetPosition().x;
        frames(3);
        return stage->getUpperBody()->GetPosition().x > x;
    }

    static std::string told() { return "The page could not be opened in a browser:\n" + GameServer::creditPageUrl(); }
};

TEST_F(LateBrowserFailureTest, AFailureAfterThePageWasOpenAWhileIsOnlyLogged) {
    const std::string logged = openerFailsDuringPlayAfter(std::chrono::seconds(25));
    EXPECT_NE(logged.find("xdg-open ended with exit status 4 after 25.0 s showing"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("alert: "), std::string::npos) << logged;
    EXPECT_EQ(popupWith([](const std::string&) { return true; }), nullptr);
    EXPECT_EQ(game->getChildByTag(GameScene::kTagPauseModal), nullptr);
    EXPECT_FALSE(director->isPaused());
    EXPECT_TRUE(stageMoves());
}

TEST_F(LateBrowserFailureTest, AFailureAtOnceIsToldOverThePausedStage) {
    const std::string logged = openerFailsDuringPlayAfter(std::chrono::seconds(0));
    EXPECT_NE(logged.find("host open: xdg-open could not open"), std::string::npos) << logged;
    ASSERT_NE(popupWith(told()), nullptr) << logged;
    EXPECT_NE(game->getChildByTag(GameScene::kTagPauseModal), nullptr);
    EXPECT_TRUE(director->isPaused());
    EXPECT_FALSE(stageMoves());
}

// As measured on a busy machine without a browser: xdg-open took 12.9 s to find none.
TEST_F(LateBrowserFailureTest, NoToolFoundIsToldHoweverLongItLooked) {
    const std::string logged = openerFailsDuringPlayAfter(std::chrono::milliseconds(12900), FakeOpener::Kind::Fails);
    EXPECT_NE(logged.find("host open: xdg-open could not open"), std::string::npos) << logged;
    ASSERT_NE(popupWith(told()), nullptr) << logged;
    EXPECT_NE(game->getChildByTag(GameScene::kTagPauseModal), nullptr);
    EXPECT_TRUE(director->isPaused());
    EXPECT_FALSE(stageMoves());
}

// The rewarded video's own alerts come in the game's popup in a window too.
TEST_F(ButtonFailureTest, ARewardedVideosAlertsComeInTheGamesPopupWhereNoMessageBoxShows) {
    show(BuyCoinLayer::createScene());
    ge::host::Window::instance()->setHeadless(false);
    ScopedVariable noX("DISPLAY", nullptr);
    ScopedVariable noWayland("WAYLAND_DISPLAY", nullptr);
    controller.videoAdDidFinish("coins", true);
    EXPECT_NE(popupWith("SKIPPED AD"), nullptr);
    controller.didCompleteRewardedVideo("Main Menu", 10);
    EXPECT_NE(popupWith("GET COIN!!"), nullptr);
}

}  // namespace
}  // namespace game::test
