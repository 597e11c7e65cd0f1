/*
 * Tests that press the game's popup buttons as a player would and check which screen follows,
 * along with coins, the saved checkpoint and stage, and what the platform bridge printed.
 * PopupButtonsTest, built on StageFixture, supplies press, which touches a button, runs 70 frames
 * and sorts the running screen into a Leads value. Parameter tables drive the result popup's
 * buttons, the ways a run can end, the pause popup's buttons and pausing during the start
 * countdown. Each case starts a stage, opens a popup directly or by playing, and only then
 * presses.
 */
#include "BuyCoinLayer.h"
#include "GameServer.h"
#include "GameText.h"
#include "ModalLayer.h"
#include "StageFixture.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "audio/SimpleAudioEngine.h"
#include "game/ButtonFinder.h"
#include "network/HttpClient.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace game::test {
namespace {

// The screen a button leads to.
enum class Leads { SameScreen, Game, StageSelect, CoinShop, Title };

// Gives failure messages a readable screen name; "?" is returned only for a value outside the
// enum's cases.
const char* name(Leads leads) {
    switch (leads) {
        case Leads::SameScreen:
            return "the same screen";
        case Leads::Game:
            return "a new game scene";
        case Leads::StageSelect:
            return "the stage select";
        case Leads::CoinShop:
            return "the coin shop";
        case Leads::Title:
            return "the title";
    }
    return "?";
}

// A stage whose popups are opened directly; a button is pressed as a player would
// (a touch on its centre) and the frames run until a scene change is through.
class PopupButtonsTest : public StageFixture {
  protected:
    void SetUp() override {
        StageFixture::SetUp();
        // Stops here when the stage fixture's own setup failed fatally, so nothing runs on a
        // half-made stage.
        if (HasFatalFailure()) return;
        // The title's gift check goes to a port nobody listens on: refused at once.
        ge::UserDefault::getInstance()->setStringForKey(GameServer::kBaseUrlKey, "http://127.0.0.1:1");
    }
    void TearDown() override {
        // Shuts down the HTTP client and the music a test may have started before the stage
        // fixture's teardown.
        ge::network::HttpClient::destroyInstance();
        gesound::SimpleAudioEngine::getInstance()->stopBackgroundMusic();
        StageFixture::TearDown();
    }


    // Presses the button and runs the frames of a fade; what is running then.
    Leads press(ge::Node* button, std::string* logged = nullptr) {
        // Kept so that a GameScene found after the press can be told apart: the same object means
        // nothing changed, and a new one means the stage was restarted.
        ge::Scene* before = director->getRunningScene();
        // Standard output is captured only when the caller wants it, and is read back once the
        // frames have run.
        if (logged) testing::internal::CaptureStdout();
        touch(button);
        frames(70);
        if (logged) *logged = testing::internal::GetCapturedStdout();
        // The shop is looked for before the game scene, so a shop shown over the game counts as
        // CoinShop rather than SameScreen.
        if (ButtonFinder::running<BuyCoinLayer>()) return Leads::CoinShop;
        if (ButtonFinder::running<StageSelectScene>()) return Leads::StageSelect;
        if (ButtonFinder::running<TitleScene>()) return Leads::Title;
        if (ButtonFinder::running<GameScene>()) {
            return director->getRunningScene() == before ? Leads::SameScreen : Leads::Game;
        }
        return Leads::SameScreen;
    }

