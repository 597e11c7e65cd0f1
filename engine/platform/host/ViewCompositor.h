#pragma once

#include <cstdint>
#include <map>

namespace ge::host {

class SubviewList;
struct ViewImage;

// Draws the subviews of a platform view over its GL surface: into the
// framebuffer bound when compose() is called, after the frame itself was drawn
// and before it is presented, as the system would lay views over the GL layer.
// It leaves the GL state as it found it. Its GL objects belong to the context
// current when it first draws, which must be current again when it is destroyed.
class ViewCompositor {
  public:
    ViewCompositor() = default;
    ~ViewCompositor();
    ViewCompositor(const ViewCompositor&) = delete;
    ViewCompositor& operator=(const ViewCompositor&) = delete;

    // Draws every shown subview, bottom to top; frames in points are scaled to
    // pixels by scale into a framebuffer of width x height pixels.
    void compose(const SubviewList& views, float scale, int width, int height);

  private:
    class Canvas;
    struct Uploaded {
        unsigned texture = 0;
        uint64_t generation = 0;
        bool used = false;
    };
    bool prepare();
    unsigned textureFor(const ViewImage& image);

    unsigned program_ = 0;
    unsigned buffer_ = 0;
    int positionAttribute_ = -1;
    int texCoordAttribute_ = -1;
    int textureUniform_ = -1;
    int colorUniform_ = -1;
    int modeUniform_ = -1;
    unsigned whiteTexture_ = 0;
    bool failed_ = false;
    std::map<const ViewImage*, Uploaded> textures_;
};

}  // namespace ge::host
