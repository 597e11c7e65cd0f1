/*
 * Sets up the engine when the app launches, choosing by the screen's height in pixels. Screens
 * taller than 480 pixels get a content scale of 2, a 320-point-wide design resolution, HD resource
 * lookup, the shared sprite sheets and sound effects, and the launch scene. Any other screen gets
 * only a 320 by 480 design resolution and the sorry scene. Either way the choice is saved under
 * the "retina" user-default key. The background and foreground hooks stop and restart the frame
 * loop and the music together.
 */
#include "AppDelegate.h"

#include "LaunchScene.h"
#include "SorryScene.h"
#include "Util.h"
#include "audio/SimpleAudioEngine.h"
#include "content/SpriteFrameCache.h"
#include "app/Director.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/UserDefault.h"
#include "scenegraph/Scene.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

// Shared by every screen, so loaded once at start-up; the order decides which
// sheet keeps a frame name that two of them define.
const char* const kSpriteSheets[] = {
    "player.plist", "player_x2.plist", "parts.plist",     "big_parts.plist", "tile_chips.plist", "obj_chips.plist",
    "killer.plist", "enemy.plist",     "collision.plist", "tiles.plist",     "water.plist",
};

// Preloaded only on the path for screens taller than 480 pixels; the sorry-scene path never loads
// them.
const char* const kSoundEffects[] = {
    "coin07.mp3", "jump02.mp3",     "solemnity1.mp3", "powerdown07.mp3", "chara_get.wav",
    "button.mp3", "checkpoint.mp3", "clear.wav",      "gacha.mp3",       "gacha2.mp3",
    "bear.mp3",   "fish_water.mp3", "bird.mp3",       "chara_bingo.wav", "stage_bingo.wav",
};

// Writes under the key "retina" and flushes straight away, so the value is persisted now rather
// than at some later flush.
void storeRetina(const char* value) {
    ge::UserDefault* settings = ge::UserDefault::getInstance();
    settings->setStringForKey("retina", value);
    settings->flush();
}

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() = default;

void AppDelegate::initGLContextAttrs() {
    ge::GLView::setGLContextAttrs({8, 8, 8, 8, 0, 0});
}

bool AppDelegate::applicationDidFinishLaunching() {
    Util::beginRun();
    ge::Director* director = ge::Director::getInstance();
    ge::GLView* glview = director->getOpenGLView();
    if (!glview) {
        ge::log("AppDelegate: launch: no GL view is installed in the director");
        return false;
    }
    // No design resolution is set yet, so this is the screen in pixels.
    const ge::Size screen = director->getWinSize();
    ge::Scene* first = nullptr;
    // For example, a 640 by 960 screen is above 480 but not above 960, so it gets 320 by 480. A
    // 640 by 1136 screen gets 320 by 568, and a 320 by 480 screen takes the else branch.
    if (screen.height > 480) {
        ge::log("retina");
        storeRetina("retina");
        director->setContentScaleFactor(2.0f);
        if (screen.height > 960) {
            ge::log("4inch");
            glview->setDesignResolutionSize(320, 568, ge::ResolutionPolicy::EXACT_FIT);
        } else {
            glview->setDesignResolutionSize(320, 480, ge::ResolutionPolicy::EXACT_FIT);
        }
        // Set before the sheets are loaded so that their files are looked up in the HD set.
        ge::FileUtils::getInstance()->setSearchResolutionsOrder({"HD"});
        loadSpriteSheets();
        for (const char* effect : kSoundEffects) gesound::SimpleAudioEngine::getInstance()->preloadEffect(effect);
        // Plain 2D drawing with the depth test off, matching the context made without a depth
        // buffer.
        director->setProjection(ge::Director::Projection::_2D);
        director->setDepthTest(false);
        first = LaunchScene::createScene();
    } else {
        ge::log("not retina");
        storeRetina("not retina");
        glview->setDesignResolutionSize(320, 480, ge::ResolutionPolicy::EXACT_FIT);
        first = SorryScene::createScene();
    }
    if (!first) {
        ge::log("AppDelegate: launch: the first scene could not be made");
        return false;
    }
    director->runWithScene(first);
    return true;
}

void AppDelegate::loadSpriteSheets() {
    ge::SpriteFrameCache::getInstance()->addSpriteFramesWithFiles(
        std::vector<std::string>(std::begin(kSpriteSheets), std::end(kSpriteSheets)));
}

void AppDelegate::applicationDidEnterBackground() {
    ge::Director::getInstance()->stopAnimation();
    gesound::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
}

void AppDelegate::applicationWillEnterForeground() {
    ge::Director::getInstance()->startAnimation();
    gesound::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}
