// Alerts and pauses that come while the director changes scenes. A scene change's
// fade runs in the scheduler, which a paused director stops, and no tap reaches
// the game until the change has ended: a pause then must wait for the new screen,
// or nothing could ever lift it.
#include "GameScene.h"
#include "HowToScene.h"
#include "ModalLayer.h"
#include "PlatformBridge.h"
#include "StageFixture.h"
#include "StageLayer.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "Util.h"
#include "app/TransitionFade.h"
#include "app/TransitionScene.h"
#include "events/EventDispatcher.h"
#include "game/ButtonFinder.h"
#include "game/FullDisk.h"
#include "game/SaveDataFixture.h"
#include "network/HttpClient.h"
#include "platform/host/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace game::test {
namespace {

// The game's alert popup on a scene, found by its message, or null.
ModalLayer* alertSaying(ge::Node* scene, const std::string& message) {
    return ButtonFinder::childSaying<ModalLayer>(scene, message);
}

bool inSceneChange(ge::Director* director) {
    return dynamic_cast<ge::TransitionScene*>(director->getRunningScene()) != nullptr;
}

// --- The game as the program runs it

// A new player launched against a stand-in game server and walked to the stage
// select; the failed writes come from a full disk, as from a settings folder made
// read-only.
class WriteFailureInSceneChangeTest : public SaveDataTest {
  protected:
    void SetUp() override {
        SaveDataTest::SetUp();
        if (HasFatalFailure()) return;
        startServer();
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        ASSERT_TRUE(settings()->flush());
        ASSERT_NO_FATAL_FAILURE(launchToTitle());
        ASSERT_TRUE(tickUntil([] { return !title()->isRegistering(); }));
        tap(160, 284);
        ASSERT_TRUE(framesUntil(120, [] { return ButtonFinder::running<StageSelectScene>() != nullptr; }));
    }

    // Refreshes until the condition holds, at most that many; whether it did.
    static bool framesUntil(int count, const std::function<bool()>& done) {
        for (int i = 0; i < count && !done(); ++i) tick();
        return done();
    }
    static GameScene* game() { return ButtonFinder::running<GameScene>(); }
    static bool isPlaying() {
        StageLayer* stage = game() ? game()->getStageLayer() : nullptr;
        return stage && stage->getUpperBody()->GetLinearVelocity().x > 0;
    }

    // The save-data alert comes on the stage once it has faded in, taps reach it,
    // its OK leaves the stage paused under its pause popup, and Resume plays on.
    void expectAnsweringStageUnderTheAlert() {
        const std::string message = Util::getText(Util::kTextWriteFailed);
        ASSERT_TRUE(framesUntil(150, [&] {
            return !inSceneChange(director()) && alertSaying(director()->getRunningScene(), message);
        })) << "the scene change never ended; paused: "
            << director()->isPaused();
        GameScene* stage = game();
        ASSERT_NE(stage, nullptr);
        EXPECT_TRUE(director()->getEventDispatcher()->isEnabled());
        EXPECT_TRUE(director()->isPaused()) << "play runs under the alert";
        ge::MenuItemSprite* ok = ButtonFinder::byCaption(alertSaying(director()->getRunningScene(), message), "OK");
        ASSERT_TRUE(tap(ok));
        tick(2);
        EXPECT_EQ(alertSaying(director()->getRunningScene(), message), nullptr) << "OK left the alert";
        ge::Node* pausePopup = stage->getChildByTag(GameScene::kTagPauseModal);
        ASSERT_NE(pausePopup, nullptr);
        EXPECT_TRUE(director()->isPaused());
        ASSERT_TRUE(tap(ButtonFinder::byCaption(pausePopup, Util::getText(2))));
        tick(2);
        EXPECT_FALSE(director()->isPaused());
        EXPECT_EQ(stage->getChildByTag(GameScene::kTagPauseModal), nullptr);
        EXPECT_TRUE(framesUntil(5 * 60, isPlaying)) << "the stage never went on";
    }
};

class HowToWriteFailureTest : public WriteFailureInSceneChangeTest, public testing::WithParamInterface<bool> {
  protected:
    void TearDown() override {
        ge::host::Window::instance()->setApplicationDelegate(nullptr);
        WriteFailureInSceneChangeTest::TearDown();
    }
};

// The how-to's PLAY on a first play, with the disk refusing its write: the stage
// fades in with the alert, and the game answers; also when the game goes to the
// background and comes back during the fade.
TEST_P(HowToWriteFailureTest, LeadsIntoAnAnsweringStage) {
    const bool toTheBackground = GetParam();
    tap(232, 240);  // the stage select's PLAY
    ASSERT_TRUE(framesUntil(120, [] { return ButtonFinder::running<HowToScene>() != nullptr; }));
    tick(60);
    ge::MenuItemSprite* play = ButtonFinder::byFrame(ButtonFinder::running<HowToScene>(), "button_play.png");
    {
        FullDisk full;
        tick();
        ASSERT_TRUE(tap(play));
        tick(3);
    }
    if (toTheBackground) {
        ge::host::Window* window = ge::host::Window::instance();
        window->setApplicationDelegate(&controller);
        tick(20);
        window->handleWindowChange(ge::host::Window::WindowChange::Minimized);
        tick(30);
        window->handleWindowChange(ge::host::Window::WindowChange::Restored);
    }
    expectAnsweringStageUnderTheAlert();
}

INSTANTIATE_TEST_SUITE_P(Play, HowToWriteFailureTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ThroughTheBackground" : "InTheForeground";
                         });

