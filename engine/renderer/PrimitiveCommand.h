#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Mat4.h"
#include "platform/GL.h"
#include "renderer/RenderCommand.h"

#include <cstdint>

namespace ge {

class GLProgramState;
class Primitive;

// Draws one primitive from its own buffers, never batched.
class PrimitiveCommand : public RenderCommand {
  public:
    PrimitiveCommand() { _type = Type::PRIMITIVE_COMMAND; }

    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              Primitive* primitive, const Mat4& modelView, uint32_t flags);

    // Binds the texture, applies blend and program state and draws the primitive.
    void execute() const;

    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    Primitive* getPrimitive() const { return _primitive; }
    const Mat4& getModelView() const { return _mv; }

  private:
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Primitive* _primitive = nullptr;
    Mat4 _mv;
};

}  // namespace ge
