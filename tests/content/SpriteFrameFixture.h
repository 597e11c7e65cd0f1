#pragma once

// Whole director frames as the game draws them: the platform view over the
// 640 x 1136 device screen, design size 320 x 568, content scale 2 and the game's
// resources looked up under "HD" first. Pixels are read from the presented frame.
#include "app/Director.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/host/GLContext.h"
#include "platform/host/Window.h"
#include "platform/ios/GEEAGLView.h"
#include "platform/ios/GLViewImpl.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scenegraph/Scene.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ge::test {

struct Rgb {
    int r, g, b;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

inline ::testing::AssertionResult near(const Rgb& actual, const Rgb& expected, int tolerance = 2) {
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// The game's eleven sheets, in the order start-up loads them.
inline const std::vector<std::string>& gameSheets() {
    static const std::vector<std::string> sheets = {
        "player.plist", "player_x2.plist", "parts.plist",     "big_parts.plist", "tile_chips.plist", "obj_chips.plist",
        "killer.plist", "enemy.plist",     "collision.plist", "tiles.plist",     "water.plist"};
    return sheets;
}

// Resource lookup as at start-up: the project's Resources folder, "HD" first.
class GameResources {
  public:
    GameResources() {
        FileUtils* files = FileUtils::getInstance();
        _paths = files->getSearchPaths();
        _orders = files->getSearchResolutionsOrder();
        files->setSearchPaths({(sourceDir() / "Resources").string() + "/"});
        files->setSearchResolutionsOrder({"HD"});
    }
    ~GameResources() {
        FileUtils* files = FileUtils::getInstance();
        files->setSearchPaths(_paths);
        files->setSearchResolutionsOrder(_orders);
    }

  private:
    std::vector<std::string> _paths;
    std::vector<std::string> _orders;
};

class SpriteFrameFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(glContext(), nullptr);
        const auto& screen = host::Window::instance()->screen();
        ASSERT_EQ(screen.pointWidth(), 320);
        _view = GEEAGLView::viewWithFrame(Rect(0, 0, screen.pointWidth(), screen.pointHeight()), kEAGLColorFormatRGBA8,
                                          0x88F0, false, nullptr, false, 0);
        ASSERT_NE(_view, nullptr);
        _view->retain();
        _view->addToWindow();
        host::GLContext::setCurrent(_view->context());
        GLViewImpl* glview = GLViewImpl::createWithEAGLView(_view);
        ASSERT_NE(glview, nullptr);
        director = Director::getInstance();
        director->setOpenGLView(glview);
        director->setContentScaleFactor(2);
        glview->setDesignResolutionSize(320, 568, ResolutionPolicy::EXACT_FIT);
        director->setProjection(Director::Projection::_2D);
        glClearColor(0, 0, 0, 1);
        scene = Scene::create();
    }

    void TearDown() override {
        if (Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
        if (_view) {
            _view->removeFromSuperview();
            _view->release();
        }
        PoolManager::getInstance()->getCurrentPool()->clear();
        glContext();
    }

    void loadGameSheets() {
        for (const std::string& sheet : gameSheets()) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }

    // Runs the scene for one frame.
    void drawFrame() {
        if (!director->getRunningScene()) director->runWithScene(scene);
        director->drawScene();
    }

    Renderer* renderer() const { return director->getRenderer(); }

    // The presented pixel (device pixels, origin bottom left).
    Rgb pixel(int column, int row) const {
        const auto& frame = _view->layer()->presentedFrame();
        size_t i = (static_cast<size_t>(1135 - row) * 640 + static_cast<size_t>(column)) * 4;
        if (row < 0 || row > 1135 || column < 0 || column >= 640 || i + 3 >= frame.size()) return {-1, -1, -1};
        return {frame[i], frame[i + 1], frame[i + 2]};
    }
    // The presented pixel under the design point.
    Rgb at(float x, float y) const { return pixel(static_cast<int>(x * 2), static_cast<int>(y * 2)); }

    GameResources resources;
    AutoreleasePool pool{"sprite frame test"};
    Director* director = nullptr;
    Scene* scene = nullptr;

  private:
    GEEAGLView* _view = nullptr;
};

// A texture made from RGBA pixels, rows from the top; kept by the texture cache under the key.
inline Texture2D* textureFromPixels(const std::vector<uint8_t>& rgba, int width, int height, bool premultiplied,
                                    const std::string& key) {
    Image* image = new Image();
    Texture2D* texture = nullptr;
    if (image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), width, height, 8, premultiplied)) {
        texture = Director::getInstance()->getTextureCache()->addImageForKey(image, key);
    }
    image->release();
    return texture;
}

}  // namespace ge::test