// CONTINUE on a game over after the first checkpoint, with the disk refusing the
// wallet and the settings: the stage fades in again with the alert, and the game
// answers.
TEST_F(WriteFailureInSceneChangeTest, ContinueOnAGameOverLeadsIntoAnAnsweringStage) {
    ge::UserDefault::getInstance()->setBoolForKey("isHowTo", true);
    tap(232, 240);
    ASSERT_TRUE(framesUntil(150, [] { return game() && !inSceneChange(director()); }));
    ASSERT_TRUE(framesUntil(5 * 60, isPlaying));
    // The first two jumps of stage 1's kept schedule carry the runners past its
    // first checkpoint; without the third they are lost at the spikes after it.
    for (int at : {166, 239}) {
        tick(at == 166 ? at : at - 166 - 60);
        intptr_t id = 2;
        float x = 320, y = 568;
        director()->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
        tick(60);
        director()->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
    }
    StageLayer* stage = game()->getStageLayer();
    ASSERT_TRUE(framesUntil(60 * 30, [stage] { return stage->isResultShown(); }));
    ASSERT_GE(stage->getCurrentCheckpoint(), 1);
    tick(60);
    ge::MenuItemSprite* cont =
        ButtonFinder::byFrame(game()->getChildByTag(StageLayer::kTagResultModal), "button_continue.png");
    GameScene* before = game();
    {
        FullDisk full;
        ASSERT_TRUE(tap(cont));
        tick(3);
    }
    ASSERT_TRUE(framesUntil(150, [before] { return game() && game() != before; }))
        << "the scene change never ended; paused: " << director()->isPaused();
    expectAnsweringStageUnderTheAlert();
}

// --- Any scene change

enum class Into { Stage, Title, StageSelect };
enum class When { Pending, Midway };

struct SceneChange {
    const char* name;
    Into into;
    When when;
};

std::ostream& operator<<(std::ostream& out, const SceneChange& c) {
    return out << c.name;
}

// A stage on the screen fades to another screen; the alert comes when the change
// has only been asked for (the frame of the tap that asked) or halfway through
// the fade.
class AlertInSceneChangeTest : public StageFixture, public testing::WithParamInterface<SceneChange> {
  protected:
    void SetUp() override {
        StageFixture::SetUp();
        if (HasFatalFailure()) return;
        // The title's gift check goes to a port nobody listens on: refused, and ignored.
        ge::UserDefault::getInstance()->setStringForKey("server_url", "http://127.0.0.1:1");
    }
    void TearDown() override {
        ge::network::HttpClient::destroyInstance();
        StageFixture::TearDown();
    }

