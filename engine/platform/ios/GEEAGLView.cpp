/*
 * Builds and runs the view holding the GL surface: the viewWithFrame factories call initWithFrame,
 * which sets up the drawable layer and a GEES2Renderer whose context and framebuffers the view
 * then uses. Each frame ends in swapBuffers, which resolves multisampling, shows the finished
 * picture to a frame observer, composes overlaid subviews, discards attachments and presents the
 * colour renderbuffer. Touches that begin on a subview stay routed to it by id until they end; the
 * rest are scaled to pixels and given to the director's GL view. Text goes to the IME dispatcher,
 * with marked text held until unmarkText commits it. The view retains itself while in the window
 * and while a layout is pending.
 */
#include "platform/ios/GEEAGLView.h"

#include "events/IMEDispatcher.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/GL.h"
#include "platform/GLView.h"
#include "platform/host/GLContext.h"
#include "platform/host/RunLoop.h"
#include "platform/host/ViewCompositor.h"
#include "platform/host/Window.h"
#include "platform/ios/GEES2Renderer.h"
#include "platform/ios/GLErrorReport.h"

#include <algorithm>
#include <new>
#include <utility>

// Formats are compared by string value; any name other than the RGB565 one is treated as RGBA8.
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";
const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

namespace {

constexpr GLenum kReadFramebuffer = 0x8CA8;  // GL_READ_FRAMEBUFFER_APPLE
constexpr GLenum kDrawFramebuffer = 0x8CA9;  // GL_DRAW_FRAMEBUFFER_APPLE
constexpr GLenum kRGBA8 = 0x8058;            // GL_RGBA8_OES

}  // namespace

// Defaults: RGB565, no depth buffer, no retained backing, no share group, no multisampling.
GEEAGLView* GEEAGLView::viewWithFrame(const ge::Rect& frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

GEEAGLView* GEEAGLView::viewWithFrame(const ge::Rect& frame, const std::string& format) {
    return viewWithFrame(frame, format, 0, false, nullptr, false, 0);
}

GEEAGLView* GEEAGLView::viewWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat) {
    return viewWithFrame(frame, format, depthFormat, false, nullptr, false, 0);
}

GEEAGLView* GEEAGLView::viewWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat,
                                      bool retained, ge::host::GLContext* sharegroup, bool multisampling,
                                      unsigned int samples) {
    // The nothrow allocation gives null instead of throwing, and the factory then returns null.
    auto* view = new (std::nothrow) GEEAGLView();
    if (!view) return nullptr;
    if (!view->initWithFrame(frame, format, depthFormat, retained, sharegroup, multisampling, samples)) {
        // Releasing the creation reference frees a view whose setup failed.
        view->release();
        return nullptr;
    }
    // The view is autoreleased, so a caller that keeps it must retain it.
    view->autorelease();
    return view;
}

bool GEEAGLView::initWithFrame(const ge::Rect& frame, const std::string& format, unsigned int depthFormat,
                               bool retained, ge::host::GLContext* sharegroup, bool multisampling,
                               unsigned int samples) {
    frame_ = frame;
    // Starting true makes canBecomeFirstResponder refuse until becomeFirstResponder clears it.
    isUseUITextField_ = true;
    pixelformat_ = format;
    depthFormat_ = depthFormat;
    multiSampling_ = multisampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = retained;
    clearMarkedText();
    layer_.setBounds(frame.size.width, frame.size.height);
    if (!setupSurfaceWithSharegroup(sharegroup)) return false;
    // Saved once the surface exists; keyboard moves place the view relative to this rect.
    originalRect_ = frame_;
    if (ge::host::Window* window = ge::host::Window::instance()) setContentScaleFactor(window->screen().scale);
    return true;
}

