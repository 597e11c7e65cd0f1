/*
 * Draws a grid of equal items cut from one texture by handing a texture atlas's quads to the
 * renderer in a single quad command. initWithTexture builds the atlas, picks the blend function
 * from the texture's premultiplied alpha and counts how many items fit; subclasses then fill the
 * quads. Colour and opacity are coupled: while opacity modifies RGB, the node colour is the
 * unmodified colour scaled by opacity, and the unmodified one is kept apart for getColor.
 */
#include "content/AtlasNode.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "platform/GL.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <new>

namespace ge {

AtlasNode::~AtlasNode() {
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
}

bool AtlasNode::initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, ssize_t itemsToRender) {
    _itemWidth = tileWidth;
    _itemHeight = tileHeight;
    _colorUnmodified = Color3B::WHITE;
    _isOpacityModifyRGB = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    // The new atlas is built before the old one is released, so a failed init keeps the previous
    // atlas, though the item size, colour and blend fields above are already overwritten.
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas == nullptr) {
        return false;
    }
    if (!atlas->initWithTexture(texture, itemsToRender)) {
        log("AtlasNode: init: the texture atlas for %zd items cannot be made", static_cast<size_t>(itemsToRender));
        atlas->release();
        return false;
    }
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    _textureAtlas = atlas;

    updateBlendFunc();
    setOpacityModifyRGB(_textureAtlas->getTexture() != nullptr && _textureAtlas->getTexture()->hasPremultipliedAlpha());
    // Needs the atlas in place, since it measures the atlas's texture.
    calculateMaxItems();
    _quadsToDraw = itemsToRender;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    return true;
}

void AtlasNode::calculateMaxItems() {
    Texture2D* texture = getTexture();
    if (texture == nullptr || _itemWidth <= 0 || _itemHeight <= 0) {
        _itemsPerRow = _itemsPerColumn = 0;
        return;
    }
    // Example: a 256x128 texture with 32x16 items gives 8 per row and 8 per column; fractional
    // leftovers are dropped.
    const Size size = _ignoreContentScaleFactor ? texture->getContentSizeInPixels() : texture->getContentSize();
    _itemsPerColumn = static_cast<int>(size.height / _itemHeight);
    _itemsPerRow = static_cast<int>(size.width / _itemWidth);
}

void AtlasNode::updateBlendFunc() {
    Texture2D* texture = getTexture();
    if (texture == nullptr || texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void AtlasNode::setTextureAtlas(TextureAtlas* textureAtlas) {
    if (textureAtlas != nullptr) {
        // Retain before release, so passing the atlas already held does not free it.
        textureAtlas->retain();
    }
    if (_textureAtlas != nullptr) {
        _textureAtlas->release();
    }
    _textureAtlas = textureAtlas;
}

Texture2D* AtlasNode::getTexture() const {
    return _textureAtlas == nullptr ? nullptr : _textureAtlas->getTexture();
}

void AtlasNode::setTexture(Texture2D* texture) {
    if (_textureAtlas == nullptr) {
        return;
    }
    _textureAtlas->setTexture(texture);
    updateBlendFunc();
    setOpacityModifyRGB(texture != nullptr && texture->hasPremultipliedAlpha());
}

void AtlasNode::setColor(const Color3B& color) {
    _colorUnmodified = color;
    Color3B tmp = color;
    if (_isOpacityModifyRGB) {
        // Integer scaling by the displayed opacity: colour (200, 100, 50) at opacity 128 becomes
        // (100, 50, 25); opacity 255 leaves it unchanged.
        tmp.r = static_cast<uint8_t>(tmp.r * displayedOpacity / 255);
        tmp.g = static_cast<uint8_t>(tmp.g * displayedOpacity / 255);
        tmp.b = static_cast<uint8_t>(tmp.b * displayedOpacity / 255);
    }
    Node::setColor(tmp);
}

const Color3B& AtlasNode::getColor() const {
    return _isOpacityModifyRGB ? _colorUnmodified : Node::getColor();
}

void AtlasNode::setOpacity(uint8_t opacity) {
    Node::setOpacity(opacity);
    if (_isOpacityModifyRGB) {
        setColor(_colorUnmodified);
    }
}

void AtlasNode::setOpacityModifyRGB(bool isOpacityModifyRGB) {
    // Read through getColor before the flag flips, so the visible colour survives the mode change
    // and is stored again, scaled or unscaled.
    const Color3B oldColor = getColor();
    _isOpacityModifyRGB = isOpacityModifyRGB;
    setColor(oldColor);
}

void AtlasNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    if (_textureAtlas == nullptr || _textureAtlas->getTexture() == nullptr) {
        return;
    }
    // Never hand the renderer more quads than the atlas holds.
    const ssize_t count = std::min(std::max<ssize_t>(_quadsToDraw, 0), _textureAtlas->getCapacity());
    // The clamp turns -5 into 0, and 100 into 64 for an atlas of capacity 64. The command is a
    // member because the renderer receives only its address.
    _quadCommand.init(_globalZOrder, _textureAtlas->getTexture()->getName(), getGLProgramState(), _blendFunc,
                      _textureAtlas->getQuads(), count, transform, flags);
    renderer->addCommand(&_quadCommand);
}

}  // namespace ge
