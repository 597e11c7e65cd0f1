#pragma once

#include <cstddef>
#include <cstdint>

class GEEAGLView;

// Where the platform view hands its work to the engine: the director's GL view
// for touches and frames, the text-input dispatcher for keyboard text.
void geHandleTouchesBegin(int count, intptr_t* ids, float* xs, float* ys);
void geHandleTouchesMove(int count, intptr_t* ids, float* xs, float* ys);
void geHandleTouchesEnd(int count, intptr_t* ids, float* xs, float* ys);
void geHandleTouchesCancel(int count, intptr_t* ids, float* xs, float* ys);
void geDrawSceneForView(GEEAGLView* view);
// One turn of the director's main loop with the GL view's context current.
void geRunDirectorFrame();
void geDispatchInsertText(const char* text, size_t length);
void geDispatchDeleteBackward();
