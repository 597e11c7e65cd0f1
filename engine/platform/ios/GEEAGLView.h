#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "foundation/Vec2.h"
#include "platform/host/DrawableLayer.h"
#include "platform/host/HostView.h"
#include "platform/host/Responder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ge::host {
class GLContext;
class ViewCompositor;
}
class GEESRenderer;

// Colour formats of the view's drawable, by name.
extern const char* const kEAGLColorFormatRGB565;
extern const char* const kEAGLColorFormatRGBA8;

// The platform view that holds the GL drawing surface: it owns the renderer
// (context and framebuffers), presents each finished frame, turns the host's
// touches into the GL view's touch entry points and feeds keyboard text to the
// engine. The host window's view hierarchy keeps it alive while it is shown.
class GEEAGLView : public ge::Ref, public ge::host::Responder {
  public:
    static GEEAGLView* viewWithFrame(const ge::Rect& frame);
    static GEEAGLView* viewWithFrame(const ge::Rect& frame, const std::string& format);
    static GEEAGLView* viewWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat);
    // Null when no OpenGL ES 2 surface can be made.
    static GEEAGLView* viewWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat,
                                     bool retained, ge::host::GLContext* sharegroup, bool multisampling,
                                     unsigned int samples);

    ~GEEAGLView() override;

    bool initWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat, bool retained,
                       ge::host::GLContext* sharegroup, bool multisampling, unsigned int samples);

    bool setupSurfaceWithSharegroup(ge::host::GLContext* sharegroup);
    static unsigned int convertPixelFormat(const std::string& format);
    // Gives the surface its size from the layer and draws a frame at once.
    void layoutSubviews();
    // Asks for layoutSubviews on the next turn of the main run loop.
    void setNeedsLayout();
    void swapBuffers();

    int getWidth() const;
    int getHeight() const;
    ge::Size surfaceSize() const { return size_; }
    ge::Vec2 convertPointFromViewToSurface(const ge::Vec2& point) const;
    ge::Rect convertRectFromViewToSurface(const ge::Rect& rect) const;

    const std::string& pixelFormat() const { return pixelformat_; }
    unsigned int depthFormat() const { return depthFormat_; }
    ge::host::GLContext* context() const { return context_; }
    GEESRenderer* renderer() const { return renderer_.get(); }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool on) { multiSampling_ = on; }
    bool isKeyboardShown() const { return isKeyboardShown_; }

    // The view's place in points, and its points-to-pixels factor.
    const ge::Rect& frame() const { return frame_; }
    ge::Rect bounds() const { return ge::Rect(0, 0, frame_.size.width, frame_.size.height); }
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float scale);
    ge::host::DrawableLayer* layer() { return &layer_; }

    // The host window's view hierarchy: shown views receive input and are kept alive.
    void addToWindow();
    void removeFromSuperview();
    bool isInWindow() const { return inWindow_; }

    // Touches from the host, positions in points.
    void touchesBegan(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesMoved(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesEnded(const std::vector<ge::host::HostTouch>& touches) override;
    void touchesCancelled(const std::vector<ge::host::HostTouch>& touches) override;
    // Where a point of the director's scene lies in this view, through the GL view's
    // design resolution and the director's projection; false without a GL view.
    bool contentPointToView(float contentX, float contentY, float& viewX, float& viewY) const override;

    // Keyboard focus and text.
    bool canBecomeFirstResponder();
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return firstResponder_; }
    bool hasText() const { return false; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText();
    const std::string* markedText() const { return hasMarkedText_ ? &markedText_ : nullptr; }

    // Views laid over the GL surface (text fields, web and video views), bottom
    // to top: drawn over each frame before it is presented, and given the
    // touches that begin inside them. The view does not own them.
    void addSubview(ge::host::HostView* view);
    const ge::host::SubviewList& subviews() const { return subviews_; }

    // Told at every presented frame, with the frame's own picture (before the
    // subviews are drawn over it) bound as the framebuffer and its size in
    // pixels, as a recording of the game reads it. One observer at a time; an
    // empty function removes it.
    void setFrameObserver(std::function<void(int width, int height)> observer) {
        frameObserver_ = std::move(observer);
    }
    // The picture the view shows now (the last presented frame with its
    // subviews): RGBA, rows from the top. False without a surface.
    bool readShownPixels(std::vector<uint8_t>& rgba, int& width, int& height);

    // Moves the view up by distance (design units; 0 or less: back to where it
    // started) to make room for a keyboard, as a text field asks.
    void doAnimationWhenKeyboardMoveWithDuration(float duration, float distance);
    // Sends the last keyboard-will-show notice again (none on this host).
    void doAnimationWhenAnotherEditBeClicked();

    // Most touches a single host event can carry to the engine; any beyond are dropped.
    static constexpr int kMaxTouchesPerEvent = 10;

  private:
    GEEAGLView() = default;
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void deliverTouches(TouchPhase phase, const std::vector<ge::host::HostTouch>& touches);
    void routeTouches(TouchPhase phase, const std::vector<ge::host::HostTouch>& touches);
    void didMoveToWindow();
    void clearMarkedText();
    void composeSubviews();
    void observeFrame();

    std::unique_ptr<GEESRenderer> renderer_;
    ge::host::GLContext* context_ = nullptr;
    std::string pixelformat_;
    unsigned int depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    ge::Size size_;
    bool discardFramebufferSupported_ = false;
    unsigned int requestedSamples_ = 0;
    bool isUseUITextField_ = false;
    std::string markedText_;
    bool hasMarkedText_ = false;
    ge::Rect caretRect_;
    ge::Rect originalRect_;
    bool isKeyboardShown_ = false;
    bool multiSampling_ = false;

    ge::Rect frame_;
    float contentScaleFactor_ = 1.0f;
    ge::host::DrawableLayer layer_;
    bool inWindow_ = false;
    bool firstResponder_ = false;
    bool layoutPending_ = false;
    bool observersRegistered_ = false;
    bool hasKeyboardShowNotification_ = false;

    ge::host::SubviewList subviews_;
    std::unique_ptr<ge::host::ViewCompositor> compositor_;
    // Touches that began on a subview go on to it until they end.
    std::map<intptr_t, ge::host::HostView*> subviewTouches_;
    std::function<void(int, int)> frameObserver_;
};
