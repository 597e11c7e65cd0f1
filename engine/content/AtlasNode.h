#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Color.h"
#include "renderer/QuadCommand.h"
#include "scenegraph/Node.h"
#include "scenegraph/TextureProtocol.h"

#include <sys/types.h>

namespace ge {

class Texture2D;
class TextureAtlas;

// Equally sized items (glyphs, tiles) cut from one texture, all drawn from one
// texture atlas with one quad command. Subclasses fill the quads in updateAtlasValues.
class AtlasNode : public Node, public TextureProtocol {
  public:
    AtlasNode() = default;
    ~AtlasNode() override;

    // Item size in points; false only when the atlas cannot be allocated.
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, ssize_t itemsToRender);

    virtual void updateAtlasValues() {}

    // Measure the texture in pixels instead of points from the next item count on.
    void setIgnoreContentScaleFactor(bool ignoreContentScaleFactor) {
        _ignoreContentScaleFactor = ignoreContentScaleFactor;
    }

    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas);
    ssize_t getQuadsToDraw() const { return _quadsToDraw; }
    void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool isOpacityModifyRGB) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

  protected:
    void calculateMaxItems();
    void updateBlendFunc();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc{0, 0};
    ssize_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

}  // namespace ge
