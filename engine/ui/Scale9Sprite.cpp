/*
 * Draws one image as a nine-slice panel: cap insets cut the image into a 3x3 grid of sprites whose
 * corners keep their size while the edge and centre slices scale to fill the content size.
 * updateWithSprite takes the image and records its rect, trim offset and rotation, buildSlices
 * cuts the grid in texture coordinates, and placeSlices, run lazily from sortAllProtectedChildren
 * during visit, scales and positions the slices. With nine-slicing off the whole image is drawn,
 * placed by its anchor. Colour, opacity, scene events and camera masks are passed on to the image
 * and slices, and flips are stored as negative scales.
 */
#include "ui/Scale9Sprite.h"

#include "content/Sprite.h"
#include "content/SpriteBatchNode.h"
#include "content/SpriteFrame.h"
#include "content/SpriteFrameCache.h"
#include "foundation/AffineTransform.h"
#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace ge::ui {

namespace {

// The common part of two rectangles (y down), empty (zero width or height) when apart.
Rect intersection(const Rect& a, const Rect& b) {
    float x = std::max(a.origin.x, b.origin.x);
    float y = std::max(a.origin.y, b.origin.y);
    float right = std::min(a.getMaxX(), b.getMaxX());
    float bottom = std::min(a.getMaxY(), b.getMaxY());
    // Clamping at zero keeps rectangles that do not meet from giving a negative size: x ranges
    // 0..10 and 20..30 give x 20 and width max(0, 10 - 20) = 0.
    return Rect(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
}

// Scale of the stretched middle band; a band of no length stays unscaled, and a size
// smaller than the two caps together gives an empty middle rather than a mirrored one.
float middleScale(float wanted, float capA, float capB, float middle) {
    if (middle <= 0) return 0;
    // For example, wanted 100, caps 20 and 30 and middle 25 give (100 - 50) / 25 = 2; wanted 40
    // would give -0.4 and is clamped to 0.
    return std::max(0.0f, (wanted - capA - capB) / middle);
}

}  // namespace

Scale9Sprite::Scale9Sprite() {
    // Centre anchor by default; with nine-slicing off, setAnchorPoint also passes the anchor on to
    // the image.
    setAnchorPoint(Vec2(0.5f, 0.5f));
}

Scale9Sprite::~Scale9Sprite() {
    // Slices are released first, then the image, which holds its own retain taken in
    // updateWithSprite.
    releaseSlices();
    if (_scale9Image) _scale9Image->release();
    _scale9Image = nullptr;
    _protectedChildren.clear();
}

Scale9Sprite* Scale9Sprite::create() {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->init()) {
        sprite->autorelease();
        return sprite;
    }
    // Reached when allocation or init fails; deleting a null pointer does nothing.
    delete sprite;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    return createWithSpriteFrameName(name, Rect::ZERO);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    auto* sprite = new (std::nothrow) Scale9Sprite();
    if (sprite && sprite->initWithSpriteFrameName(name, capInsets)) {
        sprite->autorelease();
        return sprite;
    }
    delete sprite;
    log("Could not allocate Scale9Sprite()");
    return nullptr;
}

bool Scale9Sprite::init() {
    // Succeeds with no image; one is supplied later through updateWithSprite or setSpriteFrame.
    return init(nullptr, Rect::ZERO, Rect::ZERO);
}

