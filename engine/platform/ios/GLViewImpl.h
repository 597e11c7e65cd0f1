#pragma once

#include "platform/GLView.h"

#include <string>

namespace ge {

// The GL view over the platform view (GEEAGLView): it wraps one, or makes one
// over the whole device screen, and forwards presenting, keyboard focus and the
// content scale to it.
class GLViewImpl : public GLView {
  public:
    static GLViewImpl* createWithEAGLView(GEEAGLView* view);
    static GLViewImpl* createWithFullScreen(const std::string& viewName);
    // Turns the context attributes into the platform view's colour and depth formats.
    static void convertAttrs();
    static const std::string& pixelFormat();
    static unsigned int depthFormat();

    bool initWithEAGLView(GEEAGLView* view);
    bool initWithFullScreen(const std::string& viewName);
    bool initWithRect(const Rect& rect);

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool setContentScaleFactor(float scale) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override;
    GEEAGLView* getEAGLView() const override { return _eaglview; }

  private:
    // Not retained: the host window's view hierarchy keeps the view alive.
    GEEAGLView* _eaglview = nullptr;
};

}  // namespace ge
