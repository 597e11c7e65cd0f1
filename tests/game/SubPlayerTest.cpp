/*
 * Checks the companion sprite that SubPlayer::create builds for character 101, on the upper and
 * the lower side alike. It starts on frame 1 with no ground sensor and runs by alternating frames
 * 1 and 2 each quarter. The jump pose holds frame 4 until running starts again. Every other
 * character in the fixture's list gets nullptr on both sides.
 */
#include "SubPlayer.h"
#include "game/CharacterFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using SubPlayerTest = ge::test::CharacterFixture;
using ge::test::frameName;

TEST_F(SubPlayerTest, CompanionsOfBothSidesStandRunAndJump) {
    // Both sides must behave the same, so each assertion runs once per side, and the trace labels
    // which side failed.
    for (bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper" : "lower");
        const std::vector<std::string> names = {frameName("sub", 101, upper, 1), frameName("sub", 101, upper, 2),
                                                frameName("sub", 101, upper, 4)};
        SubPlayer* sub = SubPlayer::create(101, upper, false);
        ASSERT_NE(sub, nullptr);
        scene->addChild(sub);
        EXPECT_EQ(shown(sub, names), names[0]);
        EXPECT_FALSE(sub->isOnGround());
        EXPECT_TRUE(sub->getChildren().empty());  // no ground sensor

        sub->startRunAnimation();
        // Running alternates frames 1 and 2, one per quarter, so four quarters show 1, 2, 1, 2.
        EXPECT_EQ(playQuarters(sub, names, 4), (std::vector<std::string>{names[0], names[1], names[0], names[1]}));
        sub->showJumpPose();
        // The jump pose is a single held frame, so it stays on frame 4 for every quarter.
        EXPECT_EQ(playQuarters(sub, names, 2), (std::vector<std::string>{names[2], names[2]}));
        sub->startRunAnimation();
        // Starting the run again after a jump restarts at frame 1 rather than resuming the
        // alternation.
        EXPECT_EQ(playQuarters(sub, names, 2), (std::vector<std::string>{names[0], names[1]}));
        sub->setOnGround(true);
        EXPECT_TRUE(sub->isOnGround());
    }
}

TEST_F(SubPlayerTest, OnlyCharactersWithCompanionsHaveThem) {
    for (int chara : ge::test::kCharacters) {
        SCOPED_TRACE(chara);
        for (bool upper : {true, false}) {
            // Every other character, on either side, must get nullptr.
            EXPECT_EQ(SubPlayer::create(chara, upper, false) != nullptr, chara == 101);
        }
    }
}

}  // namespace
