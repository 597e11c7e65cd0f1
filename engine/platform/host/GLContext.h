#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ge::host {

class DrawableLayer;

// An OpenGL ES 2.0 rendering context on the host window's surface (EGL through
// SDL). Contexts made while another is current share its objects when asked.
// The context gives colour renderbuffers their storage from a drawable layer
// and presents them: into the window, scaled to fit, or headless into the
// layer's kept frame.
class GLContext {
  public:
    // Null (logged) when the host window is not open or the driver refuses an
    // ES 2 context. The new context is not made current.
    static std::unique_ptr<GLContext> create(GLContext* shareWith = nullptr);
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes the context current on this thread (null: none). False when GL refuses.
    static bool setCurrent(GLContext* context);
    static GLContext* current();

    // Gives the renderbuffer bound to target (GL_RENDERBUFFER) storage of the
    // layer's pixel size and colour format, and remembers the pair for presenting.
    bool renderbufferStorageFromDrawable(unsigned target, DrawableLayer* layer);
    // Shows the renderbuffer bound to target. False (logged) when it has no
    // drawable storage from this context.
    bool presentRenderbuffer(unsigned target);

  private:
    GLContext() = default;
    bool presentToWindow(DrawableLayer& layer, int width, int height);
    void keepFrame(DrawableLayer& layer, int width, int height);

    void* context_ = nullptr;
    unsigned readFramebuffer_ = 0;
    std::map<unsigned, DrawableLayer*> drawables_;
    bool warnedNoBlit_ = false;
};

}  // namespace ge::host
