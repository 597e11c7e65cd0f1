#pragma once

#include "foundation/Rect.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"
#include "scenegraph/Node.h"

namespace ge {

class SpriteFrame;
class Texture2D;

// The textured rectangle of the engine. This holds the frame-keeping part: the texture
// and frame shown, the texture rectangle with its rotation, and where the trimmed quad
// sits in the node's content box.
class Sprite : public Node {
  public:
    static Sprite* create();
    // Null for a null frame.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);

    ~Sprite() override;

    bool init() override;
    virtual bool initWithSpriteFrame(SpriteFrame* frame);

    // Retains and shows the frame; a null frame is refused (logged).
    virtual void setSpriteFrame(SpriteFrame* frame);
    virtual void setDisplayFrame(SpriteFrame* frame) { setSpriteFrame(frame); }
    // A new autoreleased frame describing what the sprite shows now, in pixels; not
    // the stored frame object.
    virtual SpriteFrame* getSpriteFrame() const;
    virtual SpriteFrame* getDisplayFrame() const { return getSpriteFrame(); }

    // Retains the texture when it differs from the current one.
    virtual void setTexture(Texture2D* texture);
    virtual Texture2D* getTexture() const { return _texture; }

    virtual void setTextureRect(const Rect& rect);
    virtual void setTextureRect(const Rect& rect, bool rotated, const Size& untrimmedSize);
    virtual void setVertexRect(const Rect& rect) { _rect = rect; }

    const Rect& getTextureRect() const { return _rect; }
    bool isTextureRectRotated() const { return _rectRotated; }
    const Vec2& getOffsetPosition() const { return _offsetPosition; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

  protected:
    Sprite() = default;

    Texture2D* _texture = nullptr;
    SpriteFrame* _spriteFrame = nullptr;
    Rect _rect;
    bool _rectRotated = false;
    // Lower-left corner of the quad inside the content box.
    Vec2 _offsetPosition;
    // The frame's offset of its trimmed rectangle from the untrimmed centre, before flipping.
    Vec2 _unflippedOffsetPositionFromCenter;
    bool _flippedX = false;
    bool _flippedY = false;
};

}  // namespace ge
