#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"

#include <cstdint>
#include <string>

class GEEAGLView;

namespace ge {

class EventTouch;

// How the design resolution is laid onto the frame.
enum class ResolutionPolicy : int32_t {
    EXACT_FIT = 0,     // each axis scaled on its own
    NO_BORDER = 1,     // both by the larger ratio: the design area covers the frame and may be cut
    SHOW_ALL = 2,      // both by the smaller ratio: the whole design area shows, with borders
    FIXED_HEIGHT = 3,  // both by the height ratio; the design width is worked out again
    FIXED_WIDTH = 4,   // both by the width ratio; the design height is worked out again
    UNKNOWN = 5,
};

// Colour, depth and stencil bits the platform view is created with.
struct GLContextAttrs {
    int redBits;
    int greenBits;
    int blueBits;
    int alphaBits;
    int depthBits;
    int stencilBits;
};

// The engine's window onto the screen: the platform view's frame in pixels, the
// game's design resolution laid onto it by a policy, viewport and scissor in
// design units, and the touches of the platform turned into engine touches.
class GLView : public Ref {
  public:
    GLView();
    ~GLView() override;

    virtual void end() = 0;
    virtual bool isOpenGLReady() = 0;
    virtual void swapBuffers() = 0;
    virtual void setIMEKeyboardState(bool open) = 0;
    virtual bool windowShouldClose() { return false; }
    virtual void pollInputEvents();
    virtual void pollEvents();
    virtual const Size& getFrameSize() const;
    virtual void setFrameSize(float width, float height);
    virtual void setFrameZoomFactor(float zoomFactor) {}
    virtual float getFrameZoomFactor() const { return 1.0f; }
    virtual void setCursorVisible(bool visible) {}
    virtual int getRetinaFactor() const { return 1; }
    virtual bool setContentScaleFactor(float scale) { return false; }
    virtual float getContentScaleFactor() const { return 1.0f; }
    virtual bool isRetinaDisplay() const { return false; }
    virtual GEEAGLView* getEAGLView() const { return nullptr; }
    virtual Size getVisibleSize() const;
    virtual Vec2 getVisibleOrigin() const;
    virtual Rect getVisibleRect() const;
    virtual void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    virtual const Size& getDesignResolutionSize() const;
    virtual void setViewPortInPoints(float x, float y, float w, float h);
    virtual void setScissorInPoints(float x, float y, float w, float h);
    virtual bool isScissorEnabled();
    virtual Rect getScissorRect() const;
    virtual void setViewName(const std::string& name);
    virtual void handleTouchesBegin(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesMove(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesEnd(int num, intptr_t ids[], float xs[], float ys[]);
    virtual void handleTouchesCancel(int num, intptr_t ids[], float xs[], float ys[]);

    const std::string& getViewName() const { return _viewName; }
    const Rect& getViewPortRect() const { return _viewPortRect; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    ResolutionPolicy getResolutionPolicy() const { return _resolutionPolicy; }

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // Fingers the engine follows at once; further touches are not delivered.
    static constexpr int kMaxTouches = 15;

  protected:
    // Hands a touch event to the director's event dispatcher.
    virtual void dispatchTouchEvent(EventTouch* event);
    void updateDesignResolutionSize();
    // Tells the director that the design area moved (window size, statistics, projection).
    void designResolutionChanged();
    void handleTouchesOfEndOrCancel(int eventCode, int num, intptr_t ids[], float xs[], float ys[]);

    Size _screenSize;
    Size _designResolutionSize;
    Rect _viewPortRect;
    std::string _viewName;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    ResolutionPolicy _resolutionPolicy = ResolutionPolicy::UNKNOWN;

    static GLContextAttrs _glContextAttrs;
};

}  // namespace ge