bool GEEAGLView::setupSurfaceWithSharegroup(ge::host::GLContext* sharegroup) {
    layer_.setOpaque(true);
    layer_.setRetainedBacking(preserveBackbuffer_);
    // The layer's format matches convertPixelFormat: the RGB565 name gives RGB565, anything else
    // RGBA8.
    layer_.setColorFormat(pixelformat_ == kEAGLColorFormatRGB565 ? ge::host::DrawableLayer::ColorFormat::RGB565
                                                                 : ge::host::DrawableLayer::ColorFormat::RGBA8);
    auto renderer = std::make_unique<GEES2Renderer>();
    if (!renderer->initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_), sharegroup, multiSampling_,
                                       requestedSamples_)) {
        // The unique_ptr frees the renderer at this return, so a failed setup leaves renderer_
        // null.
        return geSurfaceAssertionFailed("OpenGL ES 2.O is required.", __FILE__, __LINE__);
    }
    // Multisampling may have been turned down for want of driver support.
    multiSampling_ = renderer->isMultiSampling();
    // The renderer is kept only after success; with renderer_ null, layoutSubviews, swapBuffers
    // and readShownPixels do nothing.
    renderer_ = std::move(renderer);
    context_ = renderer_->context();
    discardFramebufferSupported_ = true;
    geReportGLError("-[GEEAGLView setupSurfaceWithSharegroup:]", __LINE__);
    return true;
}

unsigned int GEEAGLView::convertPixelFormat(const std::string& format) {
    // Example: "EAGLColorFormatRGBA8" or any unknown name gives kRGBA8; only the exact RGB565 name
    // gives GL_RGB565.
    return format == kEAGLColorFormatRGB565 ? GL_RGB565 : kRGBA8;
}

GEEAGLView::~GEEAGLView() {
    // The window drops its responder pointer so it never refers to the destroyed view.
    if (inWindow_) {
        if (ge::host::Window* window = ge::host::Window::instance()) {
            if (window->responder() == this) window->setResponder(nullptr);
        }
    }
    if (compositor_) {
        // Its textures live in the view's context.
        ge::host::GLContext* previous = ge::host::GLContext::current();
        ge::host::GLContext::setCurrent(context_);
        compositor_.reset();
        // The previous context is restored so the caller's current context is unchanged.
        ge::host::GLContext::setCurrent(previous);
    }
    renderer_.reset();
}

void GEEAGLView::setContentScaleFactor(float scale) {
    // Zero or negative falls back to 1, so sizes and touch positions are never scaled by zero.
    contentScaleFactor_ = scale > 0.0f ? scale : 1.0f;
    layer_.setContentsScale(contentScaleFactor_);
}

void GEEAGLView::layoutSubviews() {
    // Cleared first, so a setNeedsLayout made during this layout schedules another.
    layoutPending_ = false;
    if (!renderer_) return;
    // Layout runs from the run loop, where another view's context may be current.
    ge::host::GLContext::setCurrent(context_);
    renderer_->resizeFromLayer(&layer_);
    // size_ is the surface in pixels, used by the view-to-surface conversions.
    size_ = renderer_->backingSize();
    // The director draws a frame at once when this is its view.
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    if (director && director->getOpenGLView() && director->getOpenGLView()->getEAGLView() == this) {
        director->drawScene();
    }
}

void GEEAGLView::setNeedsLayout() {
    // Calls made before the next refresh coalesce into one layout.
    if (layoutPending_) return;
    layoutPending_ = true;
    // The retain keeps the view alive until the callback runs; its release balances it.
    retain();
    ge::host::RunLoop::main().performOnNextRefresh([this] {
        // If a direct layoutSubviews already ran and cleared the flag, this turn only releases.
        if (layoutPending_) layoutSubviews();
        release();
    });
}

