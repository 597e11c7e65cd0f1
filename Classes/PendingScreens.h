#pragma once

#include <functional>

namespace ge {
class Scene;
}

// Makers of the screens that the title, settings and how-to screens lead to but
// that the game does not have yet: the stage select screen and the game screen.
// Unset, a maker gives no scene and the screen asking for it stays where it is.
// Each maker goes once its screen exists and the callers name it directly.
struct PendingScreens {
    static std::function<ge::Scene*()>& stageSelect();
    static std::function<ge::Scene*()>& game();

    // The scene of the maker, or null (logged) when there is none or it made none.
    static ge::Scene* make(const std::function<ge::Scene*()>& maker, const char* what);
};
