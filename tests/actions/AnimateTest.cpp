/*
 * Checks Animate against Animation: which frame a sprite shows after each manager update, the
 * frame-displayed event raised by frames with user info, the restore-original-frame flag, reverse
 * and clone, and how an animation's duration comes from its delay units. SetUp turns the event
 * dispatcher on and records every event's name and target, and TearDown removes the listener and
 * puts back the dispatcher's earlier state. Frames carry no texture and differ only in the x of
 * their rectangle, which shown turns back into an index.
 */
#include "actions/Animate.h"
#include "actions/NodeActionTest.h"
#include "app/Director.h"
#include "content/Animation.h"
#include "content/AnimationFrame.h"
#include "content/Sprite.h"
#include "content/SpriteFrame.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerCustom.h"

#include <gtest/gtest.h>

namespace ge::test {
namespace {

// Frames are told apart by the x of their rectangle: frame i sits at x = 10 * (i + 1).
class AnimateTest : public NodeActionTest {
  protected:
    // The dispatcher's enabled state is saved so that TearDown can put it back, because the
    // dispatcher belongs to the Director and outlives this test.
    void SetUp() override {
        NodeActionTest::SetUp();
        dispatcher = Director::getInstance()->getEventDispatcher();
        wasEnabled = dispatcher->isEnabled();
        dispatcher->setEnabled(true);
        listener = dispatcher->addCustomEventListener("GEAnimationFrameDisplayedNotification", [this](EventCustom* e) {
            // Reads the name from the user info of the frame that was shown, together with the
            // node showing it, so tests can check which frame raised the event and for which
            // sprite.
            auto* info = static_cast<AnimationFrame::DisplayedEventInfo*>(e->getUserData());
            events.push_back(info->userInfo->at("name").asString());
            eventTargets.push_back(info->target);
        });
    }
    void TearDown() override {
        dispatcher->removeEventListener(listener);
        dispatcher->setEnabled(wasEnabled);
        NodeActionTest::TearDown();
    }

    static SpriteFrame* frameAt(float x) {
        return SpriteFrame::createWithTexture(nullptr, Rect(x, 0, 8, 8), false, Vec2::ZERO, Size(8, 8));
    }

    // Four frames of one unit each; frame 2 carries user info.
    Animation* fourFrames(float delayPerUnit, unsigned int loops) {
        Vector<AnimationFrame*> frames;
        for (int i = 0; i < 4; ++i) {
            ValueMap info;
            if (i == 2) info["name"] = Value("third");
            // Each frame lasts one delay unit, so one loop lasts 4 * delayPerUnit; with 0.25 that
            // is 1 second per loop, and 2 seconds for two loops.
            frames.pushBack(AnimationFrame::create(frameAt(10.0f * (i + 1)), 1, info));
        }
        return Animation::create(frames, delayPerUnit, loops);
    }

    // The frame the sprite shows, as its index.
    static int shown(Sprite* sprite) {
        // Turns x back into the index: x = 10 gives 0 and x = 90 gives 8.
        return static_cast<int>(sprite->getSpriteFrame()->getRectInPixels().origin.x / 10) - 1;
    }

    EventDispatcher* dispatcher = nullptr;
    bool wasEnabled = false;
    EventListenerCustom* listener = nullptr;
    std::vector<std::string> events;
    std::vector<Node*> eventTargets;
};

// With a duration of 1, the frames start at t = 0, 0.25, 0.5 and 0.75; t = 0.6875 still shows
// frame 2, and frame 2's event fires once.
TEST_F(AnimateTest, FramesChangeAtTheirStartTimes) {
    Sprite* sprite = Sprite::create();
    run(Animate::create(fourFrames(0.25f, 1)), sprite);
    // t after each step: 0, 0.125, 0.25, 0.5, 0.6875, 0.75, 1
    std::vector<int> seen;
    for (float dt : {0.0f, 0.125f, 0.125f, 0.25f, 0.1875f, 0.0625f, 0.25f}) {
        manager->update(dt);
        seen.push_back(shown(sprite));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 2, 2, 3, 3}));
    EXPECT_EQ(events, (std::vector<std::string>{"third"}));
    EXPECT_EQ(eventTargets, (std::vector<Node*>{sprite}));
}