void GEEAGLView::swapBuffers() {
    // Nothing is presented before setup or after a failed one.
    if (!renderer_ || !context_) return;
    auto* renderer = static_cast<GEES2Renderer*>(renderer_.get());
    if (multiSampling_) {
        // The multisampled buffer is resolved into the default framebuffer, which later steps read
        // and present.
        glBindFramebuffer(kReadFramebuffer, renderer->msaaFrameBuffer());
        glBindFramebuffer(kDrawFramebuffer, renderer->defaultFrameBuffer());
        ge::Size size = renderer->backingSize();
        ge::host::GLExtensions::resolveMultisampleFramebuffer(static_cast<int>(size.width),
                                                              static_cast<int>(size.height));
    }
    // The observer sees the resolved frame before subviews are drawn over it.
    if (frameObserver_) observeFrame();
    composeSubviews();
    // Discarding tells the driver these contents need not be kept: the resolved multisample colour
    // and depth, or only depth of the bound framebuffer without multisampling.
    if (discardFramebufferSupported_) {
        if (multiSampling_) {
            if (depthFormat_) {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
                ge::host::GLExtensions::discardFramebuffer(kReadFramebuffer, 2, attachments);
            } else {
                const GLenum attachments[] = {GL_COLOR_ATTACHMENT0};
                ge::host::GLExtensions::discardFramebuffer(kReadFramebuffer, 1, attachments);
            }
        } else if (depthFormat_) {
            const GLenum attachments[] = {GL_DEPTH_ATTACHMENT};
            ge::host::GLExtensions::discardFramebuffer(GL_FRAMEBUFFER, 1, attachments);
        }
    }
    // What is presented is the view's colour buffer, whichever renderbuffer the frame bound last.
    glBindRenderbuffer(GL_RENDERBUFFER, renderer->colorRenderBuffer());
    context_->presentRenderbuffer(GL_RENDERBUFFER);
    // Rebinding the multisample framebuffer sends the next frame's drawing there.
    if (multiSampling_) glBindFramebuffer(GL_FRAMEBUFFER, renderer->msaaFrameBuffer());
}

void GEEAGLView::observeFrame() {
    auto* renderer = static_cast<GEES2Renderer*>(renderer_.get());
    GLint previous = 0;
    // The binding is saved so the caller's framebuffer is bound again after the observer runs.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The finished (resolved) frame, before anything is laid over it.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
    ge::Size size = renderer->backingSize();
    // The observer may remove itself while it runs.
    auto observer = frameObserver_;
    observer(static_cast<int>(size.width), static_cast<int>(size.height));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

bool GEEAGLView::readShownPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
    if (!renderer_ || !context_) return false;
    auto* renderer = static_cast<GEES2Renderer*>(renderer_.get());
    ge::Size size = renderer->backingSize();
    width = static_cast<int>(size.width);
    height = static_cast<int>(size.height);
    // A surface of zero size, as before the first layout, returns false and leaves rgba untouched.
    if (width <= 0 || height <= 0) return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // The view's colour buffer holds the frame as presented, subviews and all.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
    // Four bytes per pixel; with a pack alignment of 4 every row is exactly width x 4 bytes, with
    // no padding.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> bottomUp(row * static_cast<size_t>(height));
    GLint packAlignment = 4;
    // The caller's pack alignment is saved here and restored after the read.
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    rgba.resize(bottomUp.size());
    // GL returns the bottom row first; example with height 3: output row 0 comes from read row 2,
    // row 2 from row 0.
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottomUp.data() + row * static_cast<size_t>(height - 1 - y), row, rgba.data() + row * y);
    }
    return true;
}

