#pragma once

#include "BuyCoinLayer.h"
#include "StageSelectScene.h"
#include "Util.h"
#include "app/TransitionScene.h"
#include "content/MenuItem.h"
#include "foundation/Scheduler.h"
#include "game/CharacterFixture.h"
#include "network/HttpClient.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "support/FirstLaunch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace game::test {

// The character select and gacha screens in whole director frames over the game's sheets, on the first launch
// of a registered player: a fresh user database and settings (character 1 on both
// sides, 100 coins).
class CharaScreenFixture : public ge::test::CharacterFixture {
  protected:
    void SetUp() override {
        // The file service stays: it already looks where the game's sheets are.
        ge::test::FirstLaunch::Options options;
        options.dropFileService = false;
        firstRun.open(options);
        CharacterFixture::SetUp();
        if (HasFatalFailure()) return;
        Util::initUserData();
        Util::registUser(7, "0123-4567", "tester");
        Util::setSe(true);
    }
    void TearDown() override {
        // Stage select checks the login day over HTTP.
        ge::network::HttpClient::destroyInstance();
        CharacterFixture::TearDown();
        firstRun.close();
    }

    // Makes the screen's scene the running one.
    void show(ge::Scene* screenScene) {
        director->replaceScene(screenScene);
        director->drawScene();
    }

    // Lets the game run for the time, in frames of a tenth of a second.
    void advance(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.1f) {
            step(0.1f);
            director->drawScene();
        }
    }

    // A tap at the centre of the node, through the view and the event dispatcher.
    void tap(ge::Node* node) {
        ASSERT_NE(node, nullptr);
        const ge::Size size = node->getContentSize();
        tapAt(node->convertToWorldSpace(ge::Vec2(size.width / 2, size.height / 2)));
    }
    void tapAt(const ge::Vec2& point) {
        ge::GLView* view = director->getOpenGLView();
        const ge::Rect& port = view->getViewPortRect();
        const float height = director->getWinSize().height;
        float x = point.x * view->getScaleX() + port.origin.x;
        float y = (height - point.y) * view->getScaleY() + port.origin.y;
        intptr_t id = 5;
        view->handleTouchesBegin(1, &id, &x, &y);
        view->handleTouchesEnd(1, &id, &x, &y);
        director->drawScene();
    }

    // The screen layer of the kind in the scene, or null.
    template <class Screen>
    static Screen* screenIn(ge::Scene* scene) {
        for (ge::Node* child : scene->getChildren()) {
            if (auto* screen = dynamic_cast<Screen*>(child)) return screen;
        }
        return nullptr;
    }

    // The menu items below the node, in drawing order.
    static std::vector<ge::MenuItem*> itemsBelow(ge::Node* node) {
        std::vector<ge::MenuItem*> items;
        for (ge::Node* child : node->getChildren()) {
            if (auto* item = dynamic_cast<ge::MenuItem*>(child)) items.push_back(item);
            for (ge::MenuItem* inner : itemsBelow(child)) items.push_back(inner);
        }
        return items;
    }

    // The presented frame as a PNG in the folder named by GE_SCREENSHOT_DIR, when set.
    void saveScreenshot(const std::string& name) {
        const char* folder = std::getenv("GE_SCREENSHOT_DIR");
        if (folder) deviceScreen().savePng(std::string(folder) + "/" + name + ".png");
    }

    // The screen of the kind shows or is fading in.
    template <class Screen>
    Screen* showing() const {
        ge::Scene* running = director->getRunningScene();
        if (auto* transition = dynamic_cast<ge::TransitionScene*>(running)) running = transition->getInScene();
        return running ? screenIn<Screen>(running) : nullptr;
    }

    ge::test::FirstLaunch firstRun;
};

}  // namespace game::test