// --- Initialisers ---

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets) {
    // If the file cannot be loaded, sprite is null and init goes on without an image.
    Sprite* sprite = Sprite::create(file);
    return init(sprite, rect, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& rect) {
    return initWithFile(file, rect, Rect::ZERO);
}

bool Scale9Sprite::initWithFile(const Rect& capInsets, const std::string& file) {
    return initWithFile(file, Rect::ZERO, capInsets);
}

bool Scale9Sprite::initWithFile(const std::string& file) {
    return initWithFile(file, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        log("Scale9Sprite: initWithSpriteFrame: no frame");
        return false;
    }
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    // The frame's rect, rotation, trim offset and untrimmed size together decide where the slices
    // are cut.
    return init(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(), capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    return initWithSpriteFrame(frame, Rect::ZERO);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    // An unknown frame name returns false without logging.
    if (!frame) return false;
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name) {
    return initWithSpriteFrameName(name, Rect::ZERO);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    // Without trim data, the offset is zero and the untrimmed size is the rect's size.
    return init(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, const Rect& capInsets) {
    return init(sprite, rect, false, capInsets);
}

bool Scale9Sprite::init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                        const Rect& capInsets) {
    // init returns true whenever it gets here, whatever updateWithSprite reports.
    if (sprite) updateWithSprite(sprite, rect, rotated, offset, originalSize, capInsets);
    return true;
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated,
                                     const Rect& capInsets) {
    // A sprite over the batch node's texture; the rect picks the area to use.
    Sprite* sprite = batchNode ? Sprite::createWithTexture(batchNode->getTexture()) : nullptr;
    return init(sprite, rect, rotated, capInsets);
}

bool Scale9Sprite::initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets) {
    return initWithBatchNode(batchNode, rect, false, capInsets);
}

// --- Taking an image ---

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets) {
    return updateWithSprite(sprite, rect, rotated, Vec2(), rect.size, capInsets);
}

bool Scale9Sprite::updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                    const Size& originalSize, const Rect& capInsets) {
    // Opacity and colour are saved before the slices are rebuilt so they can be put back on the
    // new slices below.
    uint8_t opacity = getOpacity();
    Color3B color = getColor();

    releaseSlices();
    _protectedChildren.clear();

    if (sprite) {
        chooseBlendFunc(sprite->getTexture());
        SpriteFrame* frame = sprite->getSpriteFrame();
        // A sprite without a frame returns false after the old slices have already been dropped.
        if (!frame) return false;
        // The first image is retained and kept; a later, different sprite only hands its frame to
        // the kept image, so _scale9Image stays the same object and the passed sprite is not
        // retained.
        if (!_scale9Image) {
            _scale9Image = sprite;
            _scale9Image->retain();
        } else if (_scale9Image != sprite) {
            _scale9Image->setSpriteFrame(frame);
        }
    } else {
        // With no sprite, the blend function falls back to non-premultiplied and the call goes on
        // with any image already held.
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }
    if (!_scale9Image || !_scale9Image->getSpriteFrame()) return false;

    _capInsets = capInsets;
    Rect useRect = rect;
    // A zero rect means the whole texture: a 256x128 texture gives (0, 0, 256, 128).
    if (useRect.equals(Rect::ZERO)) {
        Texture2D* texture = _scale9Image->getTexture();
        Size whole = texture ? texture->getContentSize() : Size();
        useRect = Rect(0, 0, whole.width, whole.height);
    }
    Size size = originalSize.equals(Size::ZERO) ? useRect.size : originalSize;

    _spriteRect = useRect;
    _offset = offset;
    _spriteFrameRotated = rotated;
    _originalSize = size;
    // The preferred and content sizes reset to the image size; setCapInsets puts the previous
    // content size back afterwards.
    _preferredSize = size;
    _capInsetsInternal = capInsets;

    // Slices are cut only while nine-slicing is on; otherwise the image is drawn whole.
    if (_scale9Enabled) buildSlices();
    applyBlendFunc();
    setContentSize(size);

    // On the first call there are no earlier slices whose look should carry over, so nothing is
    // reapplied.
    if (_spritesGenerated) {
        // The new slices take over the look of the old ones.
        setOpacity(opacity);
        setColor(color);
    }
    _spritesGenerated = true;
    return true;
}