void GEEAGLView::composeSubviews() {
    // With no subviews and no compositor there is nothing to do; once the compositor exists,
    // compose runs every frame even with no subviews left.
    if (subviews_.views().empty() && !compositor_) return;
    auto* renderer = static_cast<GEES2Renderer*>(renderer_.get());
    // Created on the first frame with subviews and destroyed in the destructor under this view's
    // context.
    if (!compositor_) compositor_ = std::make_unique<ge::host::ViewCompositor>();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Subviews lie over the finished (resolved) frame.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
    ge::Size size = renderer->backingSize();
    compositor_->compose(subviews_, contentScaleFactor_, static_cast<int>(size.width),
                         static_cast<int>(size.height));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void GEEAGLView::addSubview(ge::host::HostView* view) {
    subviews_.add(view);
}

void GEEAGLView::doAnimationWhenKeyboardMoveWithDuration(float duration, float distance) {
    // No animation on this host: the view takes its new place at once.
    float d = distance < 0.0f ? 0.0f : distance;
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    float scaleY = glview ? glview->getScaleY() : 1.0f;
    // Design units become points: distance 100 with scaleY 2 and content scale 2 gives 100 x 2 / 2
    // = 100 points.
    d = static_cast<float>(static_cast<double>(d * scaleY) / static_cast<double>(contentScaleFactor_));
    // The host screen is always portrait.
    frame_.origin = ge::Vec2(originalRect_.origin.x, originalRect_.origin.y - d);
    frame_.size = originalRect_.size;
}

void GEEAGLView::doAnimationWhenAnotherEditBeClicked() {
    // The host has no on-screen keyboard, so no will-show notice is ever stored.
    if (!hasKeyboardShowNotification_) return;
}

int GEEAGLView::getWidth() const {
    // Points are truncated before scaling: a width of 100.7 with scale 2 gives 100 x 2 = 200
    // pixels.
    return static_cast<int>(static_cast<float>(static_cast<int>(frame_.size.width)) * contentScaleFactor_);
}

int GEEAGLView::getHeight() const {
    return static_cast<int>(static_cast<float>(static_cast<int>(frame_.size.height)) * contentScaleFactor_);
}

ge::Vec2 GEEAGLView::convertPointFromViewToSurface(const ge::Vec2& point) const {
    ge::Rect b = bounds();
    // Maps bounds proportionally onto the surface: with bounds 320 wide and a surface 640 wide, x
    // 160 becomes 320.
    return ge::Vec2((point.x - b.origin.x) / b.size.width * size_.width,
                    (point.y - b.origin.y) / b.size.height * size_.height);
}

ge::Rect GEEAGLView::convertRectFromViewToSurface(const ge::Rect& rect) const {
    ge::Rect b = bounds();
    return ge::Rect((rect.origin.x - b.origin.x) / b.size.width * size_.width,
                    (rect.origin.y - b.origin.y) / b.size.height * size_.height,
                    rect.size.width * size_.width / b.size.width, rect.size.height * size_.height / b.size.height);
}

void GEEAGLView::addToWindow() {
    ge::host::Window* window = ge::host::Window::instance();
    // Already shown or no window: nothing happens, so the retain is taken once per showing.
    if (inWindow_ || !window) return;
    // Balanced by the release in removeFromSuperview.
    retain();
    inWindow_ = true;
    window->setResponder(this);
    didMoveToWindow();
    // A view gets its surface storage at its first layout, before anything draws into it.
    if (renderer_) {
        ge::host::GLContext* previous = ge::host::GLContext::current();
        ge::host::GLContext::setCurrent(context_);
        renderer_->resizeFromLayer(&layer_);
        size_ = renderer_->backingSize();
        // The previous context is restored only when there was one; otherwise this view's context
        // stays current.
        if (previous) ge::host::GLContext::setCurrent(previous);
    }
}

void GEEAGLView::removeFromSuperview() {
    if (!inWindow_) return;
    inWindow_ = false;
    if (ge::host::Window* window = ge::host::Window::instance()) {
        if (window->responder() == this) window->setResponder(nullptr);
        // Text input is turned off only if this view had keyboard focus.
        if (firstResponder_) window->setTextInputActive(false);
    }
    firstResponder_ = false;
    didMoveToWindow();
    // This may free the view if the window's retain was the last one, so nothing may follow it.
    release();
}

void GEEAGLView::didMoveToWindow() {
    // The host has no on-screen keyboard, so there are no keyboard frame
    // notifications to observe here.
}

void GEEAGLView::deliverTouches(TouchPhase phase, const std::vector<ge::host::HostTouch>& touches) {
    // Zeroed arrays; only the first count entries are read by the GL view.
    intptr_t ids[kMaxTouchesPerEvent] = {};
    float xs[kMaxTouchesPerEvent] = {};
    float ys[kMaxTouchesPerEvent] = {};
    int count = 0;
    for (const auto& touch : touches) {
        // The arrays hold a fixed number; further touches of the same event are dropped.
        if (count == kMaxTouchesPerEvent) break;
        ids[count] = touch.id;
        // Host points become surface pixels by the content scale.
        xs[count] = touch.x * contentScaleFactor_;
        ys[count] = touch.y * contentScaleFactor_;
        ++count;
    }
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    // Without a director or GL view the touches are dropped.
    if (!glview) return;
    switch (phase) {
        case TouchPhase::Began:
            glview->handleTouchesBegin(count, ids, xs, ys);
            break;
        case TouchPhase::Moved:
            glview->handleTouchesMove(count, ids, xs, ys);
            break;
        case TouchPhase::Ended:
            glview->handleTouchesEnd(count, ids, xs, ys);
            break;
        case TouchPhase::Cancelled:
            glview->handleTouchesCancel(count, ids, xs, ys);
            break;
    }
}

namespace {

// The touch in the subview's own points.
ge::host::HostTouch inView(const ge::host::HostTouch& touch, const ge::host::HostView* view) {
    return {touch.id, touch.x - view->frame().origin.x, touch.y - view->frame().origin.y};
}

}  // namespace

void GEEAGLView::touchesBegan(const std::vector<ge::host::HostTouch>& touches) {
    std::vector<ge::host::HostTouch> own;
    for (const auto& touch : touches) {
        // The subview under the point, in the view's points; a miss leaves the touch to the
        // engine.
        ge::host::HostView* view = subviews_.hitTest(touch.x, touch.y);
        if (!view) {
            own.push_back(touch);
            continue;
        }
        // Remembered by id, so moves and ends reach the same subview even after the touch leaves
        // it.
        subviewTouches_[touch.id] = view;
        view->touchesBegan({inView(touch, view)});
    }
    // An event whose every touch went to subviews sends nothing to the engine; an empty event
    // still goes through with zero touches.
    if (!own.empty() || touches.empty()) deliverTouches(TouchPhase::Began, own);
}

void GEEAGLView::routeTouches(TouchPhase phase, const std::vector<ge::host::HostTouch>& touches) {
    std::vector<ge::host::HostTouch> own;
    for (const auto& touch : touches) {
        auto it = subviewTouches_.find(touch.id);
        if (it == subviewTouches_.end()) {
            own.push_back(touch);
            continue;
        }
        ge::host::HostView* view = it->second;
        bool last = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
        // An ended or cancelled touch is forgotten even when its subview is gone.
        if (last) subviewTouches_.erase(it);
        // The view may have left since the touch began; its touch then ends unseen.
        if (!subviews_.contains(view)) continue;
        std::vector<ge::host::HostTouch> one{inView(touch, view)};
        switch (phase) {
            case TouchPhase::Moved:
                view->touchesMoved(one);
                break;
            case TouchPhase::Ended:
                view->touchesEnded(one);
                break;
            case TouchPhase::Cancelled:
                view->touchesCancelled(one);
                break;
            // Begins never come this way; touchesBegan records and delivers them.
            case TouchPhase::Began:
                break;
        }
    }
    if (!own.empty() || touches.empty()) deliverTouches(phase, own);
}

void GEEAGLView::touchesMoved(const std::vector<ge::host::HostTouch>& touches) {
    routeTouches(TouchPhase::Moved, touches);
}

void GEEAGLView::touchesEnded(const std::vector<ge::host::HostTouch>& touches) {
    routeTouches(TouchPhase::Ended, touches);
}

void GEEAGLView::touchesCancelled(const std::vector<ge::host::HostTouch>& touches) {
    routeTouches(TouchPhase::Cancelled, touches);
}

bool GEEAGLView::contentPointToView(float contentX, float contentY, float& viewX, float& viewY) const {
    ge::DirectorServices* director = ge::DirectorServices::getIfExists();
    ge::GLView* glview = director ? director->getOpenGLView() : nullptr;
    if (!glview || contentScaleFactor_ <= 0.0f) return false;
    const ge::Size design = glview->getDesignResolutionSize();
    if (design.width <= 0 || design.height <= 0) return false;
    // The inverse of the director's conversion of a touch into the scene.
    ge::Mat4 transform;
    ge::Mat4::multiply(director->getMatrix(ge::MatrixStackType::MATRIX_STACK_PROJECTION),
                       director->getMatrix(ge::MatrixStackType::MATRIX_STACK_MODELVIEW), &transform);
    ge::Vec4 clip;
    transform.transformVector(ge::Vec4(contentX, contentY, 0, 1), &clip);
    if (clip.w == 0.0f) return false;
    // Clip space becomes normalised coordinates and then design units, with y flipped: clip x/w 0
    // gives half the design width, clip y/w 1 gives a y of 0.
    const float uiX = (clip.x / clip.w + 1.0f) / 2.0f * design.width;
    const float uiY = (1.0f - clip.y / clip.w) / 2.0f * design.height;
    const ge::Rect& viewPort = glview->getViewPortRect();
    // Design units become pixels by the GL view's scale plus the viewport offset, then points by
    // the content scale.
    viewX = (uiX * glview->getScaleX() + viewPort.origin.x) / contentScaleFactor_;
    viewY = (uiY * glview->getScaleY() + viewPort.origin.y) / contentScaleFactor_;
    return true;
}

bool GEEAGLView::canBecomeFirstResponder() {
    // Asking clears any marked text as a side effect.
    clearMarkedText();
    return !isUseUITextField_;
}

bool GEEAGLView::becomeFirstResponder() {
    // Clearing the flag first means the check below passes and the view takes focus.
    isUseUITextField_ = false;
    if (!canBecomeFirstResponder()) return false;
    firstResponder_ = true;
    if (ge::host::Window* window = ge::host::Window::instance()) window->setTextInputActive(true);
    return true;
}

bool GEEAGLView::resignFirstResponder() {
    // Set back so canBecomeFirstResponder refuses until the next becomeFirstResponder.
    isUseUITextField_ = true;
    if (firstResponder_) {
        firstResponder_ = false;
        if (ge::host::Window* window = ge::host::Window::instance()) window->setTextInputActive(false);
    }
    return true;
}

void GEEAGLView::clearMarkedText() {
    markedText_.clear();
    hasMarkedText_ = false;
}

void GEEAGLView::insertText(const std::string& text) {
    clearMarkedText();
    ge::IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
}

void GEEAGLView::deleteBackward() {
    clearMarkedText();
    ge::IMEDispatcher::getInstance()->dispatchDeleteBackward();
}

void GEEAGLView::setMarkedText(const std::string& text) {
    // The host ends a composition with empty text.
    if (text.empty()) {
        clearMarkedText();
        return;
    }
    // The same marked text again changes nothing.
    if (hasMarkedText_ && text == markedText_) return;
    markedText_ = text;
    hasMarkedText_ = true;
}

void GEEAGLView::unmarkText() {
    if (!hasMarkedText_) return;
    // A copy is dispatched, so the text stays intact even if dispatching changes markedText_.
    std::string text = markedText_;
    ge::IMEDispatcher::getInstance()->dispatchInsertText(text.c_str(), text.size());
    clearMarkedText();
}
