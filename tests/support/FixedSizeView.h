#pragma once

#include "app/Director.h"
#include "platform/GLView.h"

namespace ge::test {

// A GL view of a fixed design size that draws nowhere.
class FixedSizeView : public GLView {
  public:
    FixedSizeView(float width, float height) {
        setFrameSize(width, height);
        setDesignResolutionSize(width, height, ResolutionPolicy::EXACT_FIT);
    }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}

    // Gives the director a new view of the size; the director holds the only reference.
    static void attach(Director* director, float width, float height) {
        auto* view = new FixedSizeView(width, height);
        director->setOpenGLView(view);
        view->release();
    }
};

}  // namespace ge::test