Sprite* Scale9Sprite::makeSlice(const Rect& cell) {
    // A cell of zero width or height makes no slice, so any of the nine pointers can be null;
    // placeSlices and getSlice allow for that.
    if (cell.size.width <= 0 || cell.size.height <= 0) return nullptr;
    Sprite* slice = Sprite::createWithTexture(_scale9Image->getTexture(), cell, _spriteFrameRotated);
    if (!slice) return nullptr;
    // The retain is given back in releaseSlices; the dirty flag makes sortAllProtectedChildren
    // sort the list by z order before drawing.
    slice->retain();
    _protectedChildren.pushBack(slice);
    _reorderProtectedChildDirty = true;
    return slice;
}

void Scale9Sprite::buildSlices() {
    // W and H are the untrimmed image size, and rw and rh are the trimmed area actually stored in
    // the texture.
    const float W = _originalSize.width, H = _originalSize.height;
    const Rect& sprite = _spriteRect;
    const float rw = sprite.size.width, rh = sprite.size.height;

    // Where the trimmed content starts inside the untrimmed image.
    float px = std::ceil(_offset.x + (W - rw) / 2);
    float py = std::ceil(_offset.y + (H - rh) / 2);

    // With no insets, the middle third becomes the stretched part: a 90x60 image gets insets (30,
    // 20, 30, 20).
    if (_capInsetsInternal.equals(Rect::ZERO)) _capInsetsInternal = Rect(W / 3, H / 3, W / 3, H / 3);
    const float cx = _capInsetsInternal.origin.x, cy = _capInsetsInternal.origin.y;
    const float cw = _capInsetsInternal.size.width, ch = _capInsetsInternal.size.height;

    // Where the untrimmed image would start in the texture.
    float boxX = sprite.origin.x - (_spriteFrameRotated ? py : px);
    float boxY = sprite.origin.y - (_spriteFrameRotated ? px : py);

    const float rightWidth = W - (cx + cw);
    const float bottomHeight = H - (cy + ch);
    // Cells run row by row from top-left, in untrimmed image coordinates with y pointing down; the
    // right and bottom bands take what remains past the insets.
    Rect cells[9] = {Rect(0, 0, cx, cy),
                     Rect(cx, 0, cw, cy),
                     Rect(cx + cw, 0, rightWidth, cy),
                     Rect(0, cy, cx, ch),
                     Rect(cx, cy, cw, ch),
                     Rect(cx + cw, cy, rightWidth, ch),
                     Rect(0, cy + ch, cx, bottomHeight),
                     Rect(cx, cy + ch, cw, bottomHeight),
                     Rect(cx + cw, cy + ch, rightWidth, bottomHeight)};
    enum { TL, T, TR, L, C, R, BL, B, BR };
    // Copies taken before clipping keep the full, untrimmed sizes of the corners and centre for
    // placeSlices.
    Rect unclippedTopLeft = cells[TL], unclippedCentre = cells[C], unclippedBottomRight = cells[BR];

    // Cells are cut down to the trimmed content, so parts removed by trimming become smaller or
    // empty. With px 12 and rw 80 (content x 12..92), the left column 0..30 becomes 12..30, width
    // 18.
    if (cx + cw <= W || cy + ch <= H) {
        Rect content(px, py, rw, rh);
        for (Rect& cell : cells) cell = intersection(cell, content);
    }

    // Shifts a cell by the box origin into texture coordinates; for a rotated frame the cell is
    // translated and rotated instead.
    auto toTexture = [&](const Rect& cell) {
        if (!_spriteFrameRotated)
            return Rect(cell.origin.x + boxX, cell.origin.y + boxY, cell.size.width, cell.size.height);
        AffineTransform t = affineTransformTranslate(AffineTransform::IDENTITY, boxX + H, boxY);
        t = affineTransformRotate(t, 1.5707964f);
        Rect mapped = rectApplyAffineTransform(cell, t);
        // The rotated slice swaps its axes itself: keep the cell's own extent.
        return Rect(mapped.origin.x, mapped.origin.y, cell.size.width, cell.size.height);
    };
    for (Rect& cell : cells) cell = toTexture(cell);
    unclippedTopLeft = toTexture(unclippedTopLeft);
    unclippedCentre = toTexture(unclippedCentre);
    unclippedBottomRight = toTexture(unclippedBottomRight);

    // placeSlices takes its corner and centre sizes from these unclipped cells, so the layout
    // follows the untrimmed image.
    _topLeftSize = unclippedTopLeft.size;
    _centerSize = unclippedCentre.size;
    _bottomRightSize = unclippedBottomRight.size;

    // _centerOffset is how far the clipped centre's midpoint lies from the unclipped one's; y is
    // reversed because the texture's y points down. Example: unclipped x 30..60 (mid 45) and
    // clipped x 30..55 (mid 42.5) give x -2.5.
    const Rect& c = cells[C];
    const Rect& u = unclippedCentre;
    if (!_spriteFrameRotated) {
        _centerOffset = Vec2(c.origin.x + c.size.width / 2 - (u.origin.x + u.size.width / 2),
                             u.origin.y + u.size.height / 2 - (c.origin.y + c.size.height / 2));
    } else {
        _centerOffset = Vec2(c.origin.y + c.size.width / 2 - (u.origin.y + u.size.width / 2),
                             c.origin.x + c.size.height / 2 - (u.origin.x + u.size.height / 2));
    }

    // This call order sets the order of _protectedChildren until the z-order sort runs.
    _centre = makeSlice(cells[C]);
    _top = makeSlice(cells[T]);
    _bottom = makeSlice(cells[B]);
    _left = makeSlice(cells[L]);
    _right = makeSlice(cells[R]);
    _topLeft = makeSlice(cells[TL]);
    _topRight = makeSlice(cells[TR]);
    _bottomLeft = makeSlice(cells[BL]);
    _bottomRight = makeSlice(cells[BR]);
}

