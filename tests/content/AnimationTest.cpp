/*
 * Checks animations built from sprite frames: total delay units and duration, what cloning shares
 * and copies, and the named animation cache. The fixture's pool collects the frames and animations
 * each test creates, and clearing it early shows which objects another owner keeps alive.
 */
#include "content/Animation.h"
#include "content/AnimationCache.h"
#include "content/AnimationFrame.h"
#include "content/SpriteFrame.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

namespace ge {
namespace {

class AnimationTest : public ::testing::Test {
  protected:
    // Makes an 8 × 8 sprite frame at x with no texture and offset (1, 2), so clones can be
    // compared by rect and offset.
    static SpriteFrame* frame(float x) {
        return SpriteFrame::createWithTexture(nullptr, Rect(x, 0, 8, 8), false, Vec2(1, 2), Size(8, 8));
    }
    AutoreleasePool pool{"animation test"};
};

TEST_F(AnimationTest, DurationIsTotalUnitsTimesTheDelayPerUnit) {
    Vector<SpriteFrame*> four;
    for (int i = 0; i < 4; ++i) four.pushBack(frame(8.0f * i));
    // Each sprite frame counts as one delay unit: 4 units × 0.1 s = 0.4 s.
    Animation* walk = Animation::createWithSpriteFrames(four, 0.1f);
    EXPECT_EQ(walk->getFrames().size(), 4u);
    EXPECT_FLOAT_EQ(walk->getTotalDelayUnits(), 4);
    EXPECT_FLOAT_EQ(walk->getDuration(), 0.4f);
    // Character sprites set the delay after creation.
    walk->setDelayPerUnit(0.25f);
    // 0.25 × 4 = 1 s, so the duration follows a delay set after creation.
    EXPECT_FLOAT_EQ(walk->getDuration(), 1.0f);
    EXPECT_EQ(walk->getFrames().at(2)->getSpriteFrame(), four.at(2));
    EXPECT_TRUE(walk->getFrames().at(2)->getUserInfo().empty());

    Vector<AnimationFrame*> weighted;
    for (float units : {1.0f, 2.0f, 0.5f}) weighted.pushBack(AnimationFrame::create(frame(0), units, ValueMap()));
    // Delay units add up: 1 + 2 + 0.5 = 3.5.
    EXPECT_FLOAT_EQ(Animation::create(weighted, 1)->getTotalDelayUnits(), 3.5f);

    Animation* none = Animation::createWithSpriteFrames(Vector<SpriteFrame*>(), 0.1f);
    EXPECT_TRUE(none->getFrames().empty());
    // With no frames there are zero units and zero duration.
    EXPECT_FLOAT_EQ(none->getDuration(), 0);
}

TEST_F(AnimationTest, ClonesShareAnimationFramesButCopySpriteFrames) {
    Vector<AnimationFrame*> frames;
    ValueMap info;
    info["sound"] = Value("step");
    frames.pushBack(AnimationFrame::create(frame(16), 2, info));
    Animation* source = Animation::create(frames, 0.2f, 3);
    source->setRestoreOriginalFrame(true);
    Animation* copy = source->clone();
    EXPECT_NE(copy, source);
    // The animation clone holds the very same AnimationFrame pointers.
    EXPECT_EQ(copy->getFrames().at(0), source->getFrames().at(0));
    EXPECT_EQ(copy->getLoops(), 3u);
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    EXPECT_FLOAT_EQ(copy->getDuration(), source->getDuration());

    AnimationFrame* original = frames.at(0);
    AnimationFrame* frameCopy = original->clone();
    // Cloning an AnimationFrame makes a new sprite frame with the same rect and offset, and copies
    // the delay units and the user info.
    EXPECT_NE(frameCopy->getSpriteFrame(), original->getSpriteFrame());
    EXPECT_EQ(frameCopy->getSpriteFrame()->getRectInPixels(), original->getSpriteFrame()->getRectInPixels());
    EXPECT_EQ(frameCopy->getSpriteFrame()->getOffsetInPixels(), Vec2(1, 2));
    EXPECT_FLOAT_EQ(frameCopy->getDelayUnits(), 2);
    EXPECT_EQ(frameCopy->getUserInfo().at("sound").asString(), "step");
}

TEST_F(AnimationTest, TheCacheKeepsAnimationsByNameUntilItIsDestroyed) {
    AnimationCache* cache = AnimationCache::getInstance();
    EXPECT_EQ(cache->getAnimation("blink"), nullptr);
    Vector<SpriteFrame*> frames;
    frames.pushBack(frame(0));
    Animation* blink = Animation::createWithSpriteFrames(frames, 0.5f);
    cache->addAnimation(blink, "blink");
    // Clearing the pool drops the autorelease reference, and the cache's own reference keeps blink
    // valid.
    pool.clear();
    // Still alive: the cache retains it.
    EXPECT_EQ(cache->getAnimation("blink"), blink);
    EXPECT_EQ(blink->getFrames().size(), 1u);
    AnimationCache::destroyInstance();
    // destroyInstance drops the cache and its animations. getInstance then returns an empty cache,
    // which the second destroy removes.
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("blink"), nullptr);
    AnimationCache::destroyInstance();
}

}  // namespace
}  // namespace ge
