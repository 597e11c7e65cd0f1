#include "AppController.h"
#include "GameScene.h"
#include "GameText.h"
#include "Player.h"
#include "StageFixture.h"
#include "content/Menu.h"
#include "content/TMXTiledMap.h"
#include "platform/host/HostOptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace game::test {
namespace {

using ge::Node;

class StageLayerTest : public StageFixture {};

// Stage index 5 (file 6) has every kind of tile the maps use: ground, coins, hazards
// of both sides, an enemy, bees, checkpoints, the water line and the goal.
TEST_F(StageLayerTest, BuildsBodiesCheckpointsCoinsWaterLineAndGoalFromTheMap) {
    startStage(5);
    ASSERT_NE(stage->getTiledMap(), nullptr);
    b2World* upper = stage->getUpperWorld();
    b2World* lower = stage->getLowerWorld();
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_FLOAT_EQ(upper->GetGravity().y, -30);
    EXPECT_FLOAT_EQ(lower->GetGravity().y, 30);

    // Ground, hazards, enemies and the goal exist in both worlds; bees only above.
    for (int tag :
         {StageLayer::kTagGround, StageLayer::kTagUpperHazard, StageLayer::kTagLowerHazard, StageLayer::kTagGoal}) {
        EXPECT_GT(countTagged(upper, tag), 0) << "tag " << tag;
        EXPECT_EQ(countTagged(upper, tag), countTagged(lower, tag)) << "tag " << tag;
    }
    EXPECT_GT(countTagged(upper, StageLayer::kTagBee), 0);
    EXPECT_EQ(countTagged(lower, StageLayer::kTagBee), 0);
    EXPECT_EQ(bodyTagged(upper, StageLayer::kTagBee)->GetType(), b2_dynamicBody);
    EXPECT_EQ(bodyTagged(upper, StageLayer::kTagGround)->GetType(), b2_staticBody);

    // A ground box is 1.1 tiles wide and high, from the tile's width.
    b2Body* ground = bodyTagged(upper, StageLayer::kTagGround);
    b2AABB box;
    ground->GetFixtureList()->GetShape()->ComputeAABB(&box, ground->GetTransform(), 0);
    EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 1.1f, 0.05f);
    EXPECT_NEAR(box.upperBound.y - box.lowerBound.y, 1.1f, 0.05f);

    // Coins became sprites without bodies, and every coin tile was counted.
    EXPECT_GT(stage->getCoinsOnMap(), 0);
    EXPECT_EQ(childrenTagged(StageLayer::kTagCoin), stage->getCoinsOnMap());
    EXPECT_EQ(countTagged(upper, StageLayer::kTagCoin), 0);

    // Checkpoint markers are numbered from 10001 in reading order.
    Node* first = stage->getChildByTag(StageLayer::kTagCheckpoint + 1);
    ASSERT_NE(first, nullptr);
    if (Node* second = stage->getChildByTag(StageLayer::kTagCheckpoint + 2)) {
        EXPECT_NE(first, second);
    }
    EXPECT_EQ(stage->getChildByTag(StageLayer::kTagCheckpoint + 0), nullptr);

    // The water line tile set both kill lines, in the middle of the stage.
    EXPECT_GT(stage->getLowerKillLine().y, 0);
    EXPECT_EQ(stage->getLowerKillLine(), stage->getUpperKillLine());
    EXPECT_NE(stage->getChildByTag(StageLayer::kTagWater), nullptr);

    // Runners: dynamic circles, the upper one above the line, the lower one below.
    EXPECT_EQ(stage->getUpperBody()->GetType(), b2_dynamicBody);
    EXPECT_TRUE(stage->getUpperBody()->IsFixedRotation());
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().y, 9.375f);
    EXPECT_FLOAT_EQ(stage->getLowerBody()->GetPosition().y, 4.0625f);
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().x, 70.0f / 32);
    EXPECT_EQ(stage->getUpperBody()->GetWorld(), upper);
    EXPECT_EQ(stage->getLowerBody()->GetWorld(), lower);
}

