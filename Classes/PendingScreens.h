#pragma once

#include "scenegraph/Scene.h"

#include <functional>

// Screens that the character select and gacha screens move to but whose classes are
// built elsewhere. Until those classes are part of the game, start-up (or a test)
// installs how to make their scenes here; an unset hook leaves the screen where it is.
struct PendingScreens {
    // The stage select screen.
    static inline std::function<ge::Scene*()> createStageSelectScene;
    // The coin shop, pushed over the screen.
    static inline std::function<ge::Scene*()> createBuyCoinScene;
};
