#include "StageFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game::test {
namespace {

// Play keeps its pace whatever the display's refresh rate: the frames of a faster
// display take fewer physics steps each, those of a slower one more.
class StagePaceTest : public StageFixture {
  protected:
    // One frame after a refresh of the given rate on the virtual clock.
    void frameAt(int perSecond) {
        ge::host::Clock::advanceBy(1000000 / perSecond);
        director->drawScene();
    }
    // Through the countdown in quarter-second frames (its timers and delays only count time).
    void startPlayingSoon() {
        int frames = 0;
        while (!isPlaying() && frames++ < 40) frameAt(4);
        ASSERT_TRUE(isPlaying()) << "play never started";
    }
    float upperX() const { return stage->getUpperBody()->GetPosition().x * StageLayer::kPointsPerMetre; }
    float lowerX() const { return stage->getLowerBody()->GetPosition().x * StageLayer::kPointsPerMetre; }
};

TEST_F(StagePaceTest, TheRunnersCoverTheSameDistanceInTheSameTimeAtAnyFrameRate) {
    // One run, the display's rate changing every 0.6 seconds: the runners
    // run freely at run speed all the while, so each stretch covers the same distance.
    const float seconds = 0.6f;
    const float step = StageLayer::kRunSpeed * StageLayer::kPointsPerMetre / 60;  // points per step at run speed
    startStage(1);
    startPlayingSoon();
    frameAt(60);
    for (int perSecond : {60, 30, 144}) {
        SCOPED_TRACE(perSecond);
        const float upperStart = upperX();
        const float lowerStart = lowerX();
        for (int i = 0; i < static_cast<int>(seconds * perSecond); ++i) frameAt(perSecond);
        // The same within the step that a frame's rounding can add or leave for the next.
        EXPECT_NEAR(upperX() - upperStart, seconds * 60 * step, 1.5f * step);
        EXPECT_NEAR(lowerX() - lowerStart, seconds * 60 * step, 1.5f * step);
    }
}

TEST_F(StagePaceTest, AStalledFrameTakesOnlyAFewSteps) {
    startStage(1);
    startPlayingSoon();
    frames(10);
    const float before = upperX();
    ge::host::Clock::advanceBy(1000000);  // a whole second without a frame
    director->drawScene();
    const float step = StageLayer::kRunSpeed * StageLayer::kPointsPerMetre / 60;
    EXPECT_GT(upperX() - before, 0.5f * step);
    EXPECT_LT(upperX() - before, 5 * step);
}

}  // namespace
}  // namespace game::test