    // Null whenever no result popup is on the game scene.
    ge::Node* resultPopup() const { return game->getChildByTag(StageLayer::kTagResultModal); }
};

// One row per case. The button is named by its sprite frame; checkpoint and wallet are set before
// the stage starts. The After fields are what the coin count and the "checkpoint_no" and "stage"
// settings must read afterwards, and logs is text that must appear in the captured output.
struct ResultButton {
    const char* button;
    StageLayer::kResultType type;
    int checkpoint;
    int wallet;
    Leads leads;
    int walletAfter;
    int checkpointAfter;
    int stageAfter;
    const char* logs;  // what the platform bridge was asked, as its stand-ins report it
};

// Lets gtest print a parameter in readable words when a case fails.
std::ostream& operator<<(std::ostream& out, const ResultButton& c) {
    return out << c.button << (c.type == StageLayer::kResultClear ? " after a clear" : " after a game over")
               << " at checkpoint " << c.checkpoint << " with " << c.wallet << " coins";
}

class ResultButtonTest : public PopupButtonsTest, public testing::WithParamInterface<ResultButton> {};

// Coins are set before the stage starts, and the result popup is opened directly rather than by
// playing.
TEST_P(ResultButtonTest, LeadsWhereItShould) {
    const ResultButton& c = GetParam();
    Util::setCoin(c.wallet);
    startStage(1, c.checkpoint);
    stage->showResultOver(c.type);
    ASSERT_NE(resultPopup(), nullptr);
    ge::MenuItemSprite* button = ButtonFinder::byFrame(resultPopup(), c.button);
    ASSERT_NE(button, nullptr);
    std::string logged;
    const Leads leads = press(button, &logged);
    EXPECT_EQ(leads, c.leads) << "led to " << name(leads) << " instead of " << name(c.leads);
    EXPECT_EQ(Util::getCoin(), c.walletAfter);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), c.checkpointAfter);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("stage", -1), c.stageAfter);
    EXPECT_NE(logged.find(c.logs), std::string::npos) << logged;
    if (leads == Leads::CoinShop) {
        // The shop was pushed over the popup and returns to it.
        ge::MenuItemSprite* back = ButtonFinder::byFrame(ButtonFinder::running<BuyCoinLayer>(), "button_return.png");
        ASSERT_NE(back, nullptr);
        touch(back);
        frames(2);
        EXPECT_EQ(ButtonFinder::running<GameScene>(), game);
        EXPECT_NE(resultPopup(), nullptr);
    }
}

// The continue rows price a continue at 30 coins. 50 leaves 20 and 30 leaves 0, while 29 sends the
// player to the coin shop with all 29 kept. Next after a clear saves stage 2; every other row
// keeps stage 1 and the checkpoint it began with.
INSTANTIATE_TEST_SUITE_P(
    ResultPopup, ResultButtonTest,
    testing::Values(
        ResultButton{"button_retry.png", StageLayer::kResultGameOver, 0, 100, Leads::Game, 100, 0, 1,
                     "show interstitial"},
        ResultButton{"button_continue.png", StageLayer::kResultGameOver, 1, 50, Leads::Game, 20, 1, 1,
                     "stop recording"},
        ResultButton{"button_continue.png", StageLayer::kResultGameOver, 1, 30, Leads::Game, 0, 1, 1,
                     "stop recording"},
        ResultButton{"button_continue.png", StageLayer::kResultGameOver, 1, 29, Leads::CoinShop, 29, 1, 1,
                     "stop recording"},
        ResultButton{"button_gold.png", StageLayer::kResultGameOver, 0, 100, Leads::CoinShop, 100, 0, 1, ""},
        ResultButton{"button_share.png", StageLayer::kResultGameOver, 0, 100, Leads::SameScreen, 100, 0, 1,
                     "Share SNS"},
        ResultButton{"button_play.png", StageLayer::kResultClear, 0, 100, Leads::SameScreen, 100, 0, 1,
                     "score=100%"},
        ResultButton{"button_next.png", StageLayer::kResultClear, 0, 100, Leads::StageSelect, 100, 0, 2, ""},
        ResultButton{"button_return.png", StageLayer::kResultClear, 0, 100, Leads::StageSelect, 100, 0, 1, ""},
        ResultButton{"button_return.png", StageLayer::kResultGameOver, 1, 100, Leads::StageSelect, 100, 1, 1,
                     ""}));

