/*
 * Keeps the frame that a GL context presents headless. frameStorage hands the context a buffer
 * sized for the frame and marks it unarranged. The first read through presentedFrame or
 * savePresentedFrame then flips its rows top first and, for an opaque layer, sets every alpha to
 * 255, once per presented frame. Bounds and scale are clamped, so the pixel size is never
 * negative.
 */
#include "platform/host/DrawableLayer.h"

#include "foundation/Log.h"
#include "platform/host/PngFile.h"
#include "platform/host/Window.h"

#include <cstring>

namespace ge::host {

// The window keeps a plain pointer to the layer it last presented; clearing it here keeps the
// window from reading a destroyed layer.
DrawableLayer::~DrawableLayer() {
    Window* window = Window::instance();
    if (window && window->lastPresentedLayer() == this) window->setLastPresentedLayer(nullptr);
}

void DrawableLayer::setBounds(float widthPoints, float heightPoints) {
    width_ = widthPoints > 0.0f ? widthPoints : 0.0f;
    height_ = heightPoints > 0.0f ? heightPoints : 0.0f;
}

void DrawableLayer::setContentsScale(float scale) {
    scale_ = scale > 0.0f ? scale : 1.0f;
}

// Truncates: bounds of 100.3 points at scale 3 give 300.9, so 300 pixels.
int DrawableLayer::pixelWidth() const {
    return static_cast<int>(width_ * scale_);
}

int DrawableLayer::pixelHeight() const {
    return static_cast<int>(height_ * scale_);
}

const std::vector<uint8_t>& DrawableLayer::presentedFrame() const {
    arrangeFrame();
    return frame_;
}

bool DrawableLayer::savePresentedFrame(const std::string& path) const {
    // A frame presented with a zero width or height leaves the buffer empty and also counts as
    // none.
    if (frame_.empty()) {
        ge::log("host layer: cannot save %s: no frame was presented headless", path.c_str());
        return false;
    }
    arrangeFrame();
    return writePngFile(path, frame_.data(), frameWidth_, frameHeight_);
}

uint8_t* DrawableLayer::frameStorage(int width, int height) {
    // width × 4 × height bytes; resizing only when that count changes keeps one allocation while
    // the size holds.
    const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    if (frame_.size() != bytes) frame_.resize(bytes);
    frameWidth_ = width;
    frameHeight_ = height;
    // The context is about to fill the buffer with rows from the bottom, so the next read must
    // flip it again.
    arranged_ = false;
    return frame_.data();
}

void DrawableLayer::arrangeFrame() const {
    if (arranged_) return;
    arranged_ = true;
    const size_t rowBytes = static_cast<size_t>(frameWidth_) * 4;
    std::vector<uint8_t> row(rowBytes);
    // Swaps row pairs from the outside in; the middle row of an odd height stays put, and a height
    // of 0 or 1 swaps nothing.
    for (int top = 0, bottom = frameHeight_ - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = frame_.data() + rowBytes * static_cast<size_t>(top);
        uint8_t* b = frame_.data() + rowBytes * static_cast<size_t>(bottom);
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    // An opaque layer shows its colours whatever alpha was drawn; the kept frame
    // (and the picture saved from it) must look the same.
    if (opaque_) {
        uint8_t* end = frame_.data() + frame_.size();
        for (uint8_t* alpha = frame_.data() + 3; alpha < end; alpha += 4) *alpha = 255;
    }
}

}  // namespace ge::host
