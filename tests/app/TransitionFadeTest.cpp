/*
 * Drives TransitionFade through whole frames on the device screen, reading the centre pixel each
 * frame and tapping to count touches that reach a fixed-priority listener. colouredScene keeps
 * each scene alive with a retain until the screen closes, so tests can inspect scenes the director
 * has let go. The tests cover the fade through black, its refusal of a null or running scene, and
 * replacing it midway.
 */
#include "app/Director.h"
#include "app/TransitionFade.h"
#include "events/EventDispatcher.h"
#include "events/EventListenerTouchOneByOne.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "platform/ios/GLViewImpl.h"
#include "scenegraph/LayerColor.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge {
namespace {

using Pixel = test::Rgb;

// Whole director frames on the device screen, a virtual eighth of a second apart.
class TransitionFadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(screen.open(test::DeviceFrames::virtualClock()));
        director = screen.director();
        glview = screen.glview();

        auto* listener = EventListenerTouchOneByOne::create();
        // Counts each touch that reaches this listener; returning true claims it.
        listener->onTouchBegan = [this](Touch*, Event*) {
            ++touches;
            return true;
        };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);
    }

    void TearDown() override {
        // Releases the retains taken by colouredScene and by the fade test.
        screen.close([this] {
            for (Scene* scene : kept) scene->release();
        });
    }

    // A scene filled with one colour, alive for the whole test.
    Scene* colouredScene(const Color4B& colour) {
        Scene* scene = Scene::create();
        scene->addChild(LayerColor::create(colour));
        scene->retain();
        kept.push_back(scene);
        return scene;
    }

    void tick() { screen.tick(); }

    // A tap in the middle of the screen (window points).
    void tap() {
        intptr_t id = 1;
        float x = 160;
        float y = 284;
        glview->handleTouchesBegin(1, &id, &x, &y);
        glview->handleTouchesEnd(1, &id, &x, &y);
    }

    // Device pixel (320, 568) is twice the tap's window point (160, 284), so it samples where tap
    // touches.
    Pixel centre() const { return screen.pixel(320, 568); }

    test::DeviceFrames screen;
    GLViewImpl* glview = nullptr;
    Director* director = nullptr;
    std::vector<Scene*> kept;
    int touches = 0;
};

TEST_F(TransitionFadeTest, FadesThroughBlackFrameByFrameWithTouchesBlocked) {
    Scene* red = colouredScene(Color4B(255, 0, 0, 255));
    Scene* blue = colouredScene(Color4B(0, 0, 255, 255));
    director->runWithScene(red);
    tick();
    tap();
    ASSERT_EQ(touches, 1);
    touches = 0;

    TransitionFade* fade = TransitionFade::create(1, blue);
    ASSERT_NE(fade, nullptr);
    // Retained so it can still be compared with the running scene after the director lets it go.
    fade->retain();
    kept.push_back(fade);
    director->replaceScene(fade);

    // The fade's first step only starts its clock; then a quarter of each half per frame.
    struct Frame {
        int r, b;
    };
    // Each half of the 1 s fade spans four eighth-second ticks, so red drops by about 255/4 ≈ 64 a
    // frame, then blue rises the same way. A tolerance of 3 covers rounding.
    const std::vector<Frame> expected = {
        {255, 0}, {255, 0}, {192, 0}, {128, 0}, {64, 0},  // the old scene darkens
        {0, 0},                                           // covered: the scenes swap
        {0, 64},  {0, 128}, {0, 192}, {0, 255},           // the new scene comes through
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        tick();
        ASSERT_EQ(director->getRunningScene(), fade);
        Pixel p = centre();
        EXPECT_NEAR(p.r, expected[i].r, 3);
        EXPECT_EQ(p.g, 0);
        EXPECT_NEAR(p.b, expected[i].b, 3);
        tap();
    }
    // Every tap during the fade was swallowed before reaching the listener.
    EXPECT_EQ(touches, 0);

    // The swap to blue may take a few more ticks after the last fade frame.
    for (int i = 0; i < 4 && director->getRunningScene() != blue; ++i) tick();
    ASSERT_EQ(director->getRunningScene(), blue);
    // Finishing removes the fade layer from the transition.
    EXPECT_EQ(fade->getChildByTag(TransitionFade::kSceneFade), nullptr);
    tick();
    Pixel p = centre();
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.b, 255);
    tap();
    EXPECT_EQ(touches, 1);
    // The old scene is left visible but no longer running.
    EXPECT_TRUE(red->isVisible());
    EXPECT_FALSE(red->isRunning());
    EXPECT_TRUE(blue->isRunning());
}

TEST_F(TransitionFadeTest, RefusesAMissingOrRunningScene) {
    Scene* red = colouredScene(Color4B(255, 0, 0, 255));
    EXPECT_EQ(TransitionFade::create(1, nullptr), nullptr);
    director->runWithScene(red);
    tick();
    // A scene that is already running is refused, even with a different fade colour.
    EXPECT_EQ(TransitionFade::create(1, red, Color3B::WHITE), nullptr);
}

TEST_F(TransitionFadeTest, ReplacedMidwayItLeavesNoFadeBehind) {
    Scene* red = colouredScene(Color4B(255, 0, 0, 255));
    Scene* blue = colouredScene(Color4B(0, 0, 255, 255));
    Scene* green = colouredScene(Color4B(0, 255, 0, 255));
    director->runWithScene(red);
    tick();
    director->replaceScene(TransitionFade::create(1, blue));
    for (int i = 0; i < 3; ++i) tick();
    // Green replaces the transition after three ticks, before its scenes swapped.
    director->replaceScene(green);
    tick();
    ASSERT_EQ(director->getRunningScene(), green);
    EXPECT_TRUE(green->isRunning());
    EXPECT_FALSE(blue->isRunning());
    // Twelve more ticks, past the fade's full length, show the abandoned fade never takes over
    // again.
    for (int i = 0; i < 12; ++i) tick();
    EXPECT_EQ(director->getRunningScene(), green);
    Pixel p = centre();
    EXPECT_EQ(p.g, 255);
    tap();
    // Touches reach the listener again, so the fade left no blocking behind.
    EXPECT_EQ(touches, 1);
}

}  // namespace
}  // namespace ge
