#pragma once

#include "scenegraph/BlendProtocol.h"

namespace ge {

class Texture2D;

// A node drawn from one texture that can be swapped, with its blend pair.
class TextureProtocol : public BlendProtocol {
  public:
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

}  // namespace ge
