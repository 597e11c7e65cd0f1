#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ge::host {

// The GL-drawable layer behind the platform view: its size in points and its
// content scale give the pixel size of the colour renderbuffer that a GL context
// allocates for it. Presenting a renderbuffer of this layer shows it in the host
// window or, headless, keeps the frame here so that it can be read or saved.
class DrawableLayer {
  public:
    DrawableLayer() = default;
    ~DrawableLayer();
    DrawableLayer(const DrawableLayer&) = delete;
    DrawableLayer& operator=(const DrawableLayer&) = delete;

    enum class ColorFormat { RGBA8, RGB565 };

    void setBounds(float widthPoints, float heightPoints);
    float boundsWidth() const { return width_; }
    float boundsHeight() const { return height_; }
    void setContentsScale(float scale);
    float contentsScale() const { return scale_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    bool isOpaque() const { return opaque_; }
    void setColorFormat(ColorFormat format) { format_ = format; }
    ColorFormat colorFormat() const { return format_; }
    void setRetainedBacking(bool retained) { retained_ = retained; }
    bool retainedBacking() const { return retained_; }

    // The drawable's size in pixels: bounds times scale, truncated.
    int pixelWidth() const;
    int pixelHeight() const;

    // The last frame presented headless: RGBA bytes, rows from the top.
    const std::vector<uint8_t>& presentedFrame() const;
    int presentedWidth() const { return frameWidth_; }
    int presentedHeight() const { return frameHeight_; }
    uint64_t presentCount() const { return presents_; }
    // Writes the last presented frame as a PNG file; false (logged) without a
    // frame or when the file cannot be written.
    bool savePresentedFrame(const std::string& path) const;

    // Called by the GL context when it presents a renderbuffer of this layer:
    // storage for the frame as GL reads it (RGBA, rows from the bottom), which
    // the context fills. One buffer serves the layer's life (it is sized anew
    // only when the frame's size changes); its rows are put top first, and an
    // opaque layer's alpha set, only when the frame is asked for.
    uint8_t* frameStorage(int width, int height);
    void countPresent() { ++presents_; }

  private:
    float width_ = 0.0f;
    float height_ = 0.0f;
    float scale_ = 1.0f;
    bool opaque_ = false;
    bool retained_ = false;
    ColorFormat format_ = ColorFormat::RGBA8;
    void arrangeFrame() const;

    // Mutable: the frame is arranged (rows top first) when it is first asked for.
    mutable std::vector<uint8_t> frame_;
    mutable bool arranged_ = true;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    uint64_t presents_ = 0;
};

}  // namespace ge::host