void Scale9Sprite::placeSlices() {
    const Size& size = _contentSize;
    // Example: width 200 with left and right caps of 30 and a centre of 30 gives h = (200 - 60) /
    // 30 ≈ 4.67, so the centre spans 140.
    float h = middleScale(size.width, _topLeftSize.width, _bottomRightSize.width, _centerSize.width);
    float v = middleScale(size.height, _topLeftSize.height, _bottomRightSize.height, _centerSize.height);
    if (_centre) {
        _centre->setScaleX(h);
        _centre->setScaleY(v);
    }
    const float left = _topLeftSize.width;
    const float bottom = _bottomRightSize.height;
    const float centreWidth = _centerSize.width * h;
    const float centreHeight = _centerSize.height * v;
    // The centre offset is scaled along with the middle bands, so trimmed edge and centre slices
    // stay lined up with the stretched middle.
    const float dx = h * _centerOffset.x;
    const float dy = v * _centerOffset.y;

    auto place = [](Sprite* slice, const Vec2& anchor, const Vec2& position) {
        if (!slice) return;
        slice->setAnchorPoint(anchor);
        slice->setPosition(position);
    };
    // Each corner is anchored at its inner corner and left unscaled, so it covers the area from
    // that point out to the edge of the content box.
    place(_bottomLeft, Vec2(1, 1), Vec2(left, bottom));
    place(_bottomRight, Vec2(0, 1), Vec2(left + centreWidth, bottom));
    place(_topLeft, Vec2(1, 0), Vec2(left, bottom + centreHeight));
    place(_topRight, Vec2(0, 0), Vec2(left + centreWidth, bottom + centreHeight));
    // Edge slices stretch along one axis only: left and right vertically by v, top and bottom
    // horizontally by h.
    place(_left, Vec2(1, 0.5f), Vec2(left, bottom + centreHeight / 2 + dy));
    if (_left) _left->setScaleY(v);
    place(_right, Vec2(0, 0.5f), Vec2(left + centreWidth, bottom + centreHeight / 2 + dy));
    if (_right) _right->setScaleY(v);
    place(_top, Vec2(0.5f, 0), Vec2(left + centreWidth / 2 + dx, bottom + centreHeight));
    if (_top) _top->setScaleX(h);
    place(_bottom, Vec2(0.5f, 1), Vec2(left + centreWidth / 2 + dx, bottom));
    if (_bottom) _bottom->setScaleX(h);
    place(_centre, Vec2(0.5f, 0.5f), Vec2(left + centreWidth / 2 + dx, bottom + centreHeight / 2 + dy));
}

