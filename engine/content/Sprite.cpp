/*
 * Draws one textured, coloured quad per sprite, either on its own through a quad command or as a
 * slot in a batch node's texture atlas. Texture, rectangle, flip and frame changes all go through
 * setTextureRect. That method recomputes the content size, the offset of the trimmed rectangle and
 * the texture coordinates, and places the corners locally when the sprite is not batched.
 * Transform setters mark the sprite and its sprite children dirty, and updateTransform then writes
 * corners in the batch node's space into the atlas. When the sprite is batched, adding, removing
 * and reordering children are mirrored in the batch node, and the reorder flag is pushed up
 * towards it.
 */
#include "content/Sprite.h"

#include "content/Animation.h"
#include "content/AnimationCache.h"
#include "content/AnimationFrame.h"
#include "content/SpriteBatchNode.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/String.h"
#include "renderer/GLProgramState.h"
#include "renderer/Image.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"
#include "renderer/TextureCache.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ge {

namespace {

// Key of the 2 x 2 white texture that stands in for a missing one.
const char* const kWhiteTextureKey = "/ge_2x2_white_image";

// The shared white texture, made and cached on first use; null without a texture cache.
Texture2D* whiteTexture() {
    // The white texture lives in the texture cache under a fixed key, so it is made once and
    // shared by every sprite that lacks a texture.
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    if (!cache) return nullptr;
    if (Texture2D* texture = cache->getTextureForKey(kWhiteTextureKey)) return texture;
    // Sixteen bytes, every one at its maximum: two by two pixels of four bytes each.
    unsigned char pixels[16];
    std::fill(std::begin(pixels), std::end(pixels), 0xFF);
    Image* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithRawData(pixels, sizeof(pixels), 2, 2, 8, false)) {
        texture = cache->addImageForKey(image, kWhiteTextureKey);
    }
    // The local reference is dropped whether or not the texture was made.
    image->release();
    return texture;
}

// Creates, initialises and autoreleases a sprite; null when the initialiser refuses.
template <typename Init>
Sprite* makeSprite(Sprite* sprite, Init&& initialise) {
    // sprite may be null after a failed nothrow allocation. A refused initialiser drops the only
    // reference, and a success is returned autoreleased.
    if (!sprite) return nullptr;
    if (!initialise(sprite)) {
        sprite->release();
        return nullptr;
    }
    sprite->autorelease();
    return sprite;
}

}  // namespace

Sprite* Sprite::create() {
    return makeSprite(new (std::nothrow) Sprite(), [](Sprite* s) { return s->init(); });
}

Sprite* Sprite::create(const std::string& filename) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithFile(filename); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithTexture(texture); });
}

Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return makeSprite(new (std::nothrow) Sprite(),
                      [&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    // A null frame is refused before anything is allocated.
    if (!frame) return nullptr;
    return makeSprite(new (std::nothrow) Sprite(), [&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    // A failed name lookup logs and returns null instead of creating an empty sprite.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: createWithSpriteFrameName: no frame named \"%s\"", frameName.c_str());
        return nullptr;
    }
    return createWithSpriteFrame(frame);
}

Sprite::~Sprite() {
    // Releases the references taken by setSpriteFrame and setTexture.
    if (_spriteFrame) _spriteFrame->release();
    if (_texture) _texture->release();
}

std::string Sprite::getDescription() const {
    // A batched sprite reports the batch node's texture; 0 stands for no texture.
    Texture2D* texture = _batchNode ? _batchNode->getTexture() : _texture;
    return formatString("<Sprite | Tag = %d, TextureID = %d>", _tag,
                        texture ? static_cast<int>(texture->getName()) : 0);
}

// ---- Initialisers

bool Sprite::init() {
    // A null texture makes setTexture substitute the shared white texture, and the rectangle is
    // empty.
    return initWithTexture(nullptr, Rect::ZERO, false);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) {
        log("Sprite: initWithTexture: no texture");
        return false;
    }
    // The rectangle covers the whole texture, in points.
    Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height), false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect) {
    return initWithTexture(texture, rect, false);
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    // If the base initialiser fails, the sprite is still marked dirty below but false is returned.
    bool result = Node::init();
    if (result) {
        _batchNode = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        // Starts with white quad colours and the premultiplied blend. setTexture may then replace
        // the blend to match the texture.
        _opacityModifyRGB = true;
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        _flippedX = _flippedY = false;
        setAnchorPoint(Vec2(0.5f, 0.5f));
        _offsetPosition = Vec2::ZERO;
        _quad = V3F_C4B_T2F_Quad{};
        const Color4B white(255, 255, 255, 255);
        _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = white;
        setGLProgramState(GLProgramState::getOrCreateWithGLProgramName("ShaderPositionTextureColor_noMVP"));
        // The texture must be set before setTextureRect, which reads its pixel size for the
        // texture coordinates. setBatchNode(nullptr) runs last to reset the atlas slot and place
        // the corners locally.
        setTexture(texture);
        setTextureRect(rect, rotated, rect.size);
        setBatchNode(nullptr);
    }
    // Left dirty on exit, so the first updateTransform computes the corners even though
    // setBatchNode cleared the flag.
    _recursiveDirty = true;
    setDirty(true);
    return result;
}

