#pragma once

#include <functional>

namespace ge {
class Scene;
}

// The maker of the game screen that the how-to pages lead to: the real game
// screen by default; tests replace it to see where the pages lead. Unset, it
// gives no scene and the screen asking for it stays where it is.
struct PendingScreens {
    static std::function<ge::Scene*()>& game();

    // The scene of the maker, or null (logged) when there is none or it made none.
    static ge::Scene* make(const std::function<ge::Scene*()>& maker, const char* what);
};
