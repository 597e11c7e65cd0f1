/*
 * A GLView over the platform GEEAGLView: the two factories allocate, initialise and hand back an
 * autoreleased view, or null on any failure. convertAttrs turns the context attributes into
 * file-wide colour and depth formats that initWithRect passes when it creates the platform view
 * over the whole screen. Presenting, keyboard focus and scale requests are forwarded to the view
 * and are skipped while there is none.
 */
#include "platform/ios/GLViewImpl.h"

#include "platform/host/Window.h"
#include "platform/ios/GEDirectorCaller.h"
#include "platform/ios/GEEAGLView.h"

#include <new>

namespace ge {

namespace {

// Defaults shared by every GLViewImpl; convertAttrs only overwrites them and never sets them back,
// so a format chosen earlier stays when later attributes match neither case.
std::string gPixelFormat = kEAGLColorFormatRGB565;
unsigned int gDepthFormat = 0x81A5;  // GL_DEPTH_COMPONENT16

}  // namespace

GLViewImpl* GLViewImpl::createWithEAGLView(GEEAGLView* view) {
    // nothrow makes an allocation failure return null instead of throwing.
    auto* glview = new (std::nothrow) GLViewImpl();
    if (!glview) return nullptr;
    if (!glview->initWithEAGLView(view)) {
        // A view that failed to initialise is released at once; a successful one is returned
        // autoreleased.
        glview->release();
        return nullptr;
    }
    glview->autorelease();
    return glview;
}

GLViewImpl* GLViewImpl::createWithFullScreen(const std::string& viewName) {
    auto* glview = new (std::nothrow) GLViewImpl();
    if (!glview) return nullptr;
    if (!glview->initWithFullScreen(viewName)) {
        glview->release();
        return nullptr;
    }
    glview->autorelease();
    return glview;
}

void GLViewImpl::convertAttrs() {
    const GLContextAttrs& a = _glContextAttrs;
    // RGBA8 only when all four channels are exactly 8 bits; 8/8/8/0, for example, keeps the
    // current format.
    if (a.redBits == 8 && a.greenBits == 8 && a.blueBits == 8 && a.alphaBits == 8) {
        gPixelFormat = kEAGLColorFormatRGBA8;
    }
    // 24 depth with 8 stencil picks the packed format; other mixes, such as 24 and 0, keep the
    // current depth format.
    if (a.depthBits == 24 && a.stencilBits == 8) gDepthFormat = 0x88F0;  // GL_DEPTH24_STENCIL8_OES
    // Neither depth nor stencil: the view gets no depth buffer at all.
    if (a.depthBits == 0 && a.stencilBits == 0) gDepthFormat = 0;
}

const std::string& GLViewImpl::pixelFormat() {
    return gPixelFormat;
}

unsigned int GLViewImpl::depthFormat() {
    return gDepthFormat;
}

bool GLViewImpl::initWithEAGLView(GEEAGLView* view) {
    if (!view) return false;
    _eaglview = view;
    // A wrapped view keeps the formats it was made with; convertAttrs is not applied here.
    setFrameSize(static_cast<float>(view->getWidth()), static_cast<float>(view->getHeight()));
    return true;
}

bool GLViewImpl::initWithFullScreen(const std::string& viewName) {
    host::Window* window = host::Window::instance();
    if (!window) return false;
    const auto& screen = window->screen();
    // The full screen in points; without a host window the view cannot be made.
    return initWithRect(Rect(0, 0, screen.pointWidth(), screen.pointHeight()));
}

bool GLViewImpl::initWithRect(const Rect& rect) {
    convertAttrs();
    GEEAGLView* view = GEEAGLView::viewWithFrame(rect, gPixelFormat, gDepthFormat, false, nullptr, false, 0);
    // No surface: nothing to wrap (the platform view has said why).
    if (!view) return false;
    view->addToWindow();
    setFrameSize(static_cast<float>(view->getWidth()), static_cast<float>(view->getHeight()));
    // Set only once the view exists and is in the window, so a failed init leaves isOpenGLReady
    // false.
    _eaglview = view;
    return true;
}

void GLViewImpl::end() {
    // The director caller is destroyed first, then the view is detached; release may drop the last
    // reference, so nothing touches members after it.
    GEDirectorCaller::destroy();
    if (_eaglview) _eaglview->removeFromSuperview();
    _eaglview = nullptr;
    release();
}

bool GLViewImpl::isOpenGLReady() {
    return _eaglview != nullptr;
}

void GLViewImpl::swapBuffers() {
    if (_eaglview) _eaglview->swapBuffers();
}

void GLViewImpl::setIMEKeyboardState(bool open) {
    if (!_eaglview) return;
    if (open) {
        _eaglview->becomeFirstResponder();
    } else {
        _eaglview->resignFirstResponder();
    }
}

bool GLViewImpl::setContentScaleFactor(float scale) {
    // The scale is stored even without a view, and the result is always true; a layout pass is
    // requested only when there is a view.
    _scaleX = _scaleY = scale;
    if (_eaglview) _eaglview->setNeedsLayout();
    return true;
}

float GLViewImpl::getContentScaleFactor() const {
    // Reports the view's own factor, not the stored scale; 1 when there is no view.
    return _eaglview ? _eaglview->contentScaleFactor() : 1.0f;
}

bool GLViewImpl::isRetinaDisplay() const {
    // Exact comparison: a factor of 3 gives false.
    return getContentScaleFactor() == 2.0f;
}

}  // namespace ge
