#pragma once

#include "AppController.h"
#include "AppDelegate.h"
#include "RootViewController.h"
#include "ServiceClients.h"
#include "app/Director.h"
#include "audio/ios/SimpleAudioEngine.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AutoreleasePool.h"
#include "game/ButtonFinder.h"
#include "game/GameDataFixture.h"
#include "platform/GLView.h"
#include "platform/host/RunLoop.h"
#include "platform/host/Window.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"
#include "scenegraph/Layer.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace game::test {

// The game as the program starts it, on a device screen of the test's choice:
// the application object, the controller's launch sequence in the headless host
// window, and the display link turning the director's loop once per refresh.
class LaunchedGame : public GameDataFixture {
  protected:
    void SetUp() override {
        GameDataFixture::SetUp();
        ASSERT_NE(ge::test::glContext(), nullptr);
        // Every test starts without loaded sounds or sheets.
        ge::SimpleAudioEngine::end();
        ge::SpriteFrameCache::destroyInstance();
    }

    void TearDown() override {
        if (launched) controller.willTerminate();
        GEDirectorCaller::destroy();
        EXPECT_EQ(ge::host::Window::instance()->responder(), nullptr);
        ge::PoolManager::getInstance()->getCurrentPool()->clear();
        ge::SimpleAudioEngine::end();
        services::reset();
        GameDataFixture::TearDown();
    }

    // Launches on a screen of that many pixels (content scale 2 above 480 pixels high, as the host gives).
    bool launch(int width, int height) {
        ge::host::HostOptions options;
        options.screenWidth = width;
        options.screenHeight = height;
        options.contentScale = height > 480 ? 2.0f : 1.0f;
        launched = controller.didFinishLaunching(options);
        return launched;
    }

    // One display refresh of the main run loop.
    static void tick(int count = 1) {
        for (int i = 0; i < count; ++i) ge::host::RunLoop::main().runOnce();
    }

    // Display refreshes, with real time between them for HTTP replies and other
    // threads, until the condition holds (generously bounded: a loaded machine
    // may draw only a few frames a second); whether it did.
    static bool tickUntil(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        while (!done() && std::chrono::steady_clock::now() < until) {
            tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // A tap on the design point, on a 640 x 1136 screen.
    static void tap(float x, float y) {
        intptr_t id = 1;
        float xs[] = {x * 2}, ys[] = {(568 - y) * 2};
        ge::GLView* glview = director()->getOpenGLView();
        glview->handleTouchesBegin(1, &id, xs, ys);
        glview->handleTouchesEnd(1, &id, xs, ys);
    }
    // A tap on the node's centre; false when there is no node.
    static bool tap(ge::Node* node) {
        if (!node) return false;
        const ge::Vec2 at = ButtonFinder::centreOf(node);
        tap(at.x, at.y);
        return true;
    }

    static ge::Director* director() { return ge::Director::getInstance(); }

    // The running scene's layer (its other child is the default camera).
    static ge::Layer* screenLayer() {
        ge::Scene* scene = director()->getRunningScene();
        if (!scene) return nullptr;
        for (ge::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<ge::Layer*>(child)) return layer;
        }
        return nullptr;
    }

    // The last presented frame, RGBA rows from the top.
    const std::vector<uint8_t>& presented() const {
        return controller.viewController()->view()->layer()->presentedFrame();
    }

    AppDelegate app;
    AppController controller;
    bool launched = false;
};

}  // namespace game::test
