/*
 * Creates an OpenGL ES 2 context (sharing objects with the given sharegroup), the presented
 * framebuffer with its layer-backed colour renderbuffer, and, when asked for and supported, a
 * multisampled framebuffer and a depth renderbuffer. initWithDepthFormat must run first: it makes
 * the context current, generates the framebuffer and colour renderbuffer names and decides the
 * sample count. resizeFromLayer then gives the colour renderbuffer its storage from the layer and
 * rebuilds the size-dependent multisampled colour and depth storage at that size, each time the
 * layer changes. The destructor deletes every name with the owned context current and then puts
 * back the context that was current before.
 */
#include "platform/ios/GEES2Renderer.h"

#include "foundation/Log.h"
#include "platform/GL.h"
#include "platform/host/DrawableLayer.h"
#include "platform/host/GLContext.h"
#include "platform/ios/GLErrorReport.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr GLenum kMaxSamples = 0x8D57;       // GL_MAX_SAMPLES_APPLE
constexpr GLenum kDepth24Stencil8 = 0x88F0;  // GL_DEPTH24_STENCIL8_OES

const char* const kInitName =
    "-[GEES2Renderer initWithDepthFormat:withPixelFormat:withSharegroup:withMultiSampling:withNumberOfSamples:]";
const char* const kResizeName = "-[GEES2Renderer resizeFromLayer:]";

// The multisample limit, 0 where the driver has no multisampled renderbuffers.
// A refused query leaves an error behind, drained so that no later check trips on it.
GLint maxSamples() {
    // Without the multisample extension the limit is not queried at all, so no error is raised.
    if (!ge::host::GLExtensions::hasMultisample()) return 0;
    GLint value = 0;
    glGetIntegerv(kMaxSamples, &value);
    bool failed = false;
    while (glGetError() != GL_NO_ERROR) failed = true;
    return failed ? 0 : value;
}

}  // namespace

GEES2Renderer::GEES2Renderer() = default;

bool GEES2Renderer::initWithDepthFormat(unsigned int depthFormat, unsigned int pixelFormat,
                                        ge::host::GLContext* sharegroup, bool multiSampling,
                                        unsigned int numberOfSamples) {
    // On failure the context is dropped, so resizeFromLayer and the destructor later find no
    // context and do no GL work.
    context_ = ge::host::GLContext::create(sharegroup);
    if (!context_ || !ge::host::GLContext::setCurrent(context_.get())) {
        context_.reset();
        return false;
    }
    depthFormat_ = depthFormat;
    pixelFormat_ = pixelFormat;
    multiSampling_ = multiSampling;

    glGenFramebuffers(1, &defaultFramebuffer_);
    // Returns false but keeps the context; names already generated are deleted by the destructor.
    if (!defaultFramebuffer_) return geSurfaceAssertionFailed("Can't create default frame buffer", __FILE__, __LINE__);
    glGenRenderbuffers(1, &colorRenderbuffer_);
    if (!colorRenderbuffer_) return geSurfaceAssertionFailed("Can't create default render buffer", __FILE__, __LINE__);
    glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // The colour renderbuffer has no storage yet; it gets storage in resizeFromLayer, so the
    // framebuffer is not complete before then.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRenderbuffer_);

    if (multiSampling_) {
        GLint limit = maxSamples();
        if (limit <= 0) {
            ge::log("GEES2Renderer: this driver has no multisampled renderbuffers; drawing without multisampling");
            multiSampling_ = false;
        } else {
            // The smaller of the driver limit and the request: with a limit of 4, a request for 8
            // uses 4 and a request for 2 uses 2.
            samplesToUse_ =
                static_cast<unsigned int>(limit) < numberOfSamples ? static_cast<unsigned int>(limit) : numberOfSamples;
            glGenFramebuffers(1, &msaaFramebuffer_);
            if (!msaaFramebuffer_)
                return geSurfaceAssertionFailed("Can't create default MSAA frame buffer", __FILE__, __LINE__);
            // Left bound as the draw target; its colour and depth attachments are only added in
            // resizeFromLayer, once the size is known.
            glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
        }
    }
    // A pending GL error is only logged; initialisation still reports success.
    geReportGLError(kInitName, __LINE__);
    return true;
}

