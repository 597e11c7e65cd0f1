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
};

TEST_F(StagePaceTest, TheRunnersCoverTheSameDistanceInTheSameTimeAtAnyFrameRate) {
    const float playSeconds = 1.0f;
    const float step = StageLayer::kRunSpeed * StageLayer::kPointsPerMetre / 60;  // points per step at run speed
    float distanceAt60 = 0;
    for (int perSecond : {60, 30, 144}) {
        SCOPED_TRACE(perSecond);
        startStage(1);
        startPlayingSoon();
        frameAt(perSecond);
        const float upperStart = upperX();
        const float lowerStart = stage->getLowerBody()->GetPosition().x * StageLayer::kPointsPerMetre;
        for (int i = 0; i < static_cast<int>(playSeconds * perSecond); ++i) frameAt(perSecond);
        const float distance = upperX() - upperStart;
        const float lowerDistance =
            stage->getLowerBody()->GetPosition().x * StageLayer::kPointsPerMetre - lowerStart;
        if (perSecond == 60) {
            distanceAt60 = distance;
            // Running freely all the while, at run speed.
            EXPECT_NEAR(distance, playSeconds * 60 * step, 3 * step);
        }
        // The same within the step that a frame's rounding can add or leave for the next.
        EXPECT_NEAR(distance, distanceAt60, 1.5f * step);
        EXPECT_NEAR(lowerDistance, distance, 1.5f * step);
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