// Past checkpoint 0, retry only opens a question on the same screen. The button captioned with
// text 8 closes the question, and only the one captioned with text 7 starts a new game with the
// checkpoint back at 0.
TEST_F(PopupButtonsTest, RetryPastACheckpointAsksFirstAndOnlyTheConfirmationRestarts) {
    startStage(1, 1);
    stage->showResultOver(StageLayer::kResultGameOver);
    ge::MenuItemSprite* retry = ButtonFinder::byFrame(resultPopup(), "button_retry.png");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(press(retry), Leads::SameScreen);
    ge::MenuItemSprite* no = ButtonFinder::byCaption(game, Util::getText(8));
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(press(no), Leads::SameScreen);
    // Pressing retry again must open a fresh question, so this checks that the first one was
    // removed, not merely hidden.
    EXPECT_EQ(ButtonFinder::byCaption(game, Util::getText(8)), nullptr) << "the question is gone";

    EXPECT_EQ(press(retry), Leads::SameScreen);
    ge::MenuItemSprite* yes = ButtonFinder::byCaption(game, Util::getText(7));
    ASSERT_NE(yes, nullptr);
    std::string logged;
    EXPECT_EQ(press(yes, &logged), Leads::Game);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), 0);
    EXPECT_NE(logged.find("stop recording"), std::string::npos) << logged;
    EXPECT_NE(logged.find("show interstitial"), std::string::npos) << logged;
}

// How a run ends, in the order things happen to its runners.
enum class RunEnd { GoalTwice, GoalThenHazard, GoalThenWater, LostThenGoal, PauseBeforeTheResult };

// Readable names for the run endings in failure messages.
std::ostream& operator<<(std::ostream& out, RunEnd end) {
    switch (end) {
        case RunEnd::GoalTwice:
            return out << "the goal touched twice";
        case RunEnd::GoalThenHazard:
            return out << "the goal, then a hazard";
        case RunEnd::GoalThenWater:
            return out << "the goal, then the water";
        case RunEnd::LostThenGoal:
            return out << "the lower runner lost, then the goal";
        case RunEnd::PauseBeforeTheResult:
            return out << "the goal, then a pause before the result";
    }
    return out;
}

class RunEndTest : public PopupButtonsTest, public testing::WithParamInterface<RunEnd> {
  protected:
    // Puts the upper runner on the body's place in its world.
    void putUpperAt(b2Body* body) {
        // Moves the upper runner onto the body's position, then runs one frame so the stage sees
        // it there.
        ASSERT_NE(body, nullptr);
        stage->getUpperBody()->SetTransform(body->GetPosition(), 0);
        frame();
    }
    void pressButton(const char* frameName) {
        ge::MenuItemSprite* stop = ButtonFinder::byFrame(game, frameName);
        ASSERT_NE(stop, nullptr);
        touch(stop);
    }
    // Counts result popups by tag, so an ending handled twice would show up as 2.
    int resultLayers() const {
        int count = 0;
        for (ge::Node* child : game->getChildren()) {
            if (child->getTag() == StageLayer::kTagResultModal) ++count;
        }
        return count;
    }
};

