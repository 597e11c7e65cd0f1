/*
 * Colours a LayerColor's four corners along a direction. The node's colour is the start colour,
 * while the end colour, both opacities and the direction are held here. updateColor overwrites the
 * corner colours the base class draws with, and each setter recomputes them at once.
 */
#include "scenegraph/LayerGradient.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace ge {

LayerGradient::LayerGradient() = default;

LayerGradient::~LayerGradient() = default;

LayerGradient* LayerGradient::create() {
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer && layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end) {
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer && layer->initWithColor(start, end)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

LayerGradient* LayerGradient::create(const Color4B& start, const Color4B& end, const Vec2& vector) {
    auto* layer = new (std::nothrow) LayerGradient();
    if (layer && layer->initWithColor(start, end, vector)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool LayerGradient::init() {
    return initWithColor(Color4B(0, 0, 0, 255), Color4B(0, 0, 0, 255));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end) {
    return initWithColor(start, end, Vec2(0, -1));
}

bool LayerGradient::initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector) {
    // The fields are set before the base init because that init calls updateColor, which
    // dispatches here. The start alpha goes to startOpacity, and the node's own opacity is set to
    // 255.
    endColor = Color3B(end.r, end.g, end.b);
    endOpacity = end.a;
    startOpacity = start.a;
    alongVector = vector;
    compressedInterpolation = true;
    return LayerColor::initWithColor(Color4B(start.r, start.g, start.b, 255));
}

std::string LayerGradient::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<LayerGradient | Tag = %d>", _tag);
    return text;
}

void LayerGradient::setEndColor(const Color3B& color) {
    endColor = color;
    updateColor();
}

void LayerGradient::setVector(const Vec2& vector) {
    alongVector = vector;
    updateColor();
}

void LayerGradient::setCompressedInterpolation(bool compressed) {
    compressedInterpolation = compressed;
    updateColor();
}

void LayerGradient::updateColor() {
    LayerColor::updateColor();

    float h = std::sqrt(alongVector.x * alongVector.x + alongVector.y * alongVector.y);
    // A zero vector keeps the uniform colour the base version wrote.
    if (h == 0) return;

    const float c = 1.4142135f;
    float ux = alongVector.x / h;
    float uy = alongVector.y / h;
    // Scales the unit vector so that |ux| + |uy| equals c. For example, (0, -1) becomes (0,
    // -1.414), while (1, 1) stays as it was.
    if (compressedInterpolation) {
        float stretch = 1.0f / (std::fabs(ux) + std::fabs(uy));
        ux = ux * stretch * c;
        uy = uy * stretch * c;
    }

    // Both alphas are scaled by the displayed opacity: opacity 255 with a start opacity of 128
    // gives a start alpha of about 0.502.
    float opacity = displayedOpacity / 255.0f;
    Color4F start(displayedColor.r / 255.0f, displayedColor.g / 255.0f, displayedColor.b / 255.0f,
                  opacity * startOpacity / 255.0f);
    Color4F end(endColor.r / 255.0f, endColor.g / 255.0f, endColor.b / 255.0f, opacity * endOpacity / 255.0f);

    // t runs from 1 for the corner furthest against the direction to 0 for the one furthest along
    // it. With (0, -1) compressed, corners 0 and 1 get t 0, the end colour, and corners 2 and 3
    // get t 1, the start colour. Uncompressed, these become about 0.146 and 0.854.
    const float t[4] = {(c + ux + uy) / (2.0f * c), (c - ux + uy) / (2.0f * c), (c + ux - uy) / (2.0f * c),
                        (c - ux - uy) / (2.0f * c)};
    for (int i = 0; i < 4; ++i) {
        squareColors[i].r = end.r + (start.r - end.r) * t[i];
        squareColors[i].g = end.g + (start.g - end.g) * t[i];
        squareColors[i].b = end.b + (start.b - end.b) * t[i];
        squareColors[i].a = end.a + (start.a - end.a) * t[i];
    }
}

}  // namespace ge
