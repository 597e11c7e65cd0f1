/*
 * Checks the running game scene built over a stage. It covers the look each stage file gives the
 * scene, the HUD meter and coin label, the READY/GO countdown and how pausing hides it, and the
 * drawing order of the pause popup over the goal's fireworks. It also covers the login bonus table
 * with its payment popup, and the result popup's retry and continue choices. Tests start a stage
 * through StageFixture, step it by frames or seconds, and find nodes by the tags GameScene and
 * StageLayer define. LoginBonusTest prepares the user database before the stage starts, and
 * ResultPopupTest forces a game over by dropping the runner below the lower kill line.
 */
#include "BuyCoinLayer.h"
#include "GameText.h"
#include "ModalLayer.h"
#include "StageFixture.h"
#include "content/SpriteFrameCache.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItem.h"
#include "content/ParticleSystem.h"
#include "content/Sprite.h"
#include "game/ButtonFinder.h"
#include "platform/FileUtils.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace game::test {
namespace {

using ge::Node;

class GameSceneTest : public StageFixture {
  protected:
    // Returns null when the HUD is missing, so tests can assert on it instead of crashing.
    Node* coinLabel() const {
        Node* hud = game->getChildByTag(GameScene::kTagHud);
        return hud ? hud->getChildByTag(GameScene::kHudTagCoinLabel) : nullptr;
    }
};

// Stage index -> background colour, text colour, and whether the night stage's moon is there.
struct LookCase {
    int stageIndex;
    // Expected colour of both the scene layer and its stage layer.
    ge::Color3B background;
    ge::Color3B text;
    bool moon;
};

TEST_F(GameSceneTest, BackgroundTextColourAndNightStageFollowTheStageFile) {
    const LookCase cases[] = {
        {4, ge::Color3B(179, 230, 245), ge::Color3B::BLACK, false},  // file 8
        {7, ge::Color3B(20, 33, 69), ge::Color3B::WHITE, true},      // file 7
        {6, ge::Color3B(59, 38, 94), ge::Color3B::WHITE, false},     // file 5
        {1, ge::Color3B(176, 232, 255), ge::Color3B::BLACK, false},  // file 1
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.stageIndex);
        // GameScene reads this key when it is created, so each case sets it first.
        ge::UserDefault::getInstance()->setIntegerForKey("stage", c.stageIndex);
        GameScene* layer = GameScene::create();
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->getColor(), c.background);
        Node* hud = layer->getChildByTag(GameScene::kTagHud);
        ASSERT_NE(hud, nullptr);
        Node* label = hud->getChildByTag(GameScene::kHudTagCoinLabel);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getColor(), c.text);
        // The moon and the shadows layer come together: both are expected exactly when the case
        // says moon.
        EXPECT_EQ(layer->getChildByTag(GameScene::kTagMoon) != nullptr, c.moon);
        EXPECT_EQ(layer->getChildByTag(GameScene::kTagShadows) != nullptr, c.moon);
        ASSERT_NE(layer->getStageLayer(), nullptr);
        EXPECT_EQ(layer->getStageLayer()->getParent(), layer);
        // The stage's background matches the scene's.
        EXPECT_EQ(layer->getStageLayer()->getColor(), c.background);
        // Never shown: stop its actions and schedules as leaving a scene does.
        layer->cleanup();
    }
}

TEST_F(GameSceneTest, TheHudMeterHasItsBarAndMarkerForTheStage) {
    startStage(1);
    Node* hud = game->getChildByTag(GameScene::kTagHud);
    ASSERT_NE(hud, nullptr);
    Node* meter = hud->getChildByTag(GameScene::kHudTagMeter);
    ASSERT_NE(meter, nullptr);
    Node* bar = meter->getChildByTag(GameScene::kMeterTagBar);
    Node* marker = meter->getChildByTag(GameScene::kMeterTagMarker);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(marker, nullptr);
    // With the anchor at the left middle, scaling on x grows the marker rightwards from the bar's
    // start, which the scale checks below rely on.
    EXPECT_EQ(marker->getAnchorPoint(), ge::Vec2(0, 0.5f));
    // The marker grows along the bar as the runner advances.
    startPlay();
    seconds(1);
    // Taken after one second of play; by then the marker must already be above zero, and it must
    // keep growing during the next second.
    const float early = marker->getScaleX();
    seconds(1);
    EXPECT_GT(marker->getScaleX(), early);
    EXPECT_GT(early, 0);
}

