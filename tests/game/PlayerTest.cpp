/*
 * Tests for Player, the character sprite that Player::create builds from the fixture's frame
 * cache, chosen by character number, upper or lower side and small or big size. Most tests add a
 * player to the fixture's scene and read the frames it shows through the fixture's shown and
 * playQuarters helpers. Other tests check its invisible ground sensor's size and reference counts,
 * and draw both sides to compare their pixels. The run animation must be started with
 * startRunAnimation before any loop shows.
 */
#include "Player.h"
#include "game/CharacterFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ge::SpriteFrameCache;
using PlayerTest = ge::test::CharacterFixture;
using ge::test::frameName;
using ge::test::Rgb;

// A small character's four frames split as follows: frame 1 while standing, frames 2 and 3
// alternating while running, and frame 4 held as the jump pose. Five steps of running therefore
// read 2, 3, 2, 3, 2.
TEST_F(PlayerTest, EveryCharacterStandsRunsAndJumpsWithTheFramesOfItsSide) {
    for (int chara : ge::test::kCharacters) {
        for (bool upper : {true, false}) {
            // The trace names the character and side, so a failure in the nested loops can be
            // traced to its case.
            SCOPED_TRACE(testing::Message() << "character " << chara << (upper ? " upper" : " lower"));
            const std::vector<std::string> names = {
                frameName("chara", chara, upper, 1), frameName("chara", chara, upper, 2),
                frameName("chara", chara, upper, 3), frameName("chara", chara, upper, 4)};
            // With false as the third argument the "chara" frames are used; true switches to the
            // "bigchara" set, as the next test shows.
            Player* player = Player::create(chara, upper, false);
            ASSERT_NE(player, nullptr);
            scene->addChild(player);
            EXPECT_EQ(shown(player, names), names[0]);
            // A freshly made player starts off the ground, even while it is on the scene.
            EXPECT_FALSE(player->isOnGround());

            player->startRunAnimation();
            EXPECT_EQ(playQuarters(player, names, 5),
                      (std::vector<std::string>{names[1], names[2], names[1], names[2], names[1]}));

            // The jump pose stops the loop and holds.
            player->showJumpPose();
            EXPECT_EQ(playQuarters(player, names, 3), (std::vector<std::string>{names[3], names[3], names[3]}));

            // Running again restarts the loop.
            player->startRunAnimation();
            EXPECT_EQ(playQuarters(player, names, 3), (std::vector<std::string>{names[1], names[2], names[1]}));
            // Removed so that each case's player is alone on the scene when the next is made.
            player->removeFromParent();
        }
    }
}

// Big characters have only two frames. Their run loop starts back on frame 1, so four steps read
// 1, 2, 1, 2, where a small character skips its standing frame.
TEST_F(PlayerTest, BigCharactersShowTheirDisplayFramesAndLoopFramesOneAndTwo) {
    for (int chara : ge::test::kCharacters) {
        for (bool upper : {true, false}) {
            SCOPED_TRACE(testing::Message() << "character " << chara << (upper ? " upper" : " lower"));
            const std::vector<std::string> names = {frameName("bigchara", chara, upper, 1),
                                                    frameName("bigchara", chara, upper, 2)};
            Player* player = Player::create(chara, upper, true);
            ASSERT_NE(player, nullptr);
            scene->addChild(player);
            EXPECT_EQ(shown(player, names), names[0]);
            player->startRunAnimation();
            EXPECT_EQ(playQuarters(player, names, 4),
                      (std::vector<std::string>{names[0], names[1], names[0], names[1]}));
            player->removeFromParent();
        }
    }
}

// Without startRunAnimation, frame 1 stays on every step. Frames 2 and 3 are listed so a stray
// loop frame would be named rather than missed.
TEST_F(PlayerTest, StandingStillUntilTheRunStarts) {
    Player* player = Player::create(3, true, false);
    ASSERT_NE(player, nullptr);
    scene->addChild(player);
    const std::vector<std::string> names = {"chara03_01_1.png", "chara03_01_2.png", "chara03_01_3.png"};
    EXPECT_EQ(playQuarters(player, names, 3), (std::vector<std::string>(3, "chara03_01_1.png")));
}

// Characters whose frames the fixture's cache lacks give null. After the cache itself is
// destroyed, even character 3, created fine elsewhere, gives null.
TEST_F(PlayerTest, MissingFramesGiveNoPlayer) {
    EXPECT_EQ(Player::create(11, true, false), nullptr);
    EXPECT_EQ(Player::create(0, false, true), nullptr);
    SpriteFrameCache::destroyInstance();
    EXPECT_EQ(Player::create(3, true, false), nullptr);
}

