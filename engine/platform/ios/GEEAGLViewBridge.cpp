#include "platform/ios/GEEAGLViewBridge.h"

#include "foundation/Director.h"

// The text-input dispatcher is not part of the engine yet, nor are touches and
// layout-time frames routed to the director; until they are, they go nowhere.
void geHandleTouchesBegin(int, intptr_t*, float*, float*) {}
void geHandleTouchesMove(int, intptr_t*, float*, float*) {}
void geHandleTouchesEnd(int, intptr_t*, float*, float*) {}
void geHandleTouchesCancel(int, intptr_t*, float*, float*) {}
void geDrawSceneForView(GEEAGLView*) {}
// Asks for the director without creating one: after a purge the display link may
// still fire, and a tick must not bring a new director to life.
void geRunDirectorFrame() {
    if (ge::Director* director = ge::Director::getInstanceIfExists()) director->mainLoop();
}
void geDispatchInsertText(const char*, size_t) {}
void geDispatchDeleteBackward() {}
