#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Rect.h"
#include "foundation/Vector.h"
#include "scenegraph/BlendProtocol.h"
#include "scenegraph/Node.h"

#include <string>

namespace ge {
class Sprite;
class SpriteBatchNode;
class SpriteFrame;
class Texture2D;
}  // namespace ge

namespace ge::ui {

// One image drawn at any size with its borders kept at their natural size: four cap-inset
// lines cut it into a 3 x 3 grid of sprites (the slices); corners never scale, the edges
// stretch along their length and the centre both ways. The slices are not children: the
// node visits them itself, between its negative-z children and the others.
class Scale9Sprite : public Node, public BlendProtocol {
  public:
    static Scale9Sprite* create();
    // Null (logged) when the sprite-frame cache does not hold the name.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    ~Scale9Sprite() override;

    virtual bool initWithFile(const std::string& file, const Rect& rect, const Rect& capInsets);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithFile(const Rect& capInsets, const std::string& file);
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, const Rect& capInsets);
    virtual bool init(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset, const Size& originalSize,
                      const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, bool rotated, const Rect& capInsets);
    virtual bool initWithBatchNode(SpriteBatchNode* batchNode, const Rect& rect, const Rect& capInsets);
    void setBlendFunc(const BlendFunc& blendFunc) override;
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Rect& capInsets);
    // False when no image with a frame is left; the old slices are gone by then.
    virtual bool updateWithSprite(Sprite* sprite, const Rect& rect, bool rotated, const Vec2& offset,
                                  const Size& originalSize, const Rect& capInsets);
    virtual void setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    virtual void setFlippedX(bool flippedX);
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY);
    virtual bool isFlippedY() const { return _flippedY; }
    // The per-frame refresh: places the slices after a change and sorts them by z-order.
    virtual void sortAllProtectedChildren();

    bool init() override;
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }
    void setPreferredSize(const Size& size);
    const Size& getPreferredSize() const { return _preferredSize; }
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9Enabled; }
    float getInsetLeft() const { return _insetLeft; }
    float getInsetTop() const { return _insetTop; }
    float getInsetRight() const { return _insetRight; }
    float getInsetBottom() const { return _insetBottom; }
    const Size& getOriginalSize() const { return _originalSize; }
    Sprite* getSprite() const { return _scale9Image; }
    // The slice of a grid cell, rows from the top (0 to 2); null where the cell was empty.
    Sprite* getSlice(int row, int column) const;
    // The slices that exist, in drawing order.
    const Vector<Node*>& getSlices() const { return _protectedChildren; }

    void setScaleX(float scaleX) override;
    float getScaleX() const override;
    void setScaleY(float scaleY) override;
    float getScaleY() const override;
    void setScale(float scale) override;
    float getScale() const override;
    void setScale(float scaleX, float scaleY) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& contentSize) override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;
    void onExitTransitionDidStart() override;
    void cleanup() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const Color3B& parentColor) override;
    void setCameraMask(unsigned short mask, bool applyChildren = true) override;

  protected:
    Scale9Sprite();

    void disableCascadeOpacity() override;
    void disableCascadeColor() override;

    void buildSlices();
    void placeSlices();
    void releaseSlices();
    void chooseBlendFunc(Texture2D* texture);
    void applyBlendFunc();
    void placePlainImage();
    Sprite* makeSlice(const Rect& cell);

    bool _spritesGenerated = false;
    Rect _spriteRect;
    bool _spriteFrameRotated = false;
    Rect _capInsetsInternal;
    bool _positionsAreDirty = true;
    Sprite* _scale9Image = nullptr;
    Sprite* _topLeft = nullptr;
    Sprite* _top = nullptr;
    Sprite* _topRight = nullptr;
    Sprite* _left = nullptr;
    Sprite* _centre = nullptr;
    Sprite* _right = nullptr;
    Sprite* _bottomLeft = nullptr;
    Sprite* _bottom = nullptr;
    Sprite* _bottomRight = nullptr;
    bool _scale9Enabled = true;
    // Before any image: the straight-alpha pair, as for an image without premultiplied alpha.
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Size _topLeftSize;
    Size _centerSize;
    Size _bottomRightSize;
    Vec2 _centerOffset;
    Size _originalSize;
    Vec2 _offset;
    Size _preferredSize;
    Rect _capInsets;
    float _insetLeft = 0;
    float _insetTop = 0;
    float _insetRight = 0;
    float _insetBottom = 0;
    Vector<Node*> _protectedChildren;
    bool _reorderProtectedChildDirty = false;
    bool _flippedX = false;
    bool _flippedY = false;
};

}  // namespace ge::ui