TEST_F(GameSceneTest, TheCoinLabelStartsAtTheWalletAndFollowsThePlayCopy) {
    Util::setCoin(42);
    startStage(1);
    ASSERT_NE(coinLabel(), nullptr);
    // The label shows the play copy, which a new stage starts equal to the wallet.
    EXPECT_EQ(getShownText(coinLabel()), "42");
    EXPECT_EQ(Util::getPlayCoin(), 42);
    // Only the play copy changes. The label catches up within 0.6 seconds, while the saved wallet
    // stays at 42.
    Util::setPlayCoin(45);
    seconds(0.6f);
    EXPECT_EQ(getShownText(coinLabel()), "45");
    EXPECT_EQ(Util::getCoin(), 42);
}

TEST_F(GameSceneTest, CountdownShowsReadyThenGoThenPlays) {
    startStage(1);
    auto countdownText = [this]() -> std::string {
        return getShownText(game->getChildByTag(StageLayer::kSceneTagCountdown));
    };
    // The first frame shows no word yet.
    EXPECT_EQ(countdownText(), "");
    // Each step of the countdown is given at most 90 frames to appear.
    ASSERT_TRUE(framesUntil(90, [&] { return countdownText() == "READY"; }));
    ASSERT_TRUE(framesUntil(90, [&] { return countdownText() == "GO!!!"; }));
    EXPECT_FALSE(isPlaying());
    ASSERT_TRUE(framesUntil(90, [&] { return countdownText().empty(); }));
    // Play begins a couple of frames after the word clears.
    frames(2);
    EXPECT_TRUE(isPlaying());
}

TEST_F(GameSceneTest, PausingDuringTheCountdownHidesItsWordUntilPlayResumes) {
    startStage(1);
    Node* countdown = nullptr;
    // Waits for GO!!! so that the pause lands in the countdown's last phase.
    ASSERT_TRUE(framesUntil(150, [&] {
        countdown = game->getChildByTag(StageLayer::kSceneTagCountdown);
        return countdown && getShownText(countdown) == "GO!!!";
    }));
    ge::MenuItem* stop = nullptr;
    for (Node* child : game->getChildByTag(GameScene::kTagHud)->getChildren()) {
        // The loop keeps the first item of the last Menu among the HUD's children, which is taken
        // as the stop button.
        if (auto* menu = dynamic_cast<ge::Menu*>(child)) stop = dynamic_cast<ge::MenuItem*>(menu->getChildren().at(0));
    }
    ASSERT_NE(stop, nullptr);
    stop->activate();
    frames(10);
    // The popup's buttons stand over the middle with a gap between them: no word shows there.
    ASSERT_NE(game->getChildByTag(GameScene::kTagPauseModal), nullptr);
    // The same countdown node is still there, only hidden, so the countdown goes on from where it
    // stopped.
    EXPECT_EQ(game->getChildByTag(StageLayer::kSceneTagCountdown), countdown);
    EXPECT_FALSE(countdown->isVisible());
    EXPECT_FALSE(isPlaying());

    ge::Menu* popup = nullptr;
    for (Node* child : game->getChildByTag(GameScene::kTagPauseModal)->getChildren()) {
        if (!popup) popup = dynamic_cast<ge::Menu*>(child);
    }
    ASSERT_NE(popup, nullptr);
    // The popup's first item resumes: the modal goes at once and the word shows again.
    dynamic_cast<ge::MenuItem*>(popup->getChildren().at(0))->activate();
    EXPECT_EQ(game->getChildByTag(GameScene::kTagPauseModal), nullptr);
    EXPECT_TRUE(countdown->isVisible());
    ASSERT_TRUE(framesUntil(90, [this] { return isPlaying(); }));
}

