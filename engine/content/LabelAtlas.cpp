/*
 * Builds a text label from a grid of character cells in one texture. initWithString stores the
 * first mapped code and hands off to setString, which grows the atlas when needed, stores the text
 * and calls updateAtlasValues. updateAtlasValues writes one quad per byte: texture coordinates for
 * the byte's cell, a position in points and the displayed colour. updateColor later rewrites only
 * the colours. Both loops and the draw count stop at the atlas capacity, while the content size
 * always covers the whole string.
 */
#include "content/LabelAtlas.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

#include <algorithm>
#include <new>

namespace ge {

LabelAtlas* LabelAtlas::create() {
    auto* label = new (std::nothrow) LabelAtlas();
    if (label == nullptr) {
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool LabelAtlas::initWithString(const std::string& string, Texture2D* texture, int itemWidth, int itemHeight,
                                int startCharMap) {
    // The string length becomes the initial quad capacity, so the first setString normally needs
    // no resize.
    if (!AtlasNode::initWithTexture(texture, itemWidth, itemHeight, static_cast<ssize_t>(string.size()))) {
        return false;
    }
    // Set before setString, because updateAtlasValues subtracts it from every byte.
    _mapStartChar = startCharMap;
    setString(string);
    return true;
}

void LabelAtlas::setString(const std::string& label) {
    ssize_t len = static_cast<ssize_t>(label.size());
    // Capacity only grows, so a shorter string keeps the larger buffer. If the resize fails, this
    // only logs and goes on with the old capacity.
    if (_textureAtlas != nullptr && _textureAtlas->getCapacity() < len && !_textureAtlas->resizeCapacity(len)) {
        log("LabelAtlas: setString: no room for %zd characters", static_cast<size_t>(len));
    }
    _string = label;
    updateAtlasValues();
    // Width counts every character even when fewer quads fit: 5 characters of 16-point cells give
    // a width of 80.
    setContentSize(Size(static_cast<float>(len * _itemWidth), static_cast<float>(_itemHeight)));
    // Matches the number of quads updateAtlasValues wrote, so no quad past capacity is drawn.
    _quadsToDraw = _textureAtlas == nullptr ? 0 : std::min(len, _textureAtlas->getCapacity());
}

void LabelAtlas::updateAtlasValues() {
    // The row and column division below needs a nonzero _itemsPerRow.
    if (_itemsPerRow == 0 || _textureAtlas == nullptr || _textureAtlas->getTexture() == nullptr) {
        return;
    }
    // Only as many characters as the atlas has room for are written.
    const ssize_t n = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getCapacity());
    Texture2D* texture = _textureAtlas->getTexture();
    const float textureWide = static_cast<float>(texture->getPixelsWide());
    const float textureHigh = static_cast<float>(texture->getPixelsHigh());
    // Item sizes are in points while the texture is in pixels, so cells are scaled unless the
    // content scale factor is ignored.
    const float scale = _ignoreContentScaleFactor ? 1.0f : DirectorServices::get()->getContentScaleFactor();
    const float itemWidthInPixels = _itemWidth * scale;
    const float itemHeightInPixels = _itemHeight * scale;
    const Color4B color(displayedColor.r, displayedColor.g, displayedColor.b, displayedOpacity);

    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    for (ssize_t i = 0; i < n; ++i) {
        // The subtraction wraps modulo 256: with start code 48, byte 51 gives cell 3, and byte 47
        // gives cell 255.
        const auto cell = static_cast<unsigned char>(static_cast<unsigned char>(_string[i]) - _mapStartChar);
        // Cells are counted row by row: with 10 items per row, cell 23 is row 2, column 3.
        const int row = cell / _itemsPerRow;
        const int col = cell % _itemsPerRow;

        // Each cell is inset by half a pixel on every side: a 16-pixel cell in column 1 of a
        // 256-pixel texture gives left 33/512 and right = left + 15/256. Row 0 is the top of the
        // texture.
        const float left = (2 * col * itemWidthInPixels + 1) / (2 * textureWide);
        const float right = left + (itemWidthInPixels * 2 - 2) / (2 * textureWide);
        const float top = (2 * row * itemHeightInPixels + 1) / (2 * textureHigh);
        const float bottom = top + (itemHeightInPixels * 2 - 2) / (2 * textureHigh);

        V3F_C4B_T2F_Quad& quad = quads[i];
        quad.tl.texCoords = {left, top};
        quad.tr.texCoords = {right, top};
        quad.bl.texCoords = {left, bottom};
        quad.br.texCoords = {right, bottom};

        // Vertices are in points with the origin at bottom left; character i spans i*itemWidth to
        // (i+1)*itemWidth.
        const float x0 = static_cast<float>(i * _itemWidth);
        const float x1 = static_cast<float>((i + 1) * _itemWidth);
        const float y1 = static_cast<float>(_itemHeight);
        quad.bl.vertices = Vec3(x0, 0, 0);
        quad.br.vertices = Vec3(x1, 0, 0);
        quad.tl.vertices = Vec3(x0, y1, 0);
        quad.tr.vertices = Vec3(x1, y1, 0);
        quad.tl.colors = quad.tr.colors = quad.bl.colors = quad.br.colors = color;
    }
    // The total quad count only grows here; setString's _quadsToDraw limits what is drawn.
    if (n > 0 && _textureAtlas->getTotalQuads() < n) {
        _textureAtlas->increaseTotalQuadsWith(n - _textureAtlas->getTotalQuads());
    }
}

void LabelAtlas::updateColor() {
    if (_textureAtlas == nullptr) {
        return;
    }
    Color4B color(displayedColor.r, displayedColor.g, displayedColor.b, displayedOpacity);
    // Premultiplies the colour by opacity: with opacity 128, red 255 becomes 255*128/255 = 128.
    if (_isOpacityModifyRGB) {
        color.r = static_cast<uint8_t>(color.r * displayedOpacity / 255);
        color.g = static_cast<uint8_t>(color.g * displayedOpacity / 255);
        color.b = static_cast<uint8_t>(color.b * displayedOpacity / 255);
    }
    V3F_C4B_T2F_Quad* quads = _textureAtlas->getQuads();
    const ssize_t n = std::min(static_cast<ssize_t>(_string.size()), _textureAtlas->getCapacity());
    for (ssize_t i = 0; i < n; ++i) {
        quads[i].tl.colors = quads[i].tr.colors = quads[i].bl.colors = quads[i].br.colors = color;
        // Each recoloured quad is passed back to the atlas at its own index.
        _textureAtlas->updateQuad(&quads[i], i);
    }
}

std::string LabelAtlas::getDescription() const {
    return formatString("<LabelAtlas | Tag = %d, Label = '%s'>", _tag, _string.c_str());
}

}  // namespace ge
