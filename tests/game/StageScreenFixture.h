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
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace game::test {

// The stage select and the coin shop in whole director frames over the game's sheets, on a first launch:
// no user database and no settings. Touches go in through the platform view in
// device pixels and reach the screen through the director's event dispatcher.
class StageScreenFixture : public ge::test::SpriteFrameFixture {
  protected:
    void SetUp() override {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "en_US.UTF-8", 1);
        ge::host::Folders::setBundleDirectory((ge::test::sourceDir() / "Resources").string());
        wipe();
        // The wipe dropped the file service, and with it the game's search paths.
        ge::FileUtils::getInstance()->setSearchPaths({(ge::test::sourceDir() / "Resources").string() + "/"});
        ge::FileUtils::getInstance()->setSearchResolutionsOrder({"HD"});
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
        wipe();
        ge::host::Folders::setBundleDirectory("");
        unsetenv("LANG");
    }

    static void wipe() {
        ge::UserDefault::destroyInstance();
        ge::host::UserDefaults::resetStandard();
        ge::FileUtils::destroyInstance();
        std::filesystem::remove(ge::host::Folders::configDirectory() + "/UserDefaults.plist");
        std::filesystem::remove(ge::FileUtils::getInstance()->getWritablePath() + "app.db");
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
        if (!dir) return;
        std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
        out << "P6\n640 1136\n255\n";
        for (int row = 1135; row >= 0; --row) {
            for (int column = 0; column < 640; ++column) {
                const ge::test::Rgb c = pixel(column, row);
                out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
            }
        }
    }
};

}  // namespace game::test