void Scale9Sprite::placePlainImage() {
    if (!_scale9Image) return;
    const Vec2& anchor = _scale9Image->getAnchorPoint();
    // The image's anchor point sits on the matching point of the content box; the image keeps its
    // own size and is not stretched.
    _scale9Image->setPosition(_contentSize.width * anchor.x, _contentSize.height * anchor.y);
}

void Scale9Sprite::releaseSlices() {
    Sprite** slices[] = {&_topLeft, &_top,        &_topRight, &_left,       &_centre,
                         &_right,   &_bottomLeft, &_bottom,   &_bottomRight};
    for (Sprite** slice : slices) {
        // Running slices get onExit before release, as they would when leaving the scene.
        if (*slice && (*slice)->isRunning()) (*slice)->onExit();
    }
    for (Sprite** slice : slices) {
        // Each pointer is nulled, so a second call finds only nulls and does nothing.
        if (*slice) (*slice)->release();
        *slice = nullptr;
    }
}

Sprite* Scale9Sprite::getSlice(int row, int column) const {
    Sprite* const grid[3][3] = {
        {_topLeft, _top, _topRight}, {_left, _centre, _right}, {_bottomLeft, _bottom, _bottomRight}};
    // Rows go top to bottom and columns left to right, so (1, 1) is the centre; out-of-range
    // indices and cells that made no slice give null.
    if (row < 0 || row > 2 || column < 0 || column > 2) return nullptr;
    return grid[row][column];
}

// --- Setters ---

void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    // The content size is saved because updateWithSprite resets it to the image size.
    Size contentSize = _contentSize;
    updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    // Right and bottom insets are what remains past the middle: original width 90 with capInsets x
    // 30 and width 20 gives 90 - 30 - 20 = 40.
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
    setContentSize(contentSize);
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) {
        log("Scale9Sprite: setSpriteFrame: no frame");
        return;
    }
    // Once an image is held, only this sprite's frame is taken over in updateWithSprite; unlike
    // setCapInsets, the content size resets to the frame's size.
    Sprite* sprite = Sprite::createWithTexture(frame->getTexture());
    updateWithSprite(sprite, frame->getRect(), frame->isRotated(), frame->getOffset(), frame->getOriginalSize(),
                     capInsets);
    _insetLeft = capInsets.origin.x;
    _insetTop = capInsets.origin.y;
    _insetRight = _originalSize.width - _insetLeft - capInsets.size.width;
    _insetBottom = _originalSize.height - _insetTop - capInsets.size.height;
}

void Scale9Sprite::setPreferredSize(const Size& size) {
    setContentSize(size);
    // The content size is set before _preferredSize, so both end up with the given size.
    _preferredSize = size;
}

void Scale9Sprite::setScale9Enabled(bool enabled) {
    // Returning early on an unchanged value avoids a rebuild; otherwise the slices are dropped,
    // and they are rebuilt only if nine-slicing is on and an image is held.
    if (enabled == _scale9Enabled) return;
    _scale9Enabled = enabled;
    releaseSlices();
    _protectedChildren.clear();
    markTransformDirty();
    if (_scale9Enabled && _scale9Image) {
        updateWithSprite(_scale9Image, _spriteRect, _spriteFrameRotated, _offset, _originalSize, _capInsets);
    }
    _positionsAreDirty = true;
}

void Scale9Sprite::setContentSize(const Size& contentSize) {
    // Only marks positions dirty; the slices move at the next visit through
    // sortAllProtectedChildren.
    Node::setContentSize(contentSize);
    _positionsAreDirty = true;
}

