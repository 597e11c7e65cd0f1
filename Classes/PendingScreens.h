#pragma once

#include <functional>

namespace ge {
class Scene;
}

// The maker of a screen that the how-to pages lead to but that the game does not
// have yet: the game screen. Unset, it gives no scene and the screen asking for it
// stays where it is. It goes once the game screen exists and the caller names it.
struct PendingScreens {
    static std::function<ge::Scene*()>& game();

    // The scene of the maker, or null (logged) when there is none or it made none.
    static ge::Scene* make(const std::function<ge::Scene*()>& maker, const char* what);
};