TEST_P(RunEndTest, EndsOnceAndThePopupsButtonsAnswer) {
    const RunEnd end = GetParam();
    // Stage 2 has hazards in both halves before its goal.
    startStage(2);
    startPlay();
    // The goal is looked up in the upper world, since every case ends with the upper runner there.
    b2World* world = stage->getUpperWorld();
    b2Body* goal = bodyTagged(world, StageLayer::kTagGoal);
    ASSERT_NE(goal, nullptr);
    b2Body* upper = stage->getUpperBody();
    b2Body* lower = stage->getLowerBody();
    switch (end) {
        case RunEnd::GoalTwice:
            putUpperAt(goal);
            // Stepping 4 units back off the goal, then onto it again, makes a second goal touch.
            upper->SetTransform(goal->GetPosition() - b2Vec2(4, 0), 0);
            frame();
            putUpperAt(goal);
            break;
        case RunEnd::GoalThenHazard:
            putUpperAt(goal);
            frames(10);
            putUpperAt(bodyTagged(world, StageLayer::kTagUpperHazard));
            break;
        case RunEnd::GoalThenWater:
            putUpperAt(goal);
            frames(10);
            // The kill line is in points, and dividing by 32 gives body units. A line at y 64 puts
            // the runner at 1, one unit below it.
            upper->SetTransform(b2Vec2(upper->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
            frame();
            break;
        case RunEnd::LostThenGoal:
            // The lower runner leaves its half; its partner runs on for a moment.
            lower->SetTransform(b2Vec2(lower->GetPosition().x, stage->getUpperKillLine().y / 32 + 2), 0);
            frame();
            putUpperAt(goal);
            break;
        case RunEnd::PauseBeforeTheResult:
            putUpperAt(goal);
            pressButton("button_stop.png");
            ASSERT_TRUE(director->isPaused());
            // 90 frames pass while paused, and the result must not appear during them.
            frames(90);
            ASSERT_FALSE(stage->isResultShown()) << "the result waits while the game is paused";
            {
                ge::MenuItemSprite* resume =
                    ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(2));
                ASSERT_NE(resume, nullptr);
                touch(resume);
            }
            break;
    }
    // Every ending but LostThenGoal counts as a clear; only a clear records no loss and opens
    // stage 3.
    const bool clear = end != RunEnd::LostThenGoal;
    EXPECT_EQ(stage->isGoalReached(), clear);
    EXPECT_EQ(stage->getLosses().size(), clear ? 0u : 1u);
    // Past the fireworks and every timed step of a death.
    frames(4 * 60);
    ASSERT_TRUE(stage->isResultShown());
    EXPECT_EQ(resultLayers(), 1);
    EXPECT_EQ(Util::isStageOpen(3), clear);
    // The result's first seconds: the pause button lies under the popup and does nothing.
    pressButton("button_stop.png");
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(game->getChildByTag(GameScene::kTagPauseModal), nullptr);

    // A clear offers next, which leads to the stage select. A loss offers retry, which starts a
    // new game at once, since stage 2 began at no checkpoint.
    ge::MenuItemSprite* button = ButtonFinder::byFrame(resultPopup(), clear ? "button_next.png" : "button_retry.png");
    ASSERT_NE(button, nullptr);
    const Leads leads = press(button);
    const Leads expected = clear ? Leads::StageSelect : Leads::Game;
    EXPECT_EQ(leads, expected) << "led to " << name(leads) << " instead of " << name(expected);
}

INSTANTIATE_TEST_SUITE_P(RunEnds, RunEndTest,
                         testing::Values(RunEnd::GoalTwice, RunEnd::GoalThenHazard, RunEnd::GoalThenWater,
                                         RunEnd::LostThenGoal, RunEnd::PauseBeforeTheResult));

struct PauseButton {
    int caption;  // master-database text of the button
    Leads leads;
};

std::ostream& operator<<(std::ostream& out, const PauseButton& c) {
    return out << "pause button with text " << c.caption;
}

class PauseButtonTest : public PopupButtonsTest, public testing::WithParamInterface<PauseButton> {};

// The saved wallet is 100 and the run's copy is 107. Either pause button leaves 100, so the 7
// coins picked up in the run are not saved, and the director runs again.
TEST_P(PauseButtonTest, LeadsWhereItShouldWithoutTheRunsCoins) {
    const PauseButton& c = GetParam();
    Util::setCoin(100);
    startStage(1);
    // Coins picked up in this run are only in the play copy.
    Util::setPlayCoin(107);
    ge::MenuItemSprite* stop = ButtonFinder::byFrame(game, "button_stop.png");
    ASSERT_NE(stop, nullptr);
    touch(stop);
    EXPECT_TRUE(director->isPaused());
    ge::MenuItemSprite* button =
        ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(c.caption));
    ASSERT_NE(button, nullptr);
    const Leads leads = press(button);
    EXPECT_EQ(leads, c.leads) << "led to " << name(leads) << " instead of " << name(c.leads);
    EXPECT_FALSE(director->isPaused());
    EXPECT_EQ(Util::getCoin(), 100);
}