    static ge::Scene* makeScene(Into into) {
        switch (into) {
            case Into::Stage:
                return GameScene::createScene();
            case Into::Title:
                return TitleScene::createScene();
            case Into::StageSelect:
                return StageSelectScene::createScene();
        }
        return nullptr;
    }
};

// The alert shows on the new screen once it has entered, every tap reaches the
// game again, and OK closes the alert; a stage is then paused under its pause
// popup, whose Resume goes on with play.
TEST_P(AlertInSceneChangeTest, LeavesTheGameAnswering) {
    const SceneChange& c = GetParam();
    const std::string message = Util::getText(Util::kTextNoMovie);
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    ASSERT_NO_FATAL_FAILURE(startPlay());
    ge::Scene* next = makeScene(c.into);
    ASSERT_NE(next, nullptr);
    director->replaceScene(ge::TransitionFade::create(1.0f, next));
    if (c.when == When::Midway) {
        frames(30);
        ASSERT_TRUE(inSceneChange(director));
    }
    showPlayerAlert("", message);

    ASSERT_TRUE(framesUntil(90, [&] { return director->getRunningScene() == next; }))
        << "the scene change never ended; paused: " << director->isPaused();
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    ModalLayer* alert = alertSaying(next, message);
    ASSERT_NE(alert, nullptr);
    GameScene* stageAfter = ButtonFinder::childOf<GameScene>(next);
    EXPECT_EQ(director->isPaused(), stageAfter != nullptr) << "play runs under the alert";
    ASSERT_NO_FATAL_FAILURE(touch(ButtonFinder::byCaption(alert, "OK")));
    frames(2);
    EXPECT_EQ(alertSaying(next, message), nullptr) << "OK left the alert";
    if (!stageAfter) {
        EXPECT_FALSE(director->isPaused());
        return;
    }
    ge::Node* pausePopup = stageAfter->getChildByTag(GameScene::kTagPauseModal);
    ASSERT_NE(pausePopup, nullptr);
    ASSERT_NO_FATAL_FAILURE(touch(ButtonFinder::byCaption(pausePopup, Util::getText(2))));
    frames(2);
    EXPECT_FALSE(director->isPaused());
    game = stageAfter;
    stage = stageAfter->getStageLayer();
    EXPECT_TRUE(framesUntil(5 * 60, [this] { return isPlaying(); })) << "the stage never went on";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, AlertInSceneChangeTest,
    testing::Values(SceneChange{"to a stage, asked for", Into::Stage, When::Pending},
                    SceneChange{"to a stage, midway", Into::Stage, When::Midway},
                    SceneChange{"to the title, asked for", Into::Title, When::Pending},
                    SceneChange{"to the title, midway", Into::Title, When::Midway},
                    SceneChange{"to the stage select, asked for", Into::StageSelect, When::Pending},
                    SceneChange{"to the stage select, midway", Into::StageSelect, When::Midway}),
    [](const testing::TestParamInfo<SceneChange>& info) { return std::to_string(info.index); });

// The stop button pressed in the frame whose earlier tap asked for a scene change
// pauses nothing the change would strand: the change goes through and the screen
// it brings answers.
TEST_F(AlertInSceneChangeTest, AStopPressedAsTheStageIsLeftStrandsNothing) {
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    ASSERT_NO_FATAL_FAILURE(startPlay());
    ge::Scene* next = TitleScene::createScene();
    ASSERT_NE(next, nullptr);
    director->replaceScene(ge::TransitionFade::create(1.0f, next));
    ASSERT_NO_FATAL_FAILURE(touch(ButtonFinder::byFrame(game->getChildByTag(GameScene::kTagHud), "button_stop.png")));
    EXPECT_TRUE(framesUntil(90, [&] { return director->getRunningScene() == next; }))
        << "the scene change never ended; paused: " << director->isPaused();
    EXPECT_FALSE(director->isPaused());
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
}

}  // namespace
}  // namespace game::test
