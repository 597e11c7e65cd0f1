#pragma once

// Whole director frames as the game draws them: the platform view over the
// 640 x 1136 device screen, design size 320 x 568, content scale 2 and the game's
// resources looked up under "HD" first. Pixels are read from the presented frame.
#include "app/Director.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scenegraph/Scene.h"
#include "support/DeviceFrames.h"
#include "support/FirstLaunch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ge::test {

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
        FirstLaunch::useGameSearchPaths();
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
        DeviceFrames::Options options;
        options.contentScaleFactor = 2;
        options.contentScaleFirst = true;
        ASSERT_NO_FATAL_FAILURE(_screen.open(options));
        director = _screen.director();
        scene = Scene::create();
    }

    void TearDown() override { _screen.close(); }

    void loadGameSheets() {
        for (const std::string& sheet : gameSheets()) SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
    }

    // Runs the scene for one frame.
    void drawFrame() { _screen.drawFrame(scene); }

    Renderer* renderer() const { return director->getRenderer(); }

    // The presented pixel (device pixels, origin bottom left).
    Rgb pixel(int column, int row) const { return _screen.pixel(column, row); }
    // The presented pixel under the design point.
    Rgb at(float x, float y) const { return _screen.at(x, y); }
    const std::vector<uint8_t>& presentedFrame() const { return _screen.presentedFrame(); }
    // The device screen the frames are drawn on.
    const DeviceFrames& deviceScreen() const { return _screen; }

    GameResources resources;
    AutoreleasePool pool{"sprite frame test"};
    Director* director = nullptr;
    Scene* scene = nullptr;

  private:
    DeviceFrames _screen;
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
