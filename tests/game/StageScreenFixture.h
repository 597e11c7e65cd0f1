#pragma once

#include "Util.h"
#include "content/Label.h"
#include "content/Menu.h"
#include "content/MenuItem.h"
#include "content/SpriteFrameFixture.h"
#include "foundation/Scheduler.h"
#include "network/HttpClient.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "support/FirstLaunch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace game::test {

// The stage select and the coin shop in whole director frames over the game's sheets, on a first launch:
// no user database and no settings. Touches go in through the platform view in
// device pixels and reach the screen through the director's event dispatcher.
class StageScreenFixture : public ge::test::SpriteFrameFixture {
  protected:
    void SetUp() override {
        ge::test::FirstLaunch::Options options;
        options.gameSearchPaths = true;
        firstRun.open(options);
        // The login check at a port nobody listens on: refused at once, and ignored.
        ge::UserDefault::getInstance()->setStringForKey("server_url", "http://127.0.0.1:1");
        Util::initUserData();
        SpriteFrameFixture::SetUp();
        if (HasFatalFailure()) return;
        loadGameSheets();
    }
    void TearDown() override {
        ge::network::HttpClient::destroyInstance();
        SpriteFrameFixture::TearDown();
        firstRun.close();
    }

    // A registered player with the wallet holding coins.
    static void registerPlayer(int coins) {
        Util::registUser(7, "uuid", "");
        Util::setCoin(coins);
    }

    void runScene(ge::Scene* screen) {
        director->runWithScene(screen);
        director->drawScene();
    }
    // The running scene's layer of that class, or null.
    template <typename T>
    T* runningLayer() const {
        for (ge::Node* child : director->getRunningScene()->getChildren()) {
            if (auto* layer = dynamic_cast<T*>(child)) return layer;
        }
        return nullptr;
    }

    // Lets the scheduler run the time, then draws a frame (which also switches scenes).
    void advance(float seconds) {
        director->getScheduler()->update(seconds);
        director->drawScene();
    }

    // Touches at design points (origin bottom left), as the view reports them.
    void send(void (ge::GLView::*handler)(int, intptr_t[], float[], float[]), ge::Vec2 point) {
        intptr_t id = 1;
        float x = point.x * 2;
        float y = (568 - point.y) * 2;
        (director->getOpenGLView()->*handler)(1, &id, &x, &y);
    }
    void tap(ge::Vec2 point) {
        send(&ge::GLView::handleTouchesBegin, point);
        send(&ge::GLView::handleTouchesEnd, point);
        director->drawScene();
    }
    void swipe(ge::Vec2 from, ge::Vec2 to) {
        send(&ge::GLView::handleTouchesBegin, from);
        send(&ge::GLView::handleTouchesMove, to);
        send(&ge::GLView::handleTouchesEnd, to);
        director->drawScene();
    }
    // Where the node's centre lies in the window.
    static ge::Vec2 centreOf(ge::Node* node) {
        const ge::Size size = node->getContentSize();
        return node->convertToWorldSpace(ge::Vec2(size.width / 2, size.height / 2));
    }
    void tapNode(ge::Node* node) { tap(centreOf(node)); }

    static std::string text(ge::Node* node) {
        auto* label = dynamic_cast<ge::Label*>(node);
        return label ? label->getString() : "<no label>";
    }

    // With GE_SCREENSHOT_DIR set, the last presented frame goes there as a PPM image.
    void screenshot(const std::string& name) const {
        const char* dir = std::getenv("GE_SCREENSHOT_DIR");
        if (dir) deviceScreen().savePpm(std::string(dir) + "/" + name + ".ppm");
    }

    ge::test::FirstLaunch firstRun;
};

}  // namespace game::test