bool Sprite::initWithFile(const std::string& filename) {
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    // Loading goes through the texture cache; without a cache the load fails just like a missing
    // file.
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        log("Sprite: initWithFile: cannot load \"%s\"", filename.c_str());
        return false;
    }
    Size size = texture->getContentSize();
    return initWithTexture(texture, Rect(0, 0, size.width, size.height));
}

bool Sprite::initWithFile(const std::string& filename, const Rect& rect) {
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) {
        log("Sprite: initWithFile: cannot load \"%s\"", filename.c_str());
        return false;
    }
    return initWithTexture(texture, rect);
}

bool Sprite::initWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: initWithSpriteFrameName: no frame named \"%s\"", frameName.c_str());
        return false;
    }
    return initWithSpriteFrame(frame);
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite: initWithSpriteFrame: no frame");
        return false;
    }
    // initWithTexture only knows the rectangle. The frame then supplies its offset, rotation and
    // untrimmed size, and it is applied even when the initialiser failed.
    bool result = initWithTexture(frame->getTexture(), frame->getRect());
    setSpriteFrame(frame);
    return result;
}

// ---- Texture

void Sprite::setTextureWithFile(const std::string& filename) {
    TextureCache* cache = DirectorServices::get()->getTextureCache();
    // A failed load still goes on: setTexture substitutes the white texture, and the rectangle
    // becomes zero-sized.
    Texture2D* texture = cache ? cache->addImage(filename) : nullptr;
    if (!texture) log("Sprite: setTextureWithFile: cannot load \"%s\"", filename.c_str());
    setTexture(texture);
    Size size = texture ? texture->getContentSize() : Size::ZERO;
    setTextureRect(Rect(0, 0, size.width, size.height));
}

void Sprite::setTexture(Texture2D* texture) {
    // Null is replaced by the shared white texture, which is itself null when there is no texture
    // cache.
    if (!texture) texture = whiteTexture();
    // A batched sprite draws from its batch node's texture.
    if (_batchNode) return;
    if (texture == _texture) return;
    // The new texture is retained before the old one is released, and only when it differs, so the
    // reference counts stay balanced.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
    // The blend function follows the texture's alpha format.
    updateBlendFunc();
}

void Sprite::updateBlendFunc() {
    // A premultiplied texture gets the premultiplied blend and colour premultiplication in
    // updateColor. Any other texture, or none, gets plain alpha blending.
    if (_texture && _texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
        setOpacityModifyRGB(true);
    } else {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        setOpacityModifyRGB(false);
    }
}

void Sprite::setTextureRect(const Rect& rect) {
    setTextureRect(rect, false, rect.size);
}

void Sprite::setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize) {
    // Stores the rotation flag, which setTextureCoords reads below.
    _rectRotated = rotated;
    // The content size is the untrimmed size; the texture rectangle may be smaller when the frame
    // was trimmed.
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // The trimmed rectangle is centred in the content and moved by the frame's offset, which is
    // mirrored on a flipped axis. Example: content 100 × 100, rectangle 60 × 40 and offset (5, 0)
    // give an offset position of (25, 30); flipped in x, it becomes (15, 30).
    Vec2 relativeOffset = _unflippedOffsetPositionFromCenter;
    if (_flippedX) relativeOffset.x = -relativeOffset.x;
    if (_flippedY) relativeOffset.y = -relativeOffset.y;
    _offsetPosition.x = relativeOffset.x + (_contentSize.width - _rect.size.width) / 2;
    _offsetPosition.y = relativeOffset.y + (_contentSize.height - _rect.size.height) / 2;

    if (_batchNode) {
        // The corners are placed in the batch node's space by updateTransform.
        setDirty(true);
    } else {
        setLocalCorners();
    }
}

