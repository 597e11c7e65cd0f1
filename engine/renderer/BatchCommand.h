#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Mat4.h"
#include "platform/GL.h"
#include "renderer/RenderCommand.h"

#include <cstdint>

namespace ge {

class GLProgram;
class TextureAtlas;

// Draws every quad of a texture atlas with one program, in one call, in place.
class BatchCommand : public RenderCommand {
  public:
    BatchCommand() { _type = Type::BATCH_COMMAND; }

    void init(float globalOrder, GLProgram* program, const BlendFunc& blendType, TextureAtlas* textureAtlas,
              const Mat4& modelView, uint32_t flags);
    void execute() const;

    GLuint getTextureID() const { return _textureID; }
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }

  private:
    GLuint _textureID = 0;
    GLProgram* _glProgram = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    TextureAtlas* _textureAtlas = nullptr;
    Mat4 _mv;
};

}  // namespace ge