// Worked steps: after 0 and 0.9 the first loop is at 0.9 and shows frame 3. After 0.6 more, the
// time is 1.5, halfway into the second loop, which shows frame 2 and fires its event a second
// time. After 0.5 more, at 2.0, frame 3 is shown with no new event.
TEST_F(AnimateTest, EveryFrameOfEveryLoopIsShownOnceEvenInLongSteps) {
    Sprite* sprite = Sprite::create();
    Animate* animate = Animate::create(fourFrames(0.25f, 2));
    EXPECT_FLOAT_EQ(animate->getDuration(), 2);
    run(animate, sprite);
    manager->update(0);
    // One step over most of the first loop shows frames 1 to 3 in turn (frame 2's event).
    manager->update(0.9f);
    EXPECT_EQ(shown(sprite), 3);
    EXPECT_EQ(events.size(), 1u);
    manager->update(0.6f);  // halfway into the second loop: frames 0 to 2 again
    EXPECT_EQ(shown(sprite), 2);
    EXPECT_EQ(events.size(), 2u);
    manager->update(0.5f);
    EXPECT_EQ(shown(sprite), 3);
    EXPECT_EQ(events.size(), 2u);
}

// The animation lasts 4 * 0.1 = 0.4, so update(1) finishes it and the sprite's earlier frame at x
// = 90 (index 8) comes back. In the second run, 0.15 / 0.4 = 0.375 is past frame 1's start at
// 0.25.
TEST_F(AnimateTest, RestoreFlagPutsTheEarlierFrameBackOnlyWhenFinished) {
    Sprite* sprite = Sprite::createWithSpriteFrame(frameAt(90));
    Animation* animation = fourFrames(0.1f, 1);
    animation->setRestoreOriginalFrame(true);
    run(Animate::create(animation), sprite);
    manager->update(0);
    EXPECT_EQ(shown(sprite), 0);
    manager->update(1);
    EXPECT_EQ(shown(sprite), 8);

    // Removed early: no stop, so the last frame shown stays.
    run(Animate::create(animation), sprite);
    manager->update(0);
    manager->update(0.15f);
    manager->removeAllActionsFromTarget(sprite);
    EXPECT_EQ(shown(sprite), 1);
}

TEST_F(AnimateTest, ReverseShowsCopiesOfTheFramesBackwards) {
    Animation* animation = fourFrames(0.25f, 1);
    // reverse builds new frame objects and new sprite frames in the opposite order, so the
    // reversed animation shares nothing with the original and starts on frame 3.
    Animate* reversed = Animate::create(animation)->reverse();
    ASSERT_NE(reversed, nullptr);
    const Vector<AnimationFrame*>& frames = reversed->getAnimation()->getFrames();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_NE(frames.at(0), animation->getFrames().at(3));
    EXPECT_NE(frames.at(0)->getSpriteFrame(), animation->getFrames().at(3)->getSpriteFrame());
    Sprite* sprite = Sprite::create();
    run(reversed, sprite);
    manager->update(0);
    EXPECT_EQ(shown(sprite), 3);
    // A clone shares the frame objects.
    Animate* copy = Animate::create(animation)->clone();
    EXPECT_EQ(copy->getAnimation()->getFrames().at(0), animation->getFrames().at(0));
    EXPECT_NE(copy->getAnimation(), animation);
}

// Worked durations: 1 + 2 + 0.5 = 3.5 units at 0.1 each gives 0.35. Four sprite frames at 0.1 give
// 0.4, and setting the delay to 0.25 makes the duration 1.0, which shows the duration is worked
// out again from the delay.
TEST(AnimationTest, DurationFollowsDelayUnits) {
    Vector<AnimationFrame*> frames;
    for (float units : {1.0f, 2.0f, 0.5f}) {
        frames.pushBack(AnimationFrame::create(
            SpriteFrame::createWithTexture(nullptr, Rect::ZERO, false, Vec2::ZERO, Size::ZERO), units, ValueMap()));
    }
    Animation* animation = Animation::create(frames, 0.1f, 1);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 3.5f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.35f);
    Vector<SpriteFrame*> spriteFrames;
    for (int i = 0; i < 4; ++i)
        spriteFrames.pushBack(SpriteFrame::createWithTexture(nullptr, Rect::ZERO, false, Vec2::ZERO, Size::ZERO));
    Animation* simple = Animation::createWithSpriteFrames(spriteFrames, 0.1f, 1);
    EXPECT_FLOAT_EQ(simple->getDuration(), 0.4f);
    simple->setDelayPerUnit(0.25f);
    EXPECT_FLOAT_EQ(simple->getDuration(), 1.0f);
    // A plain TEST has no PooledTest teardown, so the pool is cleared here.
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace ge::test