// Paused between the goal and the result: the goal's fireworks stand still around
// the pause popup, and its two buttons are drawn over them.
TEST_F(GameSceneTest, ThePausePopupsButtonsAreDrawnOverTheGoalsFireworks) {
    startStage(3);
    startPlay();
    b2Body* goal = bodyTagged(stage->getUpperWorld(), StageLayer::kTagGoal);
    ASSERT_NE(goal, nullptr);
    // Placing the runner at the goal's position and stepping one frame reaches the goal without
    // playing the stage through.
    stage->getUpperBody()->SetTransform(goal->GetPosition(), 0);
    frame();
    ASSERT_TRUE(stage->isGoalReached());
    // The first burst spreads over the middle of the screen, where the popup comes.
    frames(20);
    // The result has not shown yet, so the pause lands between the goal and the result.
    ASSERT_FALSE(stage->isResultShown());
    ge::MenuItem* stop = nullptr;
    for (Node* child : game->getChildByTag(GameScene::kTagHud)->getChildren()) {
        if (auto* menu = dynamic_cast<ge::Menu*>(child)) stop = dynamic_cast<ge::MenuItem*>(menu->getChildren().at(0));
    }
    ASSERT_NE(stop, nullptr);
    stop->activate();
    frame();
    Node* modal = game->getChildByTag(GameScene::kTagPauseModal);
    ASSERT_NE(modal, nullptr);
    ge::Menu* popup = nullptr;
    for (Node* child : modal->getChildren()) {
        if (!popup) popup = dynamic_cast<ge::Menu*>(child);
    }
    ASSERT_NE(popup, nullptr);
    // Exactly two buttons, so the pixel comparison covers both of them.
    ASSERT_EQ(popup->getChildren().size(), 2u);

    // The device pixels of both buttons, a few points inside their edges.
    auto buttonPixels = [&] {
        std::vector<int> values;
        for (Node* item : popup->getChildren()) {
            // Four points in from each corner, so pixels at the button edges, which blend with
            // whatever lies around them, stay out of the sample.
            const ge::Vec2 low = item->convertToWorldSpace(ge::Vec2(4, 4));
            const ge::Vec2 high = item->convertToWorldSpace(
                ge::Vec2(item->getContentSize().width - 4, item->getContentSize().height - 4));
            // World points are doubled to device rows and columns. For a button whose world box
            // runs from x 100 to 200, columns 208 up to 391 are read.
            for (int row = static_cast<int>(low.y * 2); row < static_cast<int>(high.y * 2); ++row) {
                for (int column = static_cast<int>(low.x * 2); column < static_cast<int>(high.x * 2); ++column) {
                    const ge::test::Rgb c = pixel(column, row);
                    // Each pixel adds three values, red, green and blue, in that order.
                    values.insert(values.end(), {c.r, c.g, c.b});
                }
            }
        }
        return values;
    };
    const std::vector<int> withFireworks = buttonPixels();
    const std::vector<uint8_t> wholeWithFireworks = presentedFrame();
    ASSERT_FALSE(withFireworks.empty());

    // The same paused frame without the fireworks.
    int fireworks = 0;
    // Only particle systems that are direct children of the scene layer are hidden, and the test
    // needs at least one of them.
    for (Node* child : game->getChildren()) {
        if (dynamic_cast<ge::ParticleSystem*>(child)) {
            child->setVisible(false);
            ++fireworks;
        }
    }
    ASSERT_GT(fireworks, 0);
    frame();
    // The whole frame must change; otherwise hiding the fireworks would prove nothing about the
    // buttons.
    EXPECT_NE(presentedFrame(), wholeWithFireworks) << "the fireworks show around the popup";
    const std::vector<int> without = buttonPixels();
    ASSERT_EQ(without.size(), withFireworks.size());
    size_t covered = 0;
    // Steps by three to compare one pixel at a time. A pixel counts as covered if any of its
    // channels differs.
    for (size_t i = 0; i < without.size(); i += 3) {
        if (!std::equal(without.begin() + i, without.begin() + i + 3, withFireworks.begin() + i)) ++covered;
    }
    EXPECT_EQ(covered, 0u) << "pixels of the pause popup's buttons drawn over by fireworks";
}