TEST_F(StageLayerTest, ContinuingStartsTenPointsPastTheCheckpointMarker) {
    startStage(1, 1);
    Node* marker = stage->getChildByTag(StageLayer::kTagCheckpoint + 1);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(stage->getCurrentCheckpoint(), 1);
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().x * 32, marker->getPositionX() + 10);
    EXPECT_FLOAT_EQ(stage->getLowerBody()->GetPosition().x * 32, marker->getPositionX() + 10);
}

TEST_F(StageLayerTest, AMissingCheckpointStartsFromTheBeginning) {
    startStage(1, 99);
    EXPECT_EQ(stage->getCurrentCheckpoint(), 0);
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().x * 32, 70);
}

TEST_F(StageLayerTest, NothingMovesBeforeTheCountdownEnds) {
    startStage(1);
    seconds(2.5f);
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetPosition().x, 70.0f / 32);
    EXPECT_FALSE(isPlaying());
    EXPECT_EQ(stage->getPlayFrames(), 0);
    startPlay();
    // One frame of play per drawn frame from then on.
    const int played = stage->getPlayFrames();
    EXPECT_GE(played, 1);
    frames(10);
    EXPECT_EQ(stage->getPlayFrames(), played + 10);
}

// The snow stage draws a gust (two seconds of wind) at every third second of play
// when the random engine's next number is odd. A seed set before play gives the
// gusts that number sequence makes, so a replay with the seed meets the same wind.
TEST_F(StageLayerTest, TheSnowStagesGustsFollowTheSeed) {
    const int snowStage = 6;
    ASSERT_EQ(Util::getStageFileNo(snowStage), 5);
    startStage(snowStage);
    for (uint32_t seed : {7u, 12345u}) {
        stage->setWindSeed(seed);
        EXPECT_EQ(stage->getWindSeed(), seed);
        std::mt19937 expected(seed);
        std::string gusts, drawn;
        for (int tick = 0; tick < 6; ++tick) {
            drawn += (expected() & 1u) ? 'G' : '-';
            stage->showWeather(3);
            gusts += stage->isWindBlowing() ? 'G' : '-';
            stage->endWind(2);
        }
        EXPECT_EQ(gusts, drawn) << "seed " << seed;
        EXPECT_NE(drawn.find('G'), std::string::npos) << "seed " << seed;
        EXPECT_NE(drawn.find('-'), std::string::npos) << "seed " << seed;
    }
}

// The program's "--wind-seed" (or its tap file's "# wind seed") seeds every stage it
// builds, so that a replay of a recorded play meets the same gusts.
TEST_F(StageLayerTest, ASeedGivenToTheProgramSeedsEveryNewStage) {
    ge::host::HostOptions options;
    std::string error;
    const char* args[] = {"velloria", "--headless", "--wind-seed", "10535"};
    ASSERT_TRUE(options.parse(4, args, error)) << error;
    ASSERT_TRUE(options.hasWindSeed);
    AppController::applyRunOptions(options);
    startStage(6);
    // Back to a random seed for every stage, for the tests that follow.
    StageLayer::useWindSeedForNewStages(std::nullopt);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->getWindSeed(), 10535u);
}

TEST_F(StageLayerTest, BothRunnersRunRightAtRunningSpeedOneFixedStepPerFrame) {
    startStage(1);
    startPlay();
    frames(5);
    b2Body* upper = stage->getUpperBody();
    b2Body* lower = stage->getLowerBody();
    const float upperX = upper->GetPosition().x;
    const float lowerX = lower->GetPosition().x;
    frames(30);
    EXPECT_FLOAT_EQ(upper->GetLinearVelocity().x, 7.5f);
    EXPECT_NEAR(lower->GetLinearVelocity().x, 7.5f, 0.01f);
    // 30 steps of 1/60 s at 7.5 m/s, whatever the frames' real duration.
    EXPECT_NEAR(upper->GetPosition().x - upperX, 3.75f, 0.01f);
    EXPECT_NEAR(lower->GetPosition().x - lowerX, 3.75f, 0.1f);
    // Sprites follow their bodies at 32 points per metre.
    Node* upperSprite = stage->getChildByTag(StageLayer::kTagUpperPlayer);
    EXPECT_FLOAT_EQ(upperSprite->getPositionX(), upper->GetPosition().x * 32);
    EXPECT_FLOAT_EQ(upperSprite->getPositionY(), (upper->GetPosition().y + 0.1f) * 32);
}