void Sprite::setLocalCorners() {
    // Axis-aligned corners in the sprite's own space. With the example above they run from (25,
    // 30) to (85, 70).
    float x1 = _offsetPosition.x, y1 = _offsetPosition.y;
    float x2 = x1 + _rect.size.width, y2 = y1 + _rect.size.height;
    _quad.bl.vertices = Vec3(x1, y1, 0);
    _quad.br.vertices = Vec3(x2, y1, 0);
    _quad.tl.vertices = Vec3(x1, y2, 0);
    _quad.tr.vertices = Vec3(x2, y2, 0);
}

void Sprite::setTextureCoords(const Rect& rectInPoints) {
    const float scale = DirectorServices::get()->getContentScaleFactor();
    const Rect rect(rectInPoints.origin.x * scale, rectInPoints.origin.y * scale, rectInPoints.size.width * scale,
                    rectInPoints.size.height * scale);
    // A batched sprite takes its coordinates against the atlas texture. With no texture, the
    // coordinates are left unchanged.
    Texture2D* texture = _batchNode ? (_textureAtlas ? _textureAtlas->getTexture() : nullptr) : _texture;
    if (!texture) return;
    const float atlasWidth = static_cast<float>(texture->getPixelsWide());
    const float atlasHeight = static_cast<float>(texture->getPixelsHigh());
    // An empty texture has no coordinates to give; dividing by its size would store NaNs.
    if (atlasWidth <= 0 || atlasHeight <= 0) return;

    // Half a texel inwards on every side, so linear filtering never reads a neighbour.
    float left, right, top, bottom;
    // A rotated rectangle lies a quarter turn round in the atlas. Its width and height therefore
    // swap in the extents, and each corner takes a neighbour's coordinate. For the same reason, a
    // flip in x swaps top and bottom, and a flip in y swaps left and right.
    if (_rectRotated) {
        left = (2 * rect.origin.x + 1) / (2 * atlasWidth);
        right = left + (rect.size.height * 2 - 2) / (2 * atlasWidth);
        top = (2 * rect.origin.y + 1) / (2 * atlasHeight);
        bottom = top + (rect.size.width * 2 - 2) / (2 * atlasHeight);
        if (_flippedX) std::swap(top, bottom);
        if (_flippedY) std::swap(left, right);
        _quad.bl.texCoords = {left, top};
        _quad.br.texCoords = {left, bottom};
        _quad.tl.texCoords = {right, top};
        _quad.tr.texCoords = {right, bottom};
    } else {
        // Example: a 32 × 32 rectangle at the origin of a 64 × 64 texture gives left = top = 1/128
        // and right = bottom = 63/128.
        left = (2 * rect.origin.x + 1) / (2 * atlasWidth);
        right = left + (rect.size.width * 2 - 2) / (2 * atlasWidth);
        top = (2 * rect.origin.y + 1) / (2 * atlasHeight);
        bottom = top + (rect.size.height * 2 - 2) / (2 * atlasHeight);
        if (_flippedX) std::swap(left, right);
        if (_flippedY) std::swap(top, bottom);
        // Texture rows run downwards, so the bottom corners take the larger vertical coordinate.
        _quad.bl.texCoords = {left, bottom};
        _quad.br.texCoords = {right, bottom};
        _quad.tl.texCoords = {left, top};
        _quad.tr.texCoords = {right, top};
    }
}

// ---- Frames

void Sprite::setSpriteFrameWithName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("Sprite: setSpriteFrame: no frame named \"%s\"", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) {
        log("Sprite: setSpriteFrame: no frame");
        return;
    }
    // The frame is retained only when it changes, so setting the same frame twice does not add a
    // reference.
    if (frame != _spriteFrame) {
        frame->retain();
        if (_spriteFrame) _spriteFrame->release();
        _spriteFrame = frame;
    }
    // The offset is stored before setTextureRect, which reads it to place the rectangle.
    _unflippedOffsetPositionFromCenter = frame->getOffset();
    Texture2D* texture = frame->getTexture();
    if (texture != _texture) setTexture(texture);
    _rectRotated = frame->isRotated();
    // The frame's original size becomes the content size.
    setTextureRect(frame->getRect(), frame->isRotated(), frame->getOriginalSize());
}

