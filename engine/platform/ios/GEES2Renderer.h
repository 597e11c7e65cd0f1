#pragma once

#include "platform/ios/GEESRenderer.h"

#include <memory>
#include <string>

// Owns the OpenGL ES 2 context of the platform GL view and the framebuffer that
// is presented: a colour renderbuffer whose storage comes from the view's layer,
// an optional depth (or packed depth-stencil) renderbuffer and, with
// multisampling, a multisampled framebuffer resolved into it at presentation.
class GEES2Renderer : public GEESRenderer {
  public:
    GEES2Renderer();
    ~GEES2Renderer() override;
    GEES2Renderer(const GEES2Renderer&) = delete;
    GEES2Renderer& operator=(const GEES2Renderer&) = delete;

    bool initWithDepthFormat(unsigned int depthFormat, unsigned int pixelFormat, ge::host::GLContext* sharegroup,
                             bool multiSampling, unsigned int numberOfSamples) override;
    bool resizeFromLayer(ge::host::DrawableLayer* layer) override;
    ge::host::GLContext* context() const override { return context_.get(); }
    ge::Size backingSize() const override;
    unsigned int colorRenderBuffer() const override { return colorRenderbuffer_; }
    unsigned int defaultFrameBuffer() const override { return defaultFramebuffer_; }
    unsigned int msaaFrameBuffer() const override { return msaaFramebuffer_; }
    unsigned int msaaColorBuffer() const override { return msaaColorbuffer_; }

    unsigned int depthBuffer() const { return depthBuffer_; }
    unsigned int samplesToUse() const { return samplesToUse_; }
    bool isMultiSampling() const { return multiSampling_; }
    std::string description() const;

  private:
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    unsigned int samplesToUse_ = 0;
    bool multiSampling_ = false;
    unsigned int depthFormat_ = 0;
    unsigned int pixelFormat_ = 0;
    unsigned int defaultFramebuffer_ = 0;
    unsigned int colorRenderbuffer_ = 0;
    unsigned int depthBuffer_ = 0;
    unsigned int msaaFramebuffer_ = 0;
    unsigned int msaaColorbuffer_ = 0;
    std::unique_ptr<ge::host::GLContext> context_;
};
