#pragma once

#include "foundation/Size.h"

#include <string>

namespace ge::host {
class DrawableLayer;
class GLContext;
}  // namespace ge::host

// What the platform GL view needs of the object that owns its GL context and
// on-screen framebuffer.
class GEESRenderer {
  public:
    virtual ~GEESRenderer() = default;
    virtual bool initWithDepthFormat(unsigned int depthFormat, unsigned int pixelFormat,
                                     ge::host::GLContext* sharegroup, bool multiSampling,
                                     unsigned int numberOfSamples) = 0;
    virtual bool resizeFromLayer(ge::host::DrawableLayer* layer) = 0;
    virtual ge::host::GLContext* context() const = 0;
    virtual ge::Size backingSize() const = 0;
    virtual unsigned int colorRenderBuffer() const = 0;
    virtual unsigned int defaultFrameBuffer() const = 0;
    virtual unsigned int msaaFrameBuffer() const = 0;
    virtual unsigned int msaaColorBuffer() const = 0;
};
