#pragma once

#include "foundation/Rect.h"
#include "foundation/Ref.h"
#include "foundation/Size.h"
#include "foundation/Vec2.h"

#include <string>

namespace ge {

class Texture2D;

// One rectangle of a texture with the trimming data that places it: where the opaque
// part lies inside the untrimmed image and whether it is stored rotated. Pixel values
// are kept as given; the point values are derived from them with the content scale
// factor at set-up.
class SpriteFrame : public Ref, public Clonable {
  public:
    // The texture may be null.
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated,
                                          const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    ~SpriteFrame() override;

    bool initWithTexture(Texture2D* texture, const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                         const Size& originalSizeInPixels);
    bool initWithTextureFilename(const std::string& filename, const Rect& rectInPixels, bool rotated,
                                 const Vec2& offsetInPixels, const Size& originalSizeInPixels);

    // Same pixel values, file name and texture.
    SpriteFrame* clone() const override;

    // The held texture; without one, the texture cache's texture for the file name
    // (loaded on demand, not kept by the frame); null when there is neither.
    Texture2D* getTexture() const;
    void setTexture(Texture2D* texture);

    const Rect& getRect() const { return _rect; }
    const Rect& getRectInPixels() const { return _rectInPixels; }
    bool isRotated() const { return _rotated; }
    const Vec2& getOffset() const { return _offset; }
    const Vec2& getOffsetInPixels() const { return _offsetInPixels; }
    const Size& getOriginalSize() const { return _originalSize; }
    const Size& getOriginalSizeInPixels() const { return _originalSizeInPixels; }
    const std::string& getTextureFilename() const { return _textureFilename; }

  protected:
    SpriteFrame() = default;

    void setPixelValues(const Rect& rectInPixels, bool rotated, const Vec2& offsetInPixels,
                        const Size& originalSizeInPixels);

    Vec2 _offset;
    Size _originalSize;
    Rect _rectInPixels;
    bool _rotated = false;
    Rect _rect;
    Vec2 _offsetInPixels;
    Size _originalSizeInPixels;
    Texture2D* _texture = nullptr;
    std::string _textureFilename;
};

}  // namespace ge
