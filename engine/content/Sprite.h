#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Mat4.h"
#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "renderer/QuadCommand.h"
#include "renderer/VertexTypes.h"
#include "scenegraph/Node.h"
#include "scenegraph/TextureProtocol.h"

#include <sys/types.h>

#include <string>

namespace ge {

class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
class TextureAtlas;

// The textured rectangle of the engine: one quad cut out of a texture. Unbatched, it
// keeps its corners in its own space and draws them with one quad command per frame;
// inside a sprite batch node it owns one slot of the batch node's atlas and writes
// its corners, in the batch node's space, into that slot whenever it is dirty.
class Sprite : public Node, public TextureProtocol {
  public:
    // Atlas index of a sprite that is in no atlas.
    static constexpr ssize_t INDEX_NOT_INITIALIZED = -1;

    // Empty rectangle on the shared white texture.
    static Sprite* create();
    // Null when the image cannot be loaded.
    static Sprite* create(const std::string& filename);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    // Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // Null for a name the sprite-frame cache does not hold.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);

    ~Sprite() override;

    std::string getDescription() const override;

    // Transform setters: each also marks the sprite (and its sprite children) dirty,
    // so a batched sprite rewrites its atlas quad.
    void setScaleX(float scaleX) override;
    void setScaleY(float scaleY) override;
    void setScale(float scale) override;
    void setScale(float scaleX, float scaleY) override;
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionZ(float positionZ) override;
    void setSkewX(float skewX) override;
    void setSkewY(float skewY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setVisible(bool visible) override;
    void setRotation(float rotation) override;
    void setRotationSkewX(float rotationX) override;
    void setRotationSkewY(float rotationY) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;

    // Children of a batched sprite must be sprites; they join the batch node's atlas.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void reorderChild(Node* child, int localZOrder) override;
    void sortAllChildren() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateTransform() override;

    void setOpacityModifyRGB(bool modify) override;
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    bool init() override;

    virtual SpriteBatchNode* getBatchNode() const { return _batchNode; }
    virtual void setBatchNode(SpriteBatchNode* batchNode);

    // Loads the image through the texture cache and shows all of it.
    virtual void setTextureWithFile(const std::string& filename);
    // A null texture becomes the shared white texture; ignored while batched.
    void setTexture(Texture2D* texture) override;
    Texture2D* getTexture() const override { return _texture; }

    // Rectangles are in points.
    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _rect = rect; }

    virtual void setSpriteFrameWithName(const std::string& frameName);
    // Retains and shows the frame; a null frame is refused (logged).
    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual void setDisplayFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    virtual bool isFrameDisplayed(SpriteFrame* frame) const;
    // A new autoreleased frame describing what the sprite shows now, in pixels; not
    // the stored frame object.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }
    virtual SpriteFrame* displayFrame() const { return getSpriteFrame(); }
    // Shows frame `frameIndex` of the cached animation `animationName`.
    virtual void setDisplayFrameWithAnimationName(const std::string& animationName, ssize_t frameIndex);

    virtual bool isDirty() const { return _dirty; }
    virtual void setDirty(bool dirty) { _dirty = dirty; }

    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& frameName);
    virtual bool initWithFile(const std::string& filename);
    virtual bool initWithFile(const std::string& filename, const Rect& rect);

    void setFlippedX(bool flippedX);
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flippedY);
    bool isFlippedY() const { return _flippedY; }

    // Batch membership, kept by the batch node.
    ssize_t getAtlasIndex() const { return _atlasIndex; }
    void setAtlasIndex(ssize_t atlasIndex) { _atlasIndex = atlasIndex; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setTextureAtlas(TextureAtlas* textureAtlas) { _textureAtlas = textureAtlas; }
    const V3F_C4B_T2F_Quad& getQuad() const { return _quad; }
    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    bool isInsideBounds() const { return _insideBounds; }

  protected:
    Sprite() = default;

    // Writes the quad's texture coordinates for a rectangle in points.
    virtual void setTextureCoords(const Rect& rect);
    virtual void updateBlendFunc();
    virtual void setReorderChildDirtyRecursively();
    virtual void setDirtyRecursively(bool value);
    void updateColor() override;

    // The corners in the sprite's own space, from the offset position and the rectangle.
    void setLocalCorners();
    // While batched: puts a new child's subtree into the batch node's atlas; false (logged)
    // for a child that is no sprite of the batch node's texture or that the tree refuses.
    bool joinBatch(Node* child);
    // After a transform change: a batched sprite must rewrite its quad.
    void markDirtyForTransform();

    TextureAtlas* _textureAtlas = nullptr;
    ssize_t _atlasIndex = INDEX_NOT_INITIALIZED;
    SpriteBatchNode* _batchNode = nullptr;
    bool _dirty = false;
    bool _recursiveDirty = false;
    bool _shouldBeHidden = false;
    Mat4 _transformToBatch;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    QuadCommand _quadCommand;
    Rect _rect;
    bool _rectRotated = false;
    // Lower-left corner of the quad inside the content box.
    Vec2 _offsetPosition;
    // The frame's offset of its trimmed rectangle from the untrimmed centre, before flipping.
    Vec2 _unflippedOffsetPositionFromCenter;
    V3F_C4B_T2F_Quad _quad{};
    bool _opacityModifyRGB = false;
    bool _flippedX = false;
    bool _flippedY = false;
    bool _insideBounds = true;
};

}  // namespace ge
