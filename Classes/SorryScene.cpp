/*
 * Shows a single screen with a fixed message in two languages, centred in the window. No menu,
 * listener or schedule is set up, so nothing on it leads anywhere else.
 */
#include "SorryScene.h"

#include "ScreenSetup.h"
#include "content/Label.h"
#include "app/Director.h"
#include "scenegraph/Scene.h"

#include <new>

namespace {

const char* const kMessage =
    "Sorry!!\nYour device is not supported.\n.\n\n\nお使いの端末は\nサポートしておりません。\n申し訳ございません。";

}  // namespace

ge::Scene* SorryScene::createScene() {
    SorryScene* layer = create();
    return layer ? ScreenSetup::sceneWith(layer) : nullptr;
}

// The nothrow allocation may yield null, which is passed on to ScreenSetup::initialised as it is.
SorryScene* SorryScene::create() { return ScreenSetup::initialised(new (std::nothrow) SorryScene()); }

SorryScene::~SorryScene() = default;

bool SorryScene::init() {
    // Only a failed base init fails the scene. If the label cannot be built, init still returns
    // true with an empty screen.
    if (!ge::Layer::init()) return false;
    const ge::Size winSize = ge::Director::getInstance()->getWinSize();
    // Not in the game language: the game never gets far enough to have one.
    ge::Label* label = ge::Label::createWithSystemFont(kMessage, "Helvetica-Bold", 18, ge::Size::ZERO,
                                                       ge::TextHAlignment::CENTER, ge::TextVAlignment::CENTER);
    if (label) {
        label->setColor(ge::Color3B::WHITE);
        label->setPosition(winSize.width / 2, winSize.height / 2);
        addChild(label);
    }
    return true;
}
