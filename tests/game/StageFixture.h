#pragma once

#include "GameScene.h"
#include "StageLayer.h"
#include "Util.h"
#include "game/ButtonFinder.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/Scheduler.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "platform/host/Clock.h"
#include "support/FirstLaunch.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace game::test {

// A game scene with its stage, run by the director frame by frame on the virtual
// clock over the game's sheets and maps. Settings and the user database start
// empty; the committed resources are the bundle.
class StageFixture : public ge::test::SpriteFrameFixture {
  protected:
    void SetUp() override {
        ge::test::FirstLaunch::Options options;
        options.english = false;
        options.dropFileService = false;
        firstRun.open(options);
        SpriteFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        // Read once the headless window is open: opening it starts the virtual
        // clock, which must stay on for the tests that follow in this process.
        clockWasVirtual = ge::host::Clock::isVirtual();
        if (!clockWasVirtual) ge::host::Clock::useVirtualTime();
        loadGameSheets();
        Util::initUserData();
        Util::registUser(1, "00000000-0000-0000-0000-000000000001", "runner");
    }
    void TearDown() override {
        SpriteFrameFixture::TearDown();
        // Leave the clock as found: headless test programs run on the virtual one.
        if (!clockWasVirtual) ge::host::Clock::useRealTime();
        firstRun.close();
    }

    // Builds the game scene of the stage index (and checkpoint) and shows its first frame.
    void startStage(int stageIndex, int checkpoint = 0) {
        ge::UserDefault* settings = ge::UserDefault::getInstance();
        settings->setIntegerForKey("stage", stageIndex);
        settings->setIntegerForKey("checkpoint_no", checkpoint);
        settings->flush();
        ge::Scene* gameScene = GameScene::createScene();
        for (ge::Node* child : gameScene->getChildren()) {
            if (auto* layer = dynamic_cast<GameScene*>(child)) game = layer;
        }
        ASSERT_NE(game, nullptr);
        stage = game->getStageLayer();
        ASSERT_NE(stage, nullptr);
        director->runWithScene(gameScene);
        frame();
    }

    // One display refresh: the clock moves 1/60 s and the director draws a frame.
    void frame() {
        ge::host::Clock::advanceRefresh();
        director->drawScene();
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) frame();
    }
    void seconds(float s) { frames(static_cast<int>(s * 60 + 0.5f)); }
    // Frames until the condition holds, at most the count; whether it did.
    bool framesUntil(int count, const std::function<bool()>& condition) {
        for (int i = 0; i < count; ++i) {
            if (condition()) return true;
            frame();
        }
        return condition();
    }

    // Through the countdown ("READY" at 1 s, "GO!!!" at 2 s) into play at 3 s.
    void startPlay() {
        ASSERT_TRUE(framesUntil(5 * 60, [this] { return isPlaying(); })) << "play never started";
    }
    // Before play the worlds are not stepped and the runners stand still.
    bool isPlaying() const { return stage->getUpperBody()->GetLinearVelocity().x > 0; }

    void tap() {
        intptr_t id = 3;
        float x = 100, y = 100;
        director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
        director->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
    }
    // Touches the node's centre through the GL view, as the platform view delivers it.
    void touch(ge::Node* node) {
        ASSERT_NE(node, nullptr);
        const ge::Vec2 at = ButtonFinder::centreOf(node);
        intptr_t id = 5;
        float x = at.x * 2, y = (568 - at.y) * 2;
        director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
        director->getOpenGLView()->handleTouchesEnd(1, &id, &x, &y);
    }
    void press() {
        intptr_t id = 3;
        float x = 100, y = 100;
        director->getOpenGLView()->handleTouchesBegin(1, &id, &x, &y);
    }

    // The first body of the world whose sprite carries the tag.
    static b2Body* bodyTagged(b2World* world, int tag) {
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            auto* sprite = reinterpret_cast<ge::Node*>(body->GetUserData().pointer);
            if (sprite && sprite->getTag() == tag) return body;
        }
        return nullptr;
    }
    static int countTagged(b2World* world, int tag) {
        int count = 0;
        for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
            auto* sprite = reinterpret_cast<ge::Node*>(body->GetUserData().pointer);
            if (sprite && sprite->getTag() == tag) ++count;
        }
        return count;
    }
    int childrenTagged(int tag) const {
        int count = 0;
        for (ge::Node* child : stage->getChildren()) {
            if (child->getTag() == tag) ++count;
        }
        return count;
    }

    GameScene* game = nullptr;
    StageLayer* stage = nullptr;
    bool clockWasVirtual = true;
    ge::test::FirstLaunch firstRun;
};

}  // namespace game::test