void Scale9Sprite::setAnchorPoint(const Vec2& anchorPoint) {
    Node::setAnchorPoint(anchorPoint);
    // With nine-slicing on, the slices get their own anchors in placeSlices, so only the whole
    // image follows the widget's anchor.
    if (!_scale9Enabled && _scale9Image) {
        _scale9Image->setAnchorPoint(anchorPoint);
        _positionsAreDirty = true;
    }
}

void Scale9Sprite::setBlendFunc(const BlendFunc& blendFunc) {
    _blendFunc = blendFunc;
    applyBlendFunc();
}

void Scale9Sprite::chooseBlendFunc(Texture2D* texture) {
    // Premultiplied textures get the premultiplied blend and all others, or none, the
    // non-premultiplied one.
    _blendFunc = texture && texture->hasPremultipliedAlpha() ? BlendFunc::ALPHA_PREMULTIPLIED
                                                             : BlendFunc::ALPHA_NON_PREMULTIPLIED;
}

void Scale9Sprite::applyBlendFunc() {
    if (_scale9Image) _scale9Image->setBlendFunc(_blendFunc);
    // The static_cast depends on every protected child being a sprite, as the slices from
    // makeSlice are.
    for (Node* slice : _protectedChildren) static_cast<Sprite*>(slice)->setBlendFunc(_blendFunc);
}

// --- Flipping and scale: flips are kept as negative scales ---

void Scale9Sprite::setScaleX(float scaleX) {
    // A flip is kept as the sign of the stored scale: scale 2 flipped stores -2, and getScaleX
    // gives 2 back.
    Node::setScaleX(_flippedX ? -scaleX : scaleX);
}

float Scale9Sprite::getScaleX() const {
    return _flippedX ? -_scaleX : _scaleX;
}

void Scale9Sprite::setScaleY(float scaleY) {
    Node::setScaleY(_flippedY ? -scaleY : scaleY);
}

float Scale9Sprite::getScaleY() const {
    return _flippedY ? -_scaleY : _scaleY;
}

void Scale9Sprite::setScale(float scale) {
    setScaleX(scale);
    setScaleY(scale);
    // Z has no flip, so it is set directly on the node.
    Node::setScaleZ(scale);
}

void Scale9Sprite::setScale(float scaleX, float scaleY) {
    setScaleX(scaleX);
    setScaleY(scaleY);
}

float Scale9Sprite::getScale() const {
    // Reports only the X scale, without the flip sign.
    return getScaleX();
}

void Scale9Sprite::setFlippedX(bool flippedX) {
    // The scale is read before the flag changes so it can be stored again with the new sign.
    float scale = getScaleX();
    _flippedX = flippedX;
    setScaleX(scale);
}

void Scale9Sprite::setFlippedY(bool flippedY) {
    float scale = getScaleY();
    _flippedY = flippedY;
    setScaleY(scale);
}

// --- Drawing ---

void Scale9Sprite::sortAllProtectedChildren() {
    // Slices and the plain image are positioned lazily here, just before drawing, after any number
    // of size or anchor changes.
    if (_positionsAreDirty) {
        if (_scale9Image) placeSlices();
        placePlainImage();
        _positionsAreDirty = false;
    }
    if (_reorderProtectedChildDirty) {
        std::sort(_protectedChildren.data().begin(), _protectedChildren.data().end(), compareNodesByZOrder);
        _reorderProtectedChildDirty = false;
    }
}

