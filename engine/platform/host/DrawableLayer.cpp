#include "platform/host/DrawableLayer.h"

#include "foundation/Log.h"
#include "platform/host/PngFile.h"
#include "platform/host/Window.h"

#include <cstring>

namespace ge::host {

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

int DrawableLayer::pixelWidth() const {
    return static_cast<int>(width_ * scale_);
}

int DrawableLayer::pixelHeight() const {
    return static_cast<int>(height_ * scale_);
}

bool DrawableLayer::savePresentedFrame(const std::string& path) const {
    if (frame_.empty()) {
        ge::log("host layer: cannot save %s: no frame was presented headless", path.c_str());
        return false;
    }
    return writePngFile(path, frame_.data(), frameWidth_, frameHeight_);
}

void DrawableLayer::keepFrame(const uint8_t* rgbaBottomUp, int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    frame_.resize(rowBytes * static_cast<size_t>(height));
    uint8_t* out = frame_.data();
    for (int row = 0; row < height; ++row) {
        std::memcpy(out + rowBytes * row, rgbaBottomUp + rowBytes * (height - 1 - row), rowBytes);
    }
    // An opaque layer shows its colours whatever alpha was drawn; the kept frame
    // (and the picture saved from it) must look the same.
    if (opaque_) {
        uint8_t* end = out + frame_.size();
        for (uint8_t* alpha = out + 3; alpha < end; alpha += 4) *alpha = 255;
    }
    frameWidth_ = width;
    frameHeight_ = height;
}

}  // namespace ge::host
