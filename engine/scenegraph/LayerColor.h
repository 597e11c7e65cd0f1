#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Color.h"
#include "foundation/Vec2.h"
#include "foundation/Vec3.h"
#include "renderer/CustomCommand.h"
#include "scenegraph/BlendProtocol.h"
#include "scenegraph/Layer.h"

namespace ge {

// A layer that fills its rectangle with a colour: one four-vertex triangle strip
// whose corners are transformed on the processor when the command is queued.
class LayerColor : public Layer, public BlendProtocol {
  public:
    // Transparent black, window-sized.
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    ~LayerColor() override;

    bool init() override;
    virtual bool initWithColor(const Color4B& color);
    virtual bool initWithColor(const Color4B& color, float width, float height);

    std::string getDescription() const override;
    void setContentSize(const Size& size) override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;

    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }

  protected:
    LayerColor();

    void updateColor() override;
    void onDraw(const Mat4& transform, uint32_t flags);
    // Whether the layer is one colour, fully opaque, under a blend function that
    // then gives that colour whatever lies below.
    bool isOpaqueFill() const;
    // Whether the layer's quad covers every pixel centre of the viewport.
    bool coversViewport(const int viewport[4]) const;
    // Fills an opaque layer without drawing a quad where the viewport is still
    // plain: not at all when it is the same colour, by a clear when the layer
    // covers the viewport. False when the quad must be drawn.
    bool fillPlainly(Renderer* renderer);

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    // Corners in strip order: (0, 0), (w, 0), (0, h), (w, h).
    Vec2 squareVertices[4];
    Color4F squareColors[4];
    CustomCommand customCommand;
    Vec3 noMVPVertices[4];
};

}  // namespace ge