// Text 2 resumes on the same screen; text 3 goes back to the title.
INSTANTIATE_TEST_SUITE_P(PausePopup, PauseButtonTest,
                         testing::Values(PauseButton{2, Leads::SameScreen}, PauseButton{3, Leads::Title}));

// The countdown's word on screen when the game is paused, and the pause popup's
// button then pressed.
struct CountdownPause {
    const char* word;
    int caption;  // master-database text of the button: 2 resume, 3 back to the title
    Leads leads;
};

std::ostream& operator<<(std::ostream& out, const CountdownPause& c) {
    return out << "paused during " << c.word << ", then the button with text " << c.caption;
}

class CountdownPauseTest : public PopupButtonsTest, public testing::WithParamInterface<CountdownPause> {};

// The countdown is paused while a given word shows. Resuming must start play once, after the rest
// of the countdown; leaving for the title must never start it.
TEST_P(CountdownPauseTest, PlayStartsOnceAfterResumingAndNeverOnTheWayOut) {
    const CountdownPause& c = GetParam();
    startStage(1);
    // Waits at most 240 frames for the word to appear on the countdown node.
    ASSERT_TRUE(framesUntil(
        4 * 60, [&] { return getShownText(game->getChildByTag(StageLayer::kSceneTagCountdown)) == c.word; }));
    // Halfway through the word's second.
    frames(30);
    ASSERT_FALSE(isPlaying());
    ge::MenuItemSprite* stop = ButtonFinder::byFrame(game, "button_stop.png");
    ASSERT_NE(stop, nullptr);
    touch(stop);
    ASSERT_TRUE(director->isPaused());
    frames(90);
    // 90 paused frames must not let the countdown finish and start play.
    EXPECT_FALSE(isPlaying());
    ge::MenuItemSprite* button =
        ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(c.caption));
    ASSERT_NE(button, nullptr);

    // Kept to be looked at after its scene has gone.
    stage->retain();
    // The runner's x is kept so the title case can show that it never moved.
    const float x = stage->getUpperBody()->GetPosition().x;
    touch(button);
    int firstPlayFrame = -1;
    for (int i = 0; i < 150; ++i) {
        frame();
        // Records the first of the 150 frames after which the stage has counted any play frame.
        if (firstPlayFrame < 0 && stage->getPlayFrames() > 0) firstPlayFrame = i;
    }
    if (c.leads == Leads::Title) {
        EXPECT_NE(ButtonFinder::running<TitleScene>(), nullptr);
        EXPECT_EQ(firstPlayFrame, -1) << "play started behind the fade, " << firstPlayFrame << " frames in";
        EXPECT_EQ(stage->getPlayFrames(), 0);
        EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().x, x);
    } else {
        EXPECT_EQ(ButtonFinder::running<GameScene>(), game);
        // The rest of the countdown, then one frame of play per drawn frame.
        EXPECT_GE(firstPlayFrame, 0);
        // Play frames are counted from then on, one per frame. If play first shows after frame 40,
        // the stage has 110 by the end.
        EXPECT_EQ(stage->getPlayFrames(), 150 - firstPlayFrame);
        EXPECT_TRUE(isPlaying());
        EXPECT_EQ(game->getChildByTag(StageLayer::kSceneTagCountdown), nullptr);
    }
    // Balances the retain taken before the press.
    stage->release();
}

INSTANTIATE_TEST_SUITE_P(Countdown, CountdownPauseTest,
                         testing::Values(CountdownPause{"READY", 2, Leads::SameScreen},
                                         CountdownPause{"GO!!!", 2, Leads::SameScreen},
                                         CountdownPause{"READY", 3, Leads::Title},
                                         CountdownPause{"GO!!!", 3, Leads::Title}));

}  // namespace
}  // namespace game::test