bool GEES2Renderer::resizeFromLayer(ge::host::DrawableLayer* layer) {
    if (!context_) return false;
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // The layer sets the size of the colour storage, and the width and height are read back from
    // the renderbuffer, so the backing size always follows the layer in pixels.
    context_->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &backingWidth_);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &backingHeight_);

    if (multiSampling_) {
        // The multisampled colour buffer depends on the size, so it is deleted and made anew at
        // every resize rather than reused.
        if (msaaColorbuffer_) {
            glDeleteRenderbuffers(1, &msaaColorbuffer_);
            msaaColorbuffer_ = 0;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
        glGenRenderbuffers(1, &msaaColorbuffer_);
        if (!msaaColorbuffer_) return geSurfaceAssertionFailed("Can't create MSAA color buffer", __FILE__, __LINE__);
        glBindRenderbuffer(GL_RENDERBUFFER, msaaColorbuffer_);
        // Same sample count chosen at init and the pixel format given there, at the backing size
        // just read, so it matches the colour renderbuffer it is resolved into.
        ge::host::GLExtensions::renderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<int>(samplesToUse_),
                                                               pixelFormat_, backingWidth_, backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColorbuffer_);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // An incomplete multisampled framebuffer ends the resize before any depth buffer is set
        // up.
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            ge::log("GEES2Renderer: the multisampled framebuffer is incomplete (0x%04X)", status);
            return false;
        }
    }
    geReportGLError(kResizeName, __LINE__);

    if (depthFormat_) {
        // The depth renderbuffer name is kept across resizes; only its storage is reallocated
        // below.
        if (!depthBuffer_) {
            glGenRenderbuffers(1, &depthBuffer_);
            if (!depthBuffer_) return geSurfaceAssertionFailed("Can't create depth buffer", __FILE__, __LINE__);
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        // With multisampling the depth storage uses the same sample count, because every
        // attachment of one framebuffer must have the same number of samples for it to be
        // complete.
        if (multiSampling_) {
            ge::host::GLExtensions::renderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<int>(samplesToUse_),
                                                                   depthFormat_, backingWidth_, backingHeight_);
        } else {
            glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
        }
        // Depth goes with the framebuffer the view draws into, whatever was bound before.
        glBindFramebuffer(GL_FRAMEBUFFER, multiSampling_ ? msaaFramebuffer_ : defaultFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // A packed depth-stencil format serves both attachment points with the same renderbuffer.
        if (depthFormat_ == kDepth24Stencil8) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        }
        // Puts the colour renderbuffer back as the bound renderbuffer after the depth buffer took
        // its place.
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    }
    geReportGLError(kResizeName, __LINE__);

    // Checks whichever framebuffer is bound now: the multisampled one with multisampling,
    // otherwise the default one bound at init or just above.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        ge::log("GEES2Renderer: the framebuffer is incomplete (0x%04X)", status);
        return false;
    }
    return true;
}

// The backing size in pixels, 0 by 0 before the first successful resize.
ge::Size GEES2Renderer::backingSize() const {
    return ge::Size(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_));
}

// Gives text such as "<GEES2Renderer = 0A1B2C3D | size = 640x1136>", cut to fit the 96-byte
// buffer.
std::string GEES2Renderer::description() const {
    char text[96];
    std::snprintf(text, sizeof(text), "<%s = %08X | size = %ix%i>", "GEES2Renderer",
                  static_cast<unsigned int>(reinterpret_cast<uintptr_t>(this)), backingWidth_, backingHeight_);
    return text;
}

GEES2Renderer::~GEES2Renderer() {
    // Without a context no GL names were ever generated, so there is nothing to delete.
    if (!context_) return;
    ge::host::GLContext* previous = ge::host::GLContext::current();
    // The names belong to this context; delete them with it current.
    ge::host::GLContext::setCurrent(context_.get());
    // Zero names were never generated and are skipped; after deletion all are set to 0.
    if (defaultFramebuffer_) glDeleteFramebuffers(1, &defaultFramebuffer_);
    if (msaaFramebuffer_) glDeleteFramebuffers(1, &msaaFramebuffer_);
    if (colorRenderbuffer_) glDeleteRenderbuffers(1, &colorRenderbuffer_);
    if (depthBuffer_) glDeleteRenderbuffers(1, &depthBuffer_);
    if (msaaColorbuffer_) glDeleteRenderbuffers(1, &msaaColorbuffer_);
    defaultFramebuffer_ = msaaFramebuffer_ = colorRenderbuffer_ = depthBuffer_ = msaaColorbuffer_ = 0;
    // If this context was the current one it is about to be destroyed, so no context is left
    // current instead of a dangling one.
    ge::host::GLContext::setCurrent(previous == context_.get() ? nullptr : previous);
    context_.reset();
}
