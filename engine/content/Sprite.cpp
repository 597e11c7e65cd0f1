#include "content/Sprite.h"

#include "content/SpriteFrame.h"
#include "foundation/Director.h"
#include "foundation/Log.h"
#include "renderer/Texture2D.h"

#include <new>

namespace ge {

Sprite* Sprite::create() {
    Sprite* sprite = new (std::nothrow) Sprite();
    if (!sprite) return nullptr;
    if (!sprite->init()) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    Sprite* sprite = new (std::nothrow) Sprite();
    if (!sprite) return nullptr;
    if (!sprite->initWithSpriteFrame(frame)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

Sprite::~Sprite() {
    if (_spriteFrame) _spriteFrame->release();
    if (_texture) _texture->release();
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _offsetPosition = Vec2::ZERO;
    setTextureRect(Rect::ZERO, false, Size::ZERO);
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite initWithSpriteFrame: no frame");
        return false;
    }
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setTexture(frame->getTexture());
    setTextureRect(frame->getRect(), false, frame->getRect().size);
    setSpriteFrame(frame);
    return true;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite setSpriteFrame: no frame");
        return;
    }
    if (frame != _spriteFrame) {
        frame->retain();
        if (_spriteFrame) _spriteFrame->release();
        _spriteFrame = frame;
    }
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    if (frame->getTexture() != _texture) setTexture(frame->getTexture());
    _rectRotated = frame->isRotated();
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

SpriteFrame* Sprite::getSpriteFrame() const {
    float scale = Director::getInstance()->getContentScaleFactor();
    Rect rectInPixels(_rect.origin.x * scale, _rect.origin.y * scale, _rect.size.width * scale,
                      _rect.size.height * scale);
    Vec2 offsetInPixels = _unflippedOffsetPositionFromCenter * scale;
    Size sizeInPixels(getContentSize().width * scale, getContentSize().height * scale);
    return SpriteFrame::createWithTexture(_texture, rectInPixels, _rectRotated, offsetInPixels, sizeInPixels);
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    _rectRotated = rotated;
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    Vec2 relativeOffset = _unflippedOffsetPositionFromCenter;
    if (_flippedX) relativeOffset.x = -relativeOffset.x;
    if (_flippedY) relativeOffset.y = -relativeOffset.y;
    _offsetPosition.x = relativeOffset.x + (getContentSize().width - _rect.size.width) / 2;
    _offsetPosition.y = relativeOffset.y + (getContentSize().height - _rect.size.height) / 2;
}

}  // namespace ge