// Worked numbers for a small player: width 40 gives a 35 by 5 sensor at (20, -9). For a big one,
// width 64 gives 59 by 5 at (32, -9).
TEST_F(PlayerTest, GroundSensorIsAnInvisibleRedStripUnderTheFeet) {
    for (bool big : {false, true}) {
        Player* player = Player::create(3, true, big);
        ASSERT_NE(player, nullptr);
        const float width = player->getContentSize().width;
        EXPECT_EQ(width, big ? 64 : 40);
        ge::Sprite* sensor = player->getGroundSensor();
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(sensor->getParent(), player);
        EXPECT_EQ(sensor->getContentSize(), ge::Size(width - 5, 5));
        EXPECT_EQ(sensor->getPosition(), ge::Vec2(width / 2, -9));
        EXPECT_EQ(sensor->getColor(), ge::Color3B(255, 0, 0));
        EXPECT_FALSE(sensor->isVisible());
    }
}

TEST_F(PlayerTest, GroundSensorLivesAndDiesWithItsPlayer) {
    ge::Sprite* sensor = nullptr;
    ge::Sprite* other = ge::Sprite::create();
    // Retained so that other outlives the inner pool and its counts can still be compared after
    // the player lets it go.
    other->retain();
    {
        // Objects autoreleased within these braces are released when this pool leaves scope; with
        // nothing else holding the player, that destroys it.
        ge::AutoreleasePool inner("player lifetime");
        Player* player = Player::create(1, false, false);
        ASSERT_NE(player, nullptr);
        sensor = player->getGroundSensor();
        // The test's own hold keeps the sensor alive past its player, which is why exactly 1
        // remains at the end.
        sensor->retain();
        const unsigned int held = sensor->getReferenceCount();

        // Handing over the same sprite changes nothing.
        player->setGroundSensor(sensor);
        EXPECT_EQ(sensor->getReferenceCount(), held);
        EXPECT_EQ(player->getGroundSensor(), sensor);

        // A new sensor is held, the old one let go; then the first comes back.
        const unsigned int otherHeld = other->getReferenceCount();
        player->setGroundSensor(other);
        EXPECT_EQ(other->getReferenceCount(), otherHeld + 1);
        // Swapping sensors moves exactly one reference: the new sprite gains one and the replaced
        // sensor loses one.
        EXPECT_EQ(sensor->getReferenceCount(), held - 1);
        player->setGroundSensor(sensor);
        EXPECT_EQ(other->getReferenceCount(), otherHeld);
        EXPECT_EQ(sensor->getReferenceCount(), held);
    }
    // The player is gone and let go of its sensor.
    EXPECT_EQ(sensor->getReferenceCount(), 1u);
    // These two releases balance the test's own retains.
    sensor->release();
    other->release();
}

TEST_F(PlayerTest, LowerSideIsTheUpperSideUpsideDown) {
    for (int chara : {1, 5, 101}) {
        for (bool big : {false, true}) {
            SCOPED_TRACE(testing::Message() << "character " << chara << (big ? " big" : ""));
            // Clears the previous case's pair so that only this pair is drawn and read.
            scene->removeAllChildren();
            Player* upper = Player::create(chara, true, big);
            Player* lower = Player::create(chara, false, big);
            ASSERT_NE(upper, nullptr);
            ASSERT_NE(lower, nullptr);
            for (Player* p : {upper, lower}) p->setAnchorPoint(ge::Vec2(0, 0));
            upper->setPosition(10, 100);
            lower->setPosition(160, 100);
            scene->addChild(upper);
            scene->addChild(lower);
            drawFrame();

            // Device pixels, content scale 2.
            const int size = static_cast<int>(upper->getContentSize().width * 2);
            int differing = 0, coloured = 0;
            for (int row = 0; row < size; ++row) {
                for (int column = 0; column < size; ++column) {
                    // Positions in points times the content scale of 2: the upper player at x 10
                    // starts at pixel 20, the lower at x 160 at pixel 320, both at pixel row 200.
                    // The lower's row is read mirrored, so with a small player (size 80) upper row
                    // 0 meets lower row 79.
                    const Rgb a = pixel(20 + column, 200 + row);
                    const Rgb b = pixel(320 + column, 200 + size - 1 - row);
                    if (a.r + a.g + a.b > 0) ++coloured;
                    // A tolerance of 2 per channel absorbs rounding in drawing.
                    if (!ge::test::near(a, b, 2)) ++differing;
                }
            }
            // Two blank images would also match, so at least an eighth of the upper's pixels must
            // be coloured: 800 of 6400 for a small player.
            EXPECT_GT(coloured, size * size / 8);
            EXPECT_EQ(differing, 0);
        }
    }
}

}  // namespace
