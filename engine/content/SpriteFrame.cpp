/*
 * Builds and copies sprite frames. Set-up stores the pixel rectangle, rotation flag, trim offset
 * and untrimmed size as given, then derives each point value by dividing by the director's content
 * scale factor. A frame holds its texture through a retain that setTexture and the destructor
 * balance. A frame set up from a file name alone asks the texture cache for its texture on every
 * getTexture call instead.
 */
#include "content/SpriteFrame.h"

#include "foundation/DirectorServices.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <new>

namespace ge {

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                            const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    SpriteFrame* frame = new (std::nothrow) SpriteFrame();
    if (!frame) return nullptr;
    // initWithTexture always returns true, so its result is not checked.
    frame->initWithTexture(texture, rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    frame->autorelease();
    return frame;
}

SpriteFrame::~SpriteFrame() {
    if (_texture) _texture->release();
}

bool SpriteFrame::initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                  const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    setTexture(texture);
    setPixelValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

Texture2D* SpriteFrame::getTexture() const {
    if (_texture) return _texture;
    if (_textureFilename.empty()) return nullptr;
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    return cache ? cache->addImage(_textureFilename) : nullptr;
}

void SpriteFrame::setTexture(Texture2D* texture) {
    // The early return on an equal pointer keeps the retain count unchanged when a frame's own
    // texture is set again.
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

bool SpriteFrame::initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels) {
    _textureFilename = filename;
    setPixelValues(rectInPixels, rotated, offsetInPixels, originalSizeInPixels);
    return true;
}

void SpriteFrame::setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                                 const Size& originalSizeInPixels) {
    // Example: scale 2 and a pixel rect (10, 20, 64, 32) give a point rect (5, 10, 32, 16); offset
    // and original size are halved the same way.
    float scale = DirectorServices::get()->getContentScaleFactor();
    _rectInPixels = rectInPixels;
    _rect = Rect(rectInPixels.origin.x / scale, rectInPixels.origin.y / scale, rectInPixels.size.width / scale,
                 rectInPixels.size.height / scale);
    _rotated = rotated;
    _offsetInPixels = offsetInPixels;
    _offset = Vec2(offsetInPixels.x / scale, offsetInPixels.y / scale);
    _originalSizeInPixels = originalSizeInPixels;
    _originalSize = Size(originalSizeInPixels.width / scale, originalSizeInPixels.height / scale);
}

SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* copy = new (std::nothrow) SpriteFrame();
    if (!copy) return nullptr;
    // The copy retains the texture itself, so it does not depend on the source frame living on.
    copy->initWithTextureFilename(_textureFilename, _rectInPixels, _rotated, _offsetInPixels, _originalSizeInPixels);
    copy->setTexture(_texture);
    copy->autorelease();
    return copy;
}

}  // namespace ge
