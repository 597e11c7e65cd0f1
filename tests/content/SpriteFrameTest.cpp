/*
 * Checks how SpriteFrame turns pixel values into points under a content scale of 2, and how Sprite
 * takes frames, including trimmed and null frames, without drawing anything. The tests build
 * objects through autoreleasing creators, so TearDown restores the scale and drains the current
 * pool.
 */
#include "app/Director.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

class SpriteFrameTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // Reset so a later test does not inherit the scale of 2 set by the first test.
        Director::getInstance()->setContentScaleFactor(1);
        PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(SpriteFrameTest, PointValuesFollowTheContentScaleAndSpritesGiveBackPixels) {
    Director::getInstance()->setContentScaleFactor(2);
    SpriteFrame* frame =
        SpriteFrame::createWithTexture(nullptr, Rect(10, 20, 100, 60), true, Vec2(4, -6), Size(120, 80));
    // Pixel values are halved into points: rect (10, 20, 100, 60) becomes (5, 10, 50, 30), and
    // offset (4, -6) becomes (2, -3).
    EXPECT_EQ(frame->getRect(), Rect(5, 10, 50, 30));
    EXPECT_EQ(frame->getOffset(), Vec2(2, -3));
    EXPECT_EQ(frame->getOriginalSize(), Size(60, 40));

    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    SpriteFrame* shown = sprite->getSpriteFrame();
    // The sprite keeps its own frame object, which matches the passed one in pixels and rotation.
    ASSERT_NE(shown, frame);
    EXPECT_EQ(shown->getRectInPixels(), frame->getRectInPixels());
    EXPECT_EQ(shown->getOffsetInPixels(), frame->getOffsetInPixels());
    EXPECT_EQ(shown->getOriginalSizeInPixels(), frame->getOriginalSizeInPixels());
    EXPECT_TRUE(shown->isRotated());

    SpriteFrame* copy = frame->clone();
    EXPECT_NE(copy, frame);
    EXPECT_EQ(copy->getRectInPixels(), frame->getRectInPixels());
}

TEST_F(SpriteFrameTest, TrimmedFrameSitsAtItsOffsetInsideTheUntrimmedBox) {
    Sprite* sprite = Sprite::create();
    sprite->setSpriteFrame(
        SpriteFrame::createWithTexture(nullptr, Rect(0, 0, 20, 30), false, Vec2(2, -3), Size(40, 40)));
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    // At scale 1, x = 2 + (40 - 20) / 2 = 12 and y = -3 + (40 - 30) / 2 = 2: the offset plus half
    // of the trimmed margin.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(12, 2));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 20, 30));
    // A missing frame is refused and changes nothing.
    sprite->setSpriteFrame(nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(40, 40));
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

}  // namespace
}  // namespace ge