void Scale9Sprite::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) return;
    uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _services->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _services->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();

    // i and j carry over between the two loops, so each child and slice is visited once: negative
    // z before draw, the rest after. This depends on both lists having just been sorted.
    size_t i = 0, j = 0;
    for (; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (child->getLocalZOrder() >= 0) break;
        child->visit(renderer, modelViewTransform, flags);
    }
    if (_scale9Enabled) {
        for (; j < _protectedChildren.size(); ++j) {
            Node* slice = _protectedChildren.at(j);
            if (slice->getLocalZOrder() >= 0) break;
            slice->visit(renderer, modelViewTransform, flags);
        }
    } else if (_scale9Image && _scale9Image->getLocalZOrder() < 0) {
        _scale9Image->visit(renderer, modelViewTransform, flags);
    }
    if (isVisitableByVisitingCamera()) draw(renderer, modelViewTransform, flags);
    if (_scale9Enabled) {
        for (; j < _protectedChildren.size(); ++j) _protectedChildren.at(j)->visit(renderer, modelViewTransform, flags);
    } else if (_scale9Image && _scale9Image->getLocalZOrder() >= 0) {
        _scale9Image->visit(renderer, modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i) _children.at(i)->visit(renderer, modelViewTransform, flags);

    _services->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// --- Colour and opacity ---

void Scale9Sprite::updateDisplayedColor(const Color3B& parentColor) {
    // Colour is multiplied by the parent's: 200 * 128 / 255 ≈ 100.4, truncated to 100.
    displayedColor.r = static_cast<uint8_t>(realColor.r * parentColor.r / 255.0);
    displayedColor.g = static_cast<uint8_t>(realColor.g * parentColor.g / 255.0);
    displayedColor.b = static_cast<uint8_t>(realColor.b * parentColor.b / 255.0);
    updateColor();
    // The image and slices always take the displayed colour; other children take it only while
    // colour cascades.
    if (_scale9Image) _scale9Image->updateDisplayedColor(displayedColor);
    for (Node* slice : _protectedChildren) slice->updateDisplayedColor(displayedColor);
    if (cascadeColorEnabled) {
        for (Node* child : _children) child->updateDisplayedColor(displayedColor);
    }
}

void Scale9Sprite::updateDisplayedOpacity(uint8_t parentOpacity) {
    displayedOpacity = static_cast<uint8_t>(realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_scale9Image) _scale9Image->updateDisplayedOpacity(displayedOpacity);
    for (Node* slice : _protectedChildren) slice->updateDisplayedOpacity(displayedOpacity);
    if (cascadeOpacityEnabled) {
        for (Node* child : _children) child->updateDisplayedOpacity(displayedOpacity);
    }
}

void Scale9Sprite::disableCascadeColor() {
    // Children, slices and the image go back to their own colours by being given white as the
    // parent colour.
    for (Node* child : _children) child->updateDisplayedColor(Color3B::WHITE);
    for (Node* slice : _protectedChildren) slice->updateDisplayedColor(Color3B::WHITE);
    if (_scale9Image) _scale9Image->updateDisplayedColor(Color3B::WHITE);
}

void Scale9Sprite::disableCascadeOpacity() {
    // Children and slices get full parent opacity; the image is not updated here.
    displayedOpacity = realOpacity;
    for (Node* child : _children) child->updateDisplayedOpacity(255);
    for (Node* slice : _protectedChildren) slice->updateDisplayedOpacity(255);
}

// --- Scene events ---

void Scale9Sprite::onEnter() {
    Node::onEnter();
    // The slices receive each scene event right after the node itself.
    for (Node* slice : _protectedChildren) slice->onEnter();
}

void Scale9Sprite::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    for (Node* slice : _protectedChildren) slice->onEnterTransitionDidFinish();
}

void Scale9Sprite::onExit() {
    Node::onExit();
    for (Node* slice : _protectedChildren) slice->onExit();
}

void Scale9Sprite::onExitTransitionDidStart() {
    Node::onExitTransitionDidStart();
    for (Node* slice : _protectedChildren) slice->onExitTransitionDidStart();
}

void Scale9Sprite::cleanup() {
    Node::cleanup();
    for (Node* slice : _protectedChildren) slice->cleanup();
}

void Scale9Sprite::setCameraMask(unsigned short mask, bool applyChildren) {
    Node::setCameraMask(mask, applyChildren);
    if (_scale9Image) _scale9Image->setCameraMask(mask, applyChildren);
    // Slices always get the mask recursively, whatever applyChildren says.
    for (Node* slice : _protectedChildren) slice->setCameraMask(mask, true);
}

}  // namespace ge::ui