TEST_F(StageLayerTest, ATapMakesGroundedRunnersJumpAtFifteenMetresPerSecond) {
    startStage(1);
    startPlay();
    auto* upperRunner = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    auto* lowerRunner = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagLowerPlayer));
    ASSERT_TRUE(framesUntil(120, [&] { return upperRunner->isOnGround() && lowerRunner->isOnGround(); }));
    press();
    EXPECT_TRUE(stage->isTouching());
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetLinearVelocity().y, 15);
    EXPECT_FLOAT_EQ(stage->getLowerBody()->GetLinearVelocity().y, -15);
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetLinearVelocity().x, 7.5f);
    // Held: the jump rises under gravity alone.
    frame();
    EXPECT_NEAR(stage->getUpperBody()->GetLinearVelocity().y, 15 - 30.0f / 60, 0.01f);
}

TEST_F(StageLayerTest, ReleasingTheTouchCutsARisingJump) {
    startStage(1);
    startPlay();
    auto* upperRunner = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    ASSERT_TRUE(framesUntil(120, [&] { return upperRunner->isOnGround(); }));
    tap();
    EXPECT_FALSE(stage->isTouching());
    frames(3);
    EXPECT_LT(stage->getUpperBody()->GetLinearVelocity().y, 15 - 3 * 0.5f - 7);
}

TEST_F(StageLayerTest, ATapInTheAirMakesNobodyJumpButHoldsTheTouch) {
    startStage(1);
    startPlay();
    auto* upperRunner = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagUpperPlayer));
    auto* lowerRunner = static_cast<Player*>(stage->getChildByTag(StageLayer::kTagLowerPlayer));
    ASSERT_TRUE(framesUntil(120, [&] { return upperRunner->isOnGround(); }));
    press();
    frame();
    upperRunner->setOnGround(false);
    lowerRunner->setOnGround(false);
    const float vy = stage->getUpperBody()->GetLinearVelocity().y;
    press();
    EXPECT_TRUE(stage->isTouching());
    EXPECT_FLOAT_EQ(stage->getUpperBody()->GetLinearVelocity().y, vy);
}

// Where a runner is put to end the run.
enum class Ending { UpperBelowWater, LowerAboveWater, UpperOnUpperHazard, LowerOnLowerHazard };

