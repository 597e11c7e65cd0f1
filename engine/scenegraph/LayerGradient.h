#pragma once

#include "scenegraph/LayerColor.h"

namespace ge {

// A colour layer whose corners run from a start colour (the node's colour) to an
// end colour along a direction.
class LayerGradient : public LayerColor {
  public:
    // Opaque black to opaque black.
    static LayerGradient* create();
    static LayerGradient* create(const Color4B& start, const Color4B& end);
    static LayerGradient* create(const Color4B& start, const Color4B& end, const Vec2& vector);
    ~LayerGradient() override;

    bool init() override;
    virtual bool initWithColor(const Color4B& start, const Color4B& end);
    virtual bool initWithColor(const Color4B& start, const Color4B& end, const Vec2& vector);
    using LayerColor::initWithColor;

    std::string getDescription() const override;

    void setStartColor(const Color3B& color) { setColor(color); }
    const Color3B& getStartColor() const { return realColor; }
    void setEndColor(const Color3B& color);
    const Color3B& getEndColor() const { return endColor; }
    uint8_t getStartOpacity() const { return startOpacity; }
    uint8_t getEndOpacity() const { return endOpacity; }
    void setVector(const Vec2& vector);
    const Vec2& getVector() const { return alongVector; }
    // On: the two corners furthest apart along the direction get exactly the start and end colours.
    void setCompressedInterpolation(bool compressed);
    bool isCompressedInterpolation() const { return compressedInterpolation; }

  protected:
    LayerGradient();
    void updateColor() override;

    Color3B endColor{0, 0, 0};
    uint8_t startOpacity = 255;
    uint8_t endOpacity = 255;
    Vec2 alongVector{0, -1};
    bool compressedInterpolation = true;
};

}  // namespace ge