bool Sprite::isFrameDisplayed(SpriteFrame* frame) const {
    if (!frame) return false;
    Texture2D* frameTexture = frame->getTexture();
    // Textures are compared by GL name, with 0 standing for none. The frame counts as displayed
    // only if the rectangle, texture and offset all match.
    GLuint frameName = frameTexture ? frameTexture->getName() : 0;
    GLuint ownName = _texture ? _texture->getName() : 0;
    return _rect.equals(frame->getRect()) && frameName == ownName &&
           frame->getOffset().equals(_unflippedOffsetPositionFromCenter);
}

SpriteFrame* Sprite::getSpriteFrame() const {
    // Builds a new frame from the current state, converting points to pixels. At scale 2, a
    // rectangle (10, 10, 32, 32) becomes (20, 20, 64, 64).
    const float scale = DirectorServices::get()->getContentScaleFactor();
    Rect rectInPixels(_rect.origin.x * scale, _rect.origin.y * scale, _rect.size.width * scale,
                      _rect.size.height * scale);
    Vec2 offsetInPixels = _unflippedOffsetPositionFromCenter * scale;
    Size sizeInPixels(_contentSize.width * scale, _contentSize.height * scale);
    return SpriteFrame::createWithTexture(_texture, rectInPixels, _rectRotated, offsetInPixels, sizeInPixels);
}

void Sprite::setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex) {
    Animation* animation = AnimationCache::getInstance()->getAnimation(animationName);
    if (!animation) {
        log("Sprite: setDisplayFrameWithAnimationName: no animation named \"%s\"", animationName.c_str());
        return;
    }
    const Vector<AnimationFrame*>& frames = animation->getFrames();
    // A negative or past-the-end index is logged and ignored.
    if (frameIndex < 0 || static_cast<size_t>(frameIndex) >= frames.size()) {
        log("Sprite: setDisplayFrameWithAnimationName: \"%s\" has no frame %ld", animationName.c_str(),
            static_cast<long>(frameIndex));
        return;
    }
    setSpriteFrame(frames.at(static_cast<size_t>(frameIndex))->getSpriteFrame());
}

// ---- Appearance

void Sprite::setFlippedX(bool flippedX) {
    if (_flippedX == flippedX) return;
    _flippedX = flippedX;
    // Rebuilding through setTextureRect swaps the texture coordinates and mirrors the offset.
    setTextureRect(_rect, _rectRotated, _contentSize);
}

void Sprite::setFlippedY(bool flippedY) {
    if (_flippedY == flippedY) return;
    _flippedY = flippedY;
    setTextureRect(_rect, _rectRotated, _contentSize);
}

void Sprite::setOpacityModifyRGB(bool modify) {
    // Only an actual change recomputes the colours.
    if (_opacityModifyRGB == modify) return;
    _opacityModifyRGB = modify;
    updateColor();
}

void Sprite::updateColor() {
    Color4B color(displayedColor.r, displayedColor.g, displayedColor.b, displayedOpacity);
    // Premultiplies by opacity. Example: red 200 at opacity 128 becomes 100, because 200 × 128 /
    // 255 ≈ 100.4 is truncated.
    if (_opacityModifyRGB) {
        const float alpha = displayedOpacity / 255.0f;
        color.r = static_cast<uint8_t>(color.r * alpha);
        color.g = static_cast<uint8_t>(color.g * alpha);
        color.b = static_cast<uint8_t>(color.b * alpha);
    }
    _quad.bl.colors = _quad.br.colors = _quad.tl.colors = _quad.tr.colors = color;
    // A batched sprite without an atlas slot yet is marked dirty so its quad is written later.
    // Otherwise the colour goes straight into its slot.
    if (_batchNode) {
        if (_atlasIndex == INDEX_NOT_INITIALIZED) {
            setDirty(true);
        } else if (_textureAtlas) {
            _textureAtlas->updateQuad(&_quad, _atlasIndex);
        }
    }
}

// ---- Batch membership

void Sprite::setBatchNode(SpriteBatchNode* batchNode) {
    _batchNode = batchNode;
    // Leaving a batch: the slot is forgotten, and the corners return to the sprite's own space.
    if (!batchNode) {
        _atlasIndex = INDEX_NOT_INITIALIZED;
        _textureAtlas = nullptr;
        _recursiveDirty = false;
        setDirty(false);
        setLocalCorners();
    } else {
        // Joining a batch: the transform to the batch starts as identity and the atlas comes from
        // the batch node. The slot index is not set here.
        _transformToBatch = Mat4::IDENTITY;
        _textureAtlas = batchNode->getTextureAtlas();
    }
}