class StageEndingTest : public StageFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(StageEndingTest, LeavingItsHalfOrTouchingAHazardEndsTheRun) {
    // Stage 2 has hazards in both halves.
    startStage(2);
    startPlay();
    b2Body* upper = stage->getUpperBody();
    b2Body* lower = stage->getLowerBody();
    switch (GetParam()) {
        case Ending::UpperBelowWater:
            upper->SetTransform(b2Vec2(upper->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
            break;
        case Ending::LowerAboveWater:
            lower->SetTransform(b2Vec2(lower->GetPosition().x, stage->getUpperKillLine().y / 32 + 2), 0);
            break;
        case Ending::UpperOnUpperHazard:
            upper->SetTransform(bodyTagged(stage->getUpperWorld(), StageLayer::kTagUpperHazard)->GetPosition(), 0);
            break;
        case Ending::LowerOnLowerHazard:
            lower->SetTransform(bodyTagged(stage->getLowerWorld(), StageLayer::kTagLowerHazard)->GetPosition(), 0);
            break;
    }
    frame();
    // The run records which runner was lost and to what.
    ASSERT_EQ(stage->getLosses().size(), 1u);
    const StageLayer::Loss& loss = stage->getLosses().front();
    switch (GetParam()) {
        case Ending::UpperBelowWater:
            EXPECT_TRUE(loss.upper);
            EXPECT_EQ(loss.cause, StageLayer::kLossWater);
            break;
        case Ending::LowerAboveWater:
            EXPECT_FALSE(loss.upper);
            EXPECT_EQ(loss.cause, StageLayer::kLossWater);
            break;
        case Ending::UpperOnUpperHazard:
            EXPECT_TRUE(loss.upper);
            EXPECT_EQ(loss.cause, StageLayer::kTagUpperHazard);
            break;
        case Ending::LowerOnLowerHazard:
            EXPECT_FALSE(loss.upper);
            EXPECT_EQ(loss.cause, StageLayer::kTagLowerHazard);
            break;
    }
    EXPECT_FALSE(stage->isGoalReached());
    // A runner that left its half is caught by the killer of the other half.
    if (GetParam() == Ending::UpperBelowWater) {
        EXPECT_NE(stage->getChildByTag(StageLayer::kTagLowerKiller), nullptr);
        EXPECT_NE(stage->getChildByTag(StageLayer::kTagUpperCopy), nullptr);
        EXPECT_FALSE(stage->getChildByTag(StageLayer::kTagUpperPlayer)->isVisible());
    } else if (GetParam() == Ending::LowerAboveWater) {
        EXPECT_NE(stage->getChildByTag(StageLayer::kTagUpperKiller), nullptr);
        EXPECT_EQ(lower->GetType(), b2_staticBody);
    }
    // The run stops within 0.25 s; the popup follows within 1.5 s.
    frames(20);
    const float x = upper->GetPosition().x;
    frames(3);
    EXPECT_FLOAT_EQ(upper->GetPosition().x, x);
    EXPECT_FALSE(stage->isResultShown());
    ASSERT_TRUE(framesUntil(120, [this] { return stage->isResultShown(); }));
    EXPECT_NE(game->getChildByTag(StageLayer::kTagResultModal), nullptr);
    EXPECT_LT(stage->getScore(StageLayer::kResultGameOver), 100);
}

INSTANTIATE_TEST_SUITE_P(Endings, StageEndingTest,
                         ::testing::Values(Ending::UpperBelowWater, Ending::LowerAboveWater, Ending::UpperOnUpperHazard,
                                           Ending::LowerOnLowerHazard));

TEST_F(StageLayerTest, ALowerHazardDoesNotKillTheUpperRunner) {
    // Stage 2: the first with a hazard in the lower half; untouched, its runners
    // meet the first pit only after this test's frames.
    startStage(2);
    startPlay();
    // The lower side's hazard, brought up to the upper runner in its world.
    b2Body* hazard = bodyTagged(stage->getUpperWorld(), StageLayer::kTagLowerHazard);
    ASSERT_NE(hazard, nullptr);
    frames(10);
    hazard->SetTransform(stage->getUpperBody()->GetPosition(), 0);
    frames(120);
    EXPECT_FALSE(stage->isResultShown());
    EXPECT_EQ(stage->getUpperBody()->GetType(), b2_dynamicBody);
}

TEST_F(StageLayerTest, ReachingTheGoalClearsAndTheResultStoresScoreAndNextStage) {
    startStage(3);
    ge::UserDefault::getInstance()->setIntegerForKey("coin", 0);
    Util::setCoin(12);
    Util::setPlayCoin(12);
    startPlay();
    b2Body* goal = bodyTagged(stage->getUpperWorld(), StageLayer::kTagGoal);
    ASSERT_NE(goal, nullptr);
    Util::setPlayCoin(17);
    EXPECT_FALSE(stage->isGoalReached());
    stage->getUpperBody()->SetTransform(goal->GetPosition(), 0);
    frame();
    EXPECT_TRUE(stage->isGoalReached());
    EXPECT_TRUE(stage->getLosses().empty());
    EXPECT_FALSE(stage->isResultShown());
    ASSERT_TRUE(framesUntil(90, [this] { return stage->isResultShown(); }));
    EXPECT_EQ(Util::getHighScore(3), 100);
    EXPECT_TRUE(Util::isStageOpen(4));
    // The play coins became the wallet.
    EXPECT_EQ(Util::getCoin(), 17);
}

TEST_F(StageLayerTest, AGameOverKeepsTheBetterHighScoreAndOpensNoStage) {
    startStage(2);
    Util::setHighScore(2, 90);
    startPlay();
    b2Body* body = stage->getUpperBody();
    body->SetTransform(b2Vec2(body->GetPosition().x, stage->getLowerKillLine().y / 32 - 1), 0);
    ASSERT_TRUE(framesUntil(120, [this] { return stage->isResultShown(); }));
    EXPECT_EQ(Util::getHighScore(2), 90);
    EXPECT_FALSE(Util::isStageOpen(3));
}

TEST_F(StageLayerTest, ScoreIsProgressFoldedBackPastTheGoal) {
    startStage(1);
    Node* goal = stage->getChildByTag(StageLayer::kTagGoal);
    Node* upper = stage->getChildByTag(StageLayer::kTagUpperPlayer);
    ASSERT_NE(goal, nullptr);
    const struct {
        float ratio;
        int score;
    } cases[] = {{0.5f, 50}, {1.0f, 100}, {1.1f, 90}};
    for (const auto& c : cases) {
        upper->setPositionX(goal->getPositionX() * c.ratio);
        EXPECT_EQ(stage->getScore(StageLayer::kResultGameOver), c.score) << c.ratio;
        EXPECT_EQ(stage->getScore(StageLayer::kResultClear), 100);
    }
}

TEST_F(StageLayerTest, ACoinPickedUpUpdatesThePlayCopyAndTheLabel) {
    startStage(1);
    Util::setPlayCoin(5);
    startPlay();
    Node* coin = stage->getChildByTag(StageLayer::kTagCoin);
    ASSERT_NE(coin, nullptr);
    const int coinsBefore = childrenTagged(StageLayer::kTagCoin);
    // Stand the upper runner on the coin, and keep it there for the frame.
    stage->getUpperBody()->SetTransform(b2Vec2(coin->getPositionX() / 32, coin->getPositionY() / 32 - 0.1f), 0);
    stage->getUpperBody()->SetGravityScale(0);
    stage->getUpperBody()->SetLinearVelocity(b2Vec2(0, 0));
    frame();
    EXPECT_EQ(Util::getPlayCoin(), 6);
    EXPECT_EQ(childrenTagged(StageLayer::kTagCoin), coinsBefore - 1);
    Node* hud = game->getChildByTag(GameScene::kTagHud);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(getShownText(hud->getChildByTag(GameScene::kHudTagCoinLabel)), "6");
    // The wallet stays as it was until the result.
    EXPECT_NE(Util::getCoin(), 6);
}

TEST_F(StageLayerTest, PassingACheckpointRaisesTheCurrentCheckpointOnce) {
    startStage(1);
    startPlay();
    Node* marker = stage->getChildByTag(StageLayer::kTagCheckpoint + 1);
    ASSERT_NE(marker, nullptr);
    b2Body* body = stage->getUpperBody();
    body->SetTransform(b2Vec2(marker->getPositionX() / 32, body->GetPosition().y), 0);
    frame();
    EXPECT_EQ(stage->getCurrentCheckpoint(), 1);
}

// While the killer takes a runner lost at the water line, play runs on for a
// moment; what the other runner passes then is not taken, so the game over offers
// no continue from a checkpoint the run never reached with both runners.
TEST_F(StageLayerTest, NothingIsTakenAfterARunnerIsLostAtTheWaterLine) {
    startStage(1);
    Util::setPlayCoin(5);
    startPlay();
    b2Body* upper = stage->getUpperBody();
    b2Body* lower = stage->getLowerBody();
    lower->SetTransform(b2Vec2(lower->GetPosition().x, stage->getUpperKillLine().y / 32 + 2), 0);
    frame();
    ASSERT_EQ(stage->getLosses().size(), 1u);
    ASSERT_EQ(upper->GetType(), b2_dynamicBody) << "the other runner still runs";

    // The other runner through the first checkpoint...
    Node* marker = stage->getChildByTag(StageLayer::kTagCheckpoint + 1);
    ASSERT_NE(marker, nullptr);
    upper->SetTransform(b2Vec2(marker->getPositionX() / 32, upper->GetPosition().y), 0);
    frame();
    EXPECT_EQ(stage->getCurrentCheckpoint(), 0);
    // ... and onto a coin of its half, held there for the frame.
    Node* coin = nullptr;
    for (Node* child : stage->getChildren()) {
        if (!coin && child->getTag() == StageLayer::kTagCoin &&
            child->getPositionY() > stage->getLowerKillLine().y + 32)
            coin = child;
    }
    ASSERT_NE(coin, nullptr);
    const int coinsBefore = childrenTagged(StageLayer::kTagCoin);
    upper->SetTransform(b2Vec2(coin->getPositionX() / 32, coin->getPositionY() / 32 - 0.1f), 0);
    upper->SetGravityScale(0);
    upper->SetLinearVelocity(b2Vec2(0, 0));
    frame();
    EXPECT_EQ(Util::getPlayCoin(), 5);
    EXPECT_EQ(childrenTagged(StageLayer::kTagCoin), coinsBefore);
    EXPECT_EQ(stage->getLosses().size(), 1u);

    ASSERT_TRUE(framesUntil(120, [this] { return stage->isResultShown(); }));
    EXPECT_EQ(stage->getCurrentCheckpoint(), 0);
    Node* modal = game->getChildByTag(StageLayer::kTagResultModal);
    ASSERT_NE(modal, nullptr);
    ge::Menu* main = nullptr;
    for (Node* child : modal->getChildren()) {
        if (!main) main = dynamic_cast<ge::Menu*>(child);
    }
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getChildren().size(), 1u) << "retry only, no continue";
}

}  // namespace
}  // namespace game::test

