/*
 * Keeps the game screen's maker in a function-local static, so tests can swap it, and turns any
 * maker into a scene, logging a failure.
 */
#include "PendingScreens.h"

#include "GameScene.h"
#include "foundation/Log.h"

std::function<ge::Scene*()>& PendingScreens::game() {
    static std::function<ge::Scene*()> maker = [] { return GameScene::createScene(); };
    return maker;
}

ge::Scene* PendingScreens::make(const std::function<ge::Scene*()>& maker, const char* what) {
    ge::Scene* scene = maker ? maker() : nullptr;
    if (!scene) ge::log("screens: no %s screen to go to", what);
    return scene;
}