TEST_F(GameSceneTest, LoginBonusesByConsecutiveDays) {
    // Pairs of consecutive days and coins paid. Five and nine days both pay 200, so in this table
    // the bonus stops rising at day 5.
    const int expected[][2] = {{0, 0}, {1, 10}, {2, 50}, {3, 100}, {4, 150}, {5, 200}, {9, 200}};
    for (const auto& c : expected) {
        EXPECT_EQ(StageLayer::getLoginBonus(c[0]), c[1]) << c[0];
    }
}

// Today's bonus for the second day in a row (50 coins) waits; with refused the
// save data refuses to record it.
class LoginBonusTest : public GameSceneTest {
  protected:
    void waitingBonus(bool refused) {
        // Starts with 1000 coins so that a paid bonus shows as 1050.
        Util::setCoin(1000);
        char date[32];
        // Today's local date, in the format the login history stores, so the inserted row is
        // today's.
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::snprintf(date, sizeof date, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        std::string sql =
            "INSERT INTO user_login_history (last_date,count,isBonus) VALUES('" + std::string(date) + "',2,0);";
        if (refused) {
            // The trigger aborts every UPDATE of the history table. Recording the bonus as taken
            // therefore fails, while the insert before it, run first in the same batch, still goes
            // in.
            sql += "CREATE TRIGGER refuse BEFORE UPDATE ON user_login_history BEGIN SELECT RAISE(ABORT, 'full'); END;";
        }
        sqlite3* db = nullptr;
        // The database is opened straight from the writable path, as another program would, before
        // the stage reads it.
        ASSERT_EQ(sqlite3_open((ge::FileUtils::getInstance()->getWritablePath() + "app.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Runs the countdown until play starts, closing each bonus popup; the number of popups.
    int popupsUntilPlay() {
        int popups = 0;
        // At most three rounds, so a popup that came back after every OK would yield a count above
        // one instead of an endless loop.
        for (int round = 0; round < 3 && !isPlaying(); ++round) {
            if (!framesUntil(150, [&] {
                    return isPlaying() ||
                           getShownText(game->getChildByTag(StageLayer::kSceneTagCountdown)) == "READY" ||
                           game->getChildByTag(StageLayer::kSceneTagBonusModal);
                })) {
                // If play, READY or a popup does not come within 150 frames, counting stops.
                break;
            }
            Node* modal = game->getChildByTag(StageLayer::kSceneTagBonusModal);
            // READY or play without a popup means no further popup is coming.
            if (!modal) break;
            ++popups;
            ge::Menu* menu = nullptr;
            // The popup's menu sits under its child tagged 30, and that menu's first item closes
            // the popup.
            for (Node* child : modal->getChildByTag(30)->getChildren()) {
                if (!menu) menu = dynamic_cast<ge::Menu*>(child);
            }
            if (!menu) break;
            dynamic_cast<ge::MenuItem*>(menu->getChildren().at(0))->activate();
            frames(2);
        }
        // However the rounds ended, the countdown gets up to 150 more frames to reach play.
        framesUntil(150, [&] { return isPlaying(); });
        return popups;
    }
};

TEST_F(LoginBonusTest, AWaitingBonusIsPaidWithOnePopup) {
    waitingBonus(false);
    startStage(1);
    EXPECT_EQ(popupsUntilPlay(), 1);
    EXPECT_TRUE(isPlaying());
    // This is 1000 plus the second-day bonus of 50 from the table above, and afterwards no bonus
    // is left waiting.
    EXPECT_EQ(Util::getCoin(), 1050);
    EXPECT_FALSE(Util::hasLoginBonus());
}

// Unpaid, the bonus is not offered: no popup, no coins, and the countdown goes
// on rather than showing the popup again after every OK. The player is told that
// the save data refused it, over the stage paused for that; once the alert is
// closed and the stage resumed, the countdown ends in play.
TEST_F(LoginBonusTest, ABonusTheSaveDataRefusesIsNotOffered) {
    waitingBonus(true);
    startStage(1);
    // The alert's text, searched for below as a label anywhere in the running scene.
    const std::string told = Util::getText(Util::kTextWriteFailed);
    ge::MenuItemSprite* ok = nullptr;
    // Allows up to three seconds of frames for the alert's OK button to appear.
    ASSERT_TRUE(framesUntil(3 * 60, [&] {
        ok = ButtonFinder::byCaption(director->getRunningScene(), "OK");
        return ok != nullptr;
    }));
    EXPECT_NE(ButtonFinder::find(director->getRunningScene(),
                                 [&told](Node* node) {
                                     auto* label = dynamic_cast<ge::Label*>(node);
                                     return label && label->getString() == told;
                                 }),
              nullptr);
    // The stage is paused under the alert.
    EXPECT_TRUE(director->isPaused());
    ok->activate();
    // Closing the alert leaves the stage's pause popup, whose resume button carries text 2.
    ge::MenuItemSprite* resume =
        ButtonFinder::byCaption(game->getChildByTag(GameScene::kTagPauseModal), Util::getText(2));
    ASSERT_NE(resume, nullptr);
    resume->activate();
    // No bonus popup comes and the wallet is untouched. The bonus still counts as waiting, because
    // recording it was refused.
    EXPECT_EQ(popupsUntilPlay(), 0);
    EXPECT_TRUE(isPlaying());
    EXPECT_EQ(Util::getCoin(), 1000);
    EXPECT_TRUE(Util::hasLoginBonus());
}

// Without the popup's picture the bonus is paid without a popup, and nothing is
// left over the stage that would hold the countdown or swallow the taps.
TEST_F(LoginBonusTest, ABonusWhosePopupCannotBeMadeStillLetsPlayStart) {
    waitingBonus(false);
    ge::SpriteFrameCache::destroyInstance();
    // Reloads every sheet except big_parts.plist, so only art from that sheet is missing; the
    // assertion checks that the popup's picture is part of it.
    for (const std::string& sheet : ge::test::gameSheets()) {
        if (sheet != "big_parts.plist") ge::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }
    ASSERT_EQ(ge::SpriteFrameCache::getInstance()->getSpriteFrameByName("popup.png"), nullptr);
    startStage(1);
    // Allows six seconds of frames for the countdown, bonus handling included, to end in play.
    EXPECT_TRUE(framesUntil(6 * 60, [&] { return isPlaying(); })) << "the countdown never ended";
    EXPECT_EQ(game->getChildByTag(StageLayer::kSceneTagBonusModal), nullptr);
    // The bonus is still paid, even though its popup could not be made.
    EXPECT_EQ(Util::getCoin(), 1050);
}

// A game over after the first checkpoint, with the wallet given; the result's main menu.
class ResultPopupTest : public StageFixture {
  protected:
    ge::Menu* gameOverMenu(int wallet) {
        // The wallet is set first, because continuing is charged from it.
        Util::setCoin(wallet);
        // Starts the stage past the first checkpoint, which is what gives the result its continue
        // button.
        startStage(1, 1);
        startPlay();
        b2Body* body = stage->getUpperBody();
        // Keeps the runner's x and puts it below the lower kill line, which ends the run.
        body->SetTransform(b2Vec2(body->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
        // Returns null when the result does not show within 120 frames or holds no menu, so each
        // test fails on its own assertion.
        if (!framesUntil(120, [this] { return stage->isResultShown(); })) return nullptr;
        Node* modal = game->getChildByTag(StageLayer::kTagResultModal);
        if (!modal) return nullptr;
        for (Node* child : modal->getChildren()) {
            if (auto* menu = dynamic_cast<ge::Menu*>(child)) return menu;
        }
        return nullptr;
    }
    static ge::MenuItem* item(ge::Menu* menu, size_t index) {
        // Returns null for an index past the menu's children.
        return index < menu->getChildren().size() ? dynamic_cast<ge::MenuItem*>(menu->getChildren().at(index))
                                                  : nullptr;
    }
};

TEST_F(ResultPopupTest, AGameOverPastACheckpointOffersRetryAndContinue) {
    ge::Menu* menu = gameOverMenu(50);
    ASSERT_NE(menu, nullptr);
    // Retry and continue; without a checkpoint only one item is offered (see the retry test).
    EXPECT_EQ(menu->getChildren().size(), 2u);
}

TEST_F(ResultPopupTest, ContinuingCostsThirtyCoinsAndRestartsAtTheCheckpoint) {
    ge::Menu* menu = gameOverMenu(30);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item(menu, 1), nullptr);
    ge::Scene* before = director->getRunningScene();
    // Item 1 is continue.
    item(menu, 1)->activate();
    // Thirty coins pay the cost exactly: the wallet is empty afterwards, and the checkpoint to
    // restart from is saved.
    EXPECT_EQ(Util::getCoin(), 0);
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", 0), 1);
    frame();
    // One frame later, a new scene has replaced the result.
    EXPECT_NE(director->getRunningScene(), before);
}

TEST_F(ResultPopupTest, ContinuingWithoutThirtyCoinsChargesNothingAndOpensTheCoinShop) {
    ge::Menu* menu = gameOverMenu(29);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(item(menu, 1), nullptr);
    ge::Scene* before = director->getRunningScene();
    item(menu, 1)->activate();
    // Twenty-nine coins are one short, so nothing is charged.
    EXPECT_EQ(Util::getCoin(), 29);
    frame();
    ge::Scene* shop = director->getRunningScene();
    ASSERT_NE(shop, before);
    bool isShop = false;
    // Any BuyCoinLayer child marks the pushed scene as the shop.
    for (Node* child : shop->getChildren()) isShop = isShop || dynamic_cast<BuyCoinLayer*>(child) != nullptr;
    EXPECT_TRUE(isShop) << "the coin shop is pushed over the result";
    // Popping the shop returns to the same result scene, still without any charge.
    director->popScene();
    frame();
    EXPECT_EQ(director->getRunningScene(), before);
    EXPECT_EQ(Util::getCoin(), 29);
}

TEST_F(ResultPopupTest, RetryWithoutACheckpointRestartsFromTheBeginning) {
    Util::setCoin(10);
    startStage(1);
    startPlay();
    b2Body* body = stage->getUpperBody();
    body->SetTransform(b2Vec2(body->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
    ASSERT_TRUE(framesUntil(120, [this] { return stage->isResultShown(); }));
    ge::Menu* menu = nullptr;
    for (Node* child : game->getChildByTag(StageLayer::kTagResultModal)->getChildren()) {
        if (!menu) menu = dynamic_cast<ge::Menu*>(child);
    }
    ASSERT_NE(menu, nullptr);
    // No checkpoint was reached, so only retry is offered.
    EXPECT_EQ(menu->getChildren().size(), 1u);
    ge::Scene* before = director->getRunningScene();
    item(menu, 0)->activate();
    // Retry clears the saved checkpoint to 0 and costs nothing.
    EXPECT_EQ(ge::UserDefault::getInstance()->getIntegerForKey("checkpoint_no", -1), 0);
    EXPECT_EQ(Util::getCoin(), 10);
    frame();
    EXPECT_NE(director->getRunningScene(), before);
}

}  // namespace
}  // namespace game::test
