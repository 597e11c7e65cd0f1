/*
 * Tests the Bee sprite: it starts on bee1.png and alternates with bee2.png on each quarter played
 * once it is in the scene. Setting it falling does not stop that, and create gives null when the
 * frame cache is gone.
 */
#include "Bee.h"
#include "game/CharacterFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using BeeTest = ge::test::CharacterFixture;

TEST_F(BeeTest, FlapsFromTheStartAndKeepsItsFallingFlag) {
    const std::vector<std::string> names = {"bee1.png", "bee2.png"};
    Bee* bee = Bee::create();
    ASSERT_NE(bee, nullptr);
    EXPECT_EQ(shown(bee, names), "bee1.png");
    EXPECT_FALSE(bee->isFalling());
    scene->addChild(bee);
    EXPECT_EQ(playQuarters(bee, names, 5),
              (std::vector<std::string>{"bee1.png", "bee2.png", "bee1.png", "bee2.png", "bee1.png"}));
    bee->setFalling(true);
    EXPECT_TRUE(bee->isFalling());
    // Falling does not stop the wings.
    EXPECT_EQ(playQuarters(bee, names, 2), (std::vector<std::string>{"bee1.png", "bee2.png"}));
}

TEST_F(BeeTest, NoBeeWithoutItsFrame) {
    ge::SpriteFrameCache::destroyInstance();
    EXPECT_EQ(Bee::create(), nullptr);
}

}  // namespace
