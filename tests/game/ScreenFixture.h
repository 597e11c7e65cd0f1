#pragma once

#include "PendingScreens.h"
#include "app/Director.h"
#include "app/TransitionScene.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/Log.h"
#include "network/HttpClient.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"
#include "support/FirstLaunch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace game::test {

// A game screen in whole director frames on the device-sized view, as a first
// launch sees it: no user database, no settings, the game's sheets loaded.
// Touches go in through the GL view in design points (origin bottom left).
class ScreenFixture : public ge::test::SpriteFrameFixture {
  protected:
    void SetUp() override {
        realGameScreen = PendingScreens::game();
        ge::test::FirstLaunch::Options options;
        options.gameSearchPaths = true;
        firstRun.open(options);
        SpriteFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        loadGameSheets();
    }
    void TearDown() override {
        // Tests replace the maker to see where screens lead; the tests after them
        // in this program play the real game.
        PendingScreens::game() = realGameScreen;
        ge::network::HttpClient::destroyInstance();
        SpriteFrameFixture::TearDown();
        firstRun.close();
    }

    // Back to a first launch: no user database, no settings, resources as at start-up.
    static void firstLaunch() {
        ge::test::FirstLaunch::wipeUserData(true);
        ge::test::FirstLaunch::useGameSearchPaths();
    }

    static ge::UserDefault* settings() { return ge::UserDefault::getInstance(); }

    // Forgets the settings held in memory, so that reads come from what was flushed.
    static void reloadSettings() { ge::test::FirstLaunch::forgetSettings(); }

    void show(ge::Scene* scene) {
        ASSERT_NE(scene, nullptr);
        director->runWithScene(scene);
        director->drawScene();
    }
    void frame() { director->drawScene(); }

    // The screen layer of the scene the director runs or is fading to.
    template <class Screen>
    Screen* screen() const {
        ge::Scene* scene = director->getRunningScene();
        if (auto* transition = dynamic_cast<ge::TransitionScene*>(scene)) scene = transition->getInScene();
        if (!scene) return nullptr;
        for (ge::Node* child : scene->getChildren()) {
            if (auto* layer = dynamic_cast<Screen*>(child)) return layer;
        }
        return nullptr;
    }
    bool fading() const { return dynamic_cast<ge::TransitionScene*>(director->getRunningScene()) != nullptr; }

    // A scene the pending makers hand out, recognisable by its name.
    static ge::Scene* markedScene(const std::string& name) {
        ge::Scene* scene = ge::Scene::create();
        scene->setName(name);
        return scene;
    }
    std::string runningName() const {
        ge::Scene* scene = director->getRunningScene();
        if (auto* transition = dynamic_cast<ge::TransitionScene*>(scene)) scene = transition->getInScene();
        return scene ? scene->getName() : "";
    }

    void touch(void (ge::GLView::*phase)(int, intptr_t[], float[], float[]), float x, float y) {
        intptr_t id = 5;
        float px = x * 2;
        float py = (568 - y) * 2;
        (director->getOpenGLView()->*phase)(1, &id, &px, &py);
    }
    void tap(float x, float y) { swipe(x, y, x, y); }
    void tap(const ge::Vec2& at) { tap(at.x, at.y); }
    void swipe(float x0, float y0, float x1, float y1) {
        touch(&ge::GLView::handleTouchesBegin, x0, y0);
        touch(&ge::GLView::handleTouchesMove, x1, y1);
        touch(&ge::GLView::handleTouchesEnd, x1, y1);
    }
    // Where a node's centre is seen, in design points.
    static ge::Vec2 centreOf(ge::Node* node) {
        const ge::Size size = node->getContentSize();
        return node->convertToWorldSpace(ge::Vec2(size.width / 2, size.height / 2));
    }

    // Draws frames until the condition holds, with a generous bound.
    void frameUntil(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(done());
    }

    // With GE_SCREEN_PICTURES set to a folder, saves the last presented frame there
    // as a PPM picture, for looking at a screen by eye.
    void savePicture(const std::string& name) const {
        const char* folder = std::getenv("GE_SCREEN_PICTURES");
        if (folder) deviceScreen().savePpm(std::string(folder) + "/" + name + ".ppm");
    }

    ge::test::FirstLaunch firstRun;
    std::function<ge::Scene*()> realGameScreen;
};

}  // namespace game::test
