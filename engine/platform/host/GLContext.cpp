#include "platform/host/GLContext.h"

#include "foundation/Log.h"
#include "platform/host/DrawableLayer.h"
#include "platform/host/GLExtensions.h"
#include "platform/host/Window.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <vector>

namespace ge::host {

namespace {

// Core in OpenGL ES 3, the only way here to copy a renderbuffer into the window.
constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;
constexpr GLenum kReadFramebufferBinding = 0x8CAA;

GLContext* gCurrent = nullptr;

SDL_Window* hostWindow() {
    Window* window = Window::instance();
    return window ? static_cast<SDL_Window*>(window->nativeHandle()) : nullptr;
}

// Keeps the GL driver's libraries mapped until the process ends. The video
// subsystem unloads them when the window closes; allocations the driver never
// frees would then show in the leak report without a library name to tell them
// from ours.
void keepDriverLoaded() {
    static bool done = false;
    if (done) return;
    done = true;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (!name || !*name) return 0;
            for (const char* part : {"mesa", "gallium", "_dri", "LLVM", "glapi"}) {
                if (std::strstr(name, part)) {
                    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                    break;
                }
            }
            return 0;
        },
        nullptr);
}

}  // namespace

std::unique_ptr<GLContext> GLContext::create(GLContext* shareWith) {
    SDL_Window* window = hostWindow();
    if (!window) {
        ge::log("host GL: cannot create a context: the host window is not open");
        return nullptr;
    }
    GLContext* previous = gCurrent;
    if (shareWith) setCurrent(shareWith);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, shareWith ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        ge::log("host GL: cannot create an OpenGL ES 2.0 context: %s", SDL_GetError());
        setCurrent(previous);
        return nullptr;
    }
    keepDriverLoaded();
    std::unique_ptr<GLContext> result(new GLContext());
    result->context_ = context;
    // SDL makes a new context current; the caller decides what is current.
    gCurrent = result.get();
    setCurrent(previous);
    return result;
}

GLContext::~GLContext() {
    SDL_Window* window = hostWindow();
    if (readFramebuffer_ && window) {
        GLContext* previous = gCurrent == this ? nullptr : gCurrent;
        if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) == 0) {
            glDeleteFramebuffers(1, &readFramebuffer_);
        }
        gCurrent = this;
        setCurrent(previous);
    }
    if (gCurrent == this) setCurrent(nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    GLExtensions::reset();
}

bool GLContext::setCurrent(GLContext* context) {
    SDL_Window* window = hostWindow();
    if (!window) {
        gCurrent = nullptr;
        return context == nullptr;
    }
    if (SDL_GL_MakeCurrent(window, context ? static_cast<SDL_GLContext>(context->context_) : nullptr) != 0) {
        ge::log("host GL: cannot make the context current: %s", SDL_GetError());
        return false;
    }
    gCurrent = context;
    return true;
}

GLContext* GLContext::current() {
    return gCurrent;
}

bool GLContext::renderbufferStorageFromDrawable(unsigned target, DrawableLayer* layer) {
    if (gCurrent != this || !layer) {
        ge::log("host GL: renderbuffer storage needs a drawable and this context current");
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    if (renderbuffer == 0) {
        ge::log("host GL: renderbuffer storage: no renderbuffer is bound");
        return false;
    }
    GLenum format = layer->colorFormat() == DrawableLayer::ColorFormat::RGB565 ? GL_RGB565 : GL_RGBA8_OES;
    glRenderbufferStorage(target, format, layer->pixelWidth(), layer->pixelHeight());
    drawables_[static_cast<unsigned>(renderbuffer)] = layer;
    return true;
}

bool GLContext::presentRenderbuffer(unsigned target) {
    if (gCurrent != this) {
        ge::log("host GL: present needs this context current");
        return false;
    }
    GLint renderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    auto it = drawables_.find(static_cast<unsigned>(renderbuffer));
    if (it == drawables_.end()) {
        ge::log("host GL: present: renderbuffer %d has no drawable storage", renderbuffer);
        return false;
    }
    DrawableLayer& layer = *it->second;
    GLint width = 0, height = 0;
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(target, GL_RENDERBUFFER_HEIGHT, &height);

    // Read through a framebuffer of our own, leaving the engine's bindings as they were.
    GLint drawBinding = 0, readBinding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawBinding);
    bool es3 = GLExtensions::isES3();
    if (es3) glGetIntegerv(kReadFramebufferBinding, &readBinding);
    if (!readFramebuffer_) glGenFramebuffers(1, &readFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);

    bool ok = true;
    Window* window = Window::instance();
    if (width > 0 && height > 0 && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        if (window && !window->isHeadless()) {
            // Nothing is drawn to a window whose display has gone.
            ok = !window->isDisplayLost() && presentToWindow(layer, width, height);
        } else {
            keepFrame(layer, width, height);
        }
    }
    // Presenting to the window rebound the draw framebuffer; detach from our own.
    glBindFramebuffer(GL_FRAMEBUFFER, readFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawBinding));
    if (es3) glBindFramebuffer(kReadFramebuffer, static_cast<GLuint>(readBinding));
    if (ok && window && !window->isHeadless()) SDL_GL_SwapWindow(hostWindow());
    layer.countPresent();
    if (window) window->framePresented(&layer);
    return ok;
}

void GLContext::keepFrame(DrawableLayer& layer, int width, int height) {
    // Read straight into the layer's frame, kept from frame to frame: a headless
    // run presents every frame.
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, layer.frameStorage(width, height));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
}

bool GLContext::presentToWindow(DrawableLayer& layer, int width, int height) {
    Window* window = Window::instance();
    FitRect place = window->screenPlacement();
    int drawableWidth = 0, drawableHeight = 0;
    window->drawableSize(drawableWidth, drawableHeight);

    // Clear and blit obey the scissor box and colour mask; the engine's values come back afterwards.
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat clearColor[4];
    GLboolean colorMask[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glBindFramebuffer(kDrawFramebuffer, 0);
    glViewport(0, 0, drawableWidth, drawableHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(kReadFramebuffer, readFramebuffer_);
    // The device screen's first row is at the top, as in the window: GL keeps both bottom-up.
    bool ok = GLExtensions::blitColor(width, height, place.x, drawableHeight - place.y - place.height, place.width,
                                      place.height);
    if (!ok && !warnedNoBlit_) {
        warnedNoBlit_ = true;
        ge::log("host GL: this driver cannot copy frames into the window (no OpenGL ES 3 blit)");
    }
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return true;
}

}  // namespace ge::host