void Sprite::setDirtyRecursively(bool value) {
    _recursiveDirty = value;
    setDirty(value);
    // Only sprite children are walked, and each is marked dirty whatever value was given to this
    // sprite.
    for (Node* child : _children) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) sprite->setDirtyRecursively(true);
    }
}

void Sprite::markDirtyForTransform() {
    // Already dirty means the subtree was marked too, so repeated setter calls stop here.
    if (_recursiveDirty) return;
    _recursiveDirty = true;
    setDirty(true);
    if (!_children.empty()) setDirtyRecursively(true);
}

void Sprite::updateTransform() {
    // Only a dirty sprite recomputes; otherwise the atlas slot keeps its last quad.
    if (isDirty()) {
        auto* parentSprite = dynamic_cast<Sprite*>(_parent);
        // With no parent, or with the batch node as parent, the sprite's own transform is its
        // transform to the batch.
        bool parentIsBatch = !_parent || _parent == static_cast<Node*>(_batchNode);
        // An invisible sprite, or one under a hidden sprite parent, collapses all four corners to
        // the origin so its quad covers no area.
        if (!_visible || (!parentIsBatch && parentSprite && parentSprite->_shouldBeHidden)) {
            _quad.br.vertices = _quad.tl.vertices = _quad.tr.vertices = _quad.bl.vertices = Vec3(0, 0, 0);
            _shouldBeHidden = true;
        } else {
            _shouldBeHidden = false;
            if (parentIsBatch || !parentSprite) {
                _transformToBatch = getNodeToParentTransform();
            } else {
                // Nested sprites chain the parent's transform to the batch, so the parent must
                // already be up to date.
                _transformToBatch = parentSprite->_transformToBatch * getNodeToParentTransform();
            }
            const float* m = _transformToBatch.m;
            float x1 = _offsetPosition.x, y1 = _offsetPosition.y;
            float x2 = x1 + _rect.size.width, y2 = y1 + _rect.size.height;
            // Applies the 2D part of the column-major matrix: m[0] and m[1] are the x axis, m[4]
            // and m[5] the y axis, and m[12] and m[13] the translation. The z value comes from the
            // sprite's positionZ.
            auto corner = [&](float x, float y) {
                return Vec3(m[12] + x * m[0] + y * m[4], m[13] + x * m[1] + y * m[5], _positionZ);
            };
            _quad.bl.vertices = corner(x1, y1);
            _quad.br.vertices = corner(x2, y1);
            _quad.tl.vertices = corner(x1, y2);
            _quad.tr.vertices = corner(x2, y2);
        }
        // Writes the new quad into the sprite's atlas slot, then clears the dirty flags.
        if (_textureAtlas) _textureAtlas->updateQuad(&_quad, _atlasIndex);
        _recursiveDirty = false;
        setDirty(false);
    }
    Node::updateTransform();
}

// ---- Drawing

void Sprite::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // A batched sprite is drawn through its batch node's atlas.
    if (_batchNode || !_texture || !glProgramState) return;
    // Visibility is tested again only when the transform changed; otherwise the last result is
    // reused.
    if (flags & FLAGS_TRANSFORM_DIRTY) _insideBounds = renderer->checkVisibility(transform, _contentSize);
    if (!_insideBounds) return;
    // One quad command covers this sprite's single quad.
    _quadCommand.init(_globalZOrder, _texture->getName(), glProgramState, _blendFunc, &_quad, 1, transform, flags);
    renderer->addCommand(&_quadCommand);
}

// ---- Transform setters

void Sprite::setPosition(const Vec2& position) {
    // Every transform setter marks the sprite dirty, so a batched sprite's atlas quad is
    // recomputed.
    Node::setPosition(position);
    markDirtyForTransform();
}

void Sprite::setPosition(float x, float y) {
    Node::setPosition(x, y);
    markDirtyForTransform();
}

void Sprite::setPositionZ(float positionZ) {
    Node::setPositionZ(positionZ);
    markDirtyForTransform();
}

void Sprite::setRotation(float rotation) {
    Node::setRotation(rotation);
    markDirtyForTransform();
}

void Sprite::setRotationSkewX(float rotationX) {
    Node::setRotationSkewX(rotationX);
    markDirtyForTransform();
}