namespace game::test {
namespace {

TEST_F(StageLayerTest, CharacterOneHundredOneBringsFourFollowersThatDieAloneOnHazards) {
    Util::setUpperNo(101);
    startStage(1);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(bodyTagged(stage->getUpperWorld(), StageLayer::kTagUpperFollower + i), nullptr) << i;
    }
    ge::Node* first = stage->getChildByTag(StageLayer::kTagUpperFollower);
    ge::Node* second = stage->getChildByTag(StageLayer::kTagUpperFollower + 1);
    EXPECT_NEAR(first->getPositionX() - second->getPositionX(), second->getContentSize().width / 2.5f, 0.01f);
    startPlay();
    frames(10);
    // A hazard of the upper side brought onto the last follower, inside a world step.
    b2Body* follower = bodyTagged(stage->getUpperWorld(), StageLayer::kTagUpperFollower + 3);
    b2Body* hazard = bodyTagged(stage->getUpperWorld(), StageLayer::kTagUpperHazard);
    hazard->SetTransform(follower->GetPosition(), 0);
    frames(3);
    EXPECT_EQ(follower->GetType(), b2_staticBody);
    EXPECT_FALSE(stage->getChildByTag(StageLayer::kTagUpperFollower + 3)->isVisible());
    // Play goes on.
    EXPECT_EQ(stage->getUpperBody()->GetType(), b2_dynamicBody);
    EXPECT_FALSE(stage->isResultShown());
}

}  // namespace
}  // namespace game::test
