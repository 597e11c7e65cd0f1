#include "platform/ios/GEEAGLViewBridge.h"

// The director and the text-input dispatcher are not part of the engine yet;
// until they are, input and layout-time frames go nowhere.
void geHandleTouchesBegin(int, intptr_t*, float*, float*) {}
void geHandleTouchesMove(int, intptr_t*, float*, float*) {}
void geHandleTouchesEnd(int, intptr_t*, float*, float*) {}
void geHandleTouchesCancel(int, intptr_t*, float*, float*) {}
void geDrawSceneForView(GEEAGLView*) {}
void geRunDirectorFrame() {}
void geDispatchInsertText(const char*, size_t) {}
void geDispatchDeleteBackward() {}