void Sprite::setRotationSkewY(float rotationY) {
    Node::setRotationSkewY(rotationY);
    markDirtyForTransform();
}

void Sprite::setSkewX(float skewX) {
    Node::setSkewX(skewX);
    markDirtyForTransform();
}

void Sprite::setSkewY(float skewY) {
    Node::setSkewY(skewY);
    markDirtyForTransform();
}

void Sprite::setScaleX(float scaleX) {
    Node::setScaleX(scaleX);
    markDirtyForTransform();
}

void Sprite::setScaleY(float scaleY) {
    Node::setScaleY(scaleY);
    markDirtyForTransform();
}

void Sprite::setScale(float scale) {
    Node::setScale(scale);
    markDirtyForTransform();
}

void Sprite::setScale(float scaleX, float scaleY) {
    Node::setScale(scaleX, scaleY);
    markDirtyForTransform();
}

void Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    markDirtyForTransform();
}

void Sprite::setVisible(bool visible) {
    Node::setVisible(visible);
    markDirtyForTransform();
}

void Sprite::setIgnoreAnchorPointForPosition(bool ignore) {
    Node::setIgnoreAnchorPointForPosition(ignore);
}

// ---- Children

bool Sprite::joinBatch(Node* child) {
    // A sprite outside a batch accepts any child.
    if (!_batchNode) return true;
    auto* sprite = dynamic_cast<Sprite*>(child);
    if (!sprite) {
        log("Sprite: addChild: a batched sprite only takes sprites as children");
        return false;
    }
    // A batch draws from one texture, so a child on another texture is refused.
    if (sprite->getTexture() != _batchNode->getTexture()) {
        log("Sprite: addChild: the child is drawn from another texture than the batch node");
        return false;
    }
    // Checked first: a child the tree refuses must not get a slot in the atlas.
    if (!checkNewChild(child, "addChild")) return false;
    // The child gets its place in the batch node before the node tree takes it.
    _batchNode->appendDescendant(sprite);
    // Before the insertion below marks this sprite: the ancestors up to the batch node must
    // sort again too, or a deeper subtree would keep its old drawing order.
    if (!reorderChildDirty) setReorderChildDirtyRecursively();
    return true;
}

void Sprite::addChild(Node* child, int localZOrder, int tag) {
    if (!joinBatch(child)) return;
    Node::addChild(child, localZOrder, tag);
}

void Sprite::addChild(Node* child, int localZOrder, const std::string& name) {
    if (!joinBatch(child)) return;
    Node::addChild(child, localZOrder, name);
}

void Sprite::reorderChild(Node* child, int localZOrder) {
    if (!child) return;
    // Besides marking the ancestors, the batch node itself is told to re-sort.
    if (_batchNode && !reorderChildDirty) {
        setReorderChildDirtyRecursively();
        _batchNode->setReorderDirty(true);
    }
    Node::reorderChild(child, localZOrder);
}

void Sprite::removeChild(Node* child, bool cleanup) {
    // Only a child of this sprite is taken out of the batch, and that happens before the node tree
    // removes it.
    if (_batchNode && child && child->getParent() == this) {
        if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeDescendant(sprite);
    }
    Node::removeChild(child, cleanup);
}

void Sprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (_batchNode) {
        // Each sprite child leaves the batch before the children are removed.
        for (Node* child : _children) {
            if (auto* sprite = dynamic_cast<Sprite*>(child)) _batchNode->removeDescendant(sprite);
        }
    }
    Node::removeAllChildrenWithCleanup(cleanup);
}

void Sprite::sortAllChildren() {
    // Sorting happens only after a reorder. A batched sprite also sorts each child's children.
    if (!reorderChildDirty) return;
    std::sort(_children.data().begin(), _children.data().end(), compareNodesByZOrder);
    if (_batchNode) {
        for (Node* child : _children) child->sortAllChildren();
    }
    reorderChildDirty = false;
}

void Sprite::setReorderChildDirtyRecursively() {
    if (reorderChildDirty) return;
    reorderChildDirty = true;
    // Marks this sprite, then every sprite ancestor below the batch node. An ancestor that is
    // already marked returns at once, so the chain is walked only once.
    for (Node* node = _parent; node && node != static_cast<Node*>(_batchNode); node = node->getParent()) {
        if (auto* sprite = dynamic_cast<Sprite*>(node)) sprite->setReorderChildDirtyRecursively();
    }
}

}  // namespace ge
