#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Mat4.h"
#include "platform/GL.h"
#include "renderer/RenderCommand.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace ge {

class GLProgramState;
struct V3F_C4B_T2F_Quad;

// Textured quads of one node, batched by the renderer with neighbouring quad
// commands that share their material (program, texture and blend pair).
class QuadCommand : public RenderCommand {
  public:
    QuadCommand() { _type = Type::QUAD_COMMAND; }

    // The quads stay owned by the node. The material id is recomputed only when
    // texture, blend pair or program state change.
    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags);

    // Binds the texture on unit 0, applies the blend pair and the program state.
    void useMaterial() const;

    // 0 (never batched) when the program state carries uniform values of its own.
    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    V3F_C4B_T2F_Quad* getQuads() const { return _quads; }
    ssize_t getQuadCount() const { return _quadsCount; }
    const Mat4& getModelView() const { return _mv; }

  private:
    void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    V3F_C4B_T2F_Quad* _quads = nullptr;
    ssize_t _quadsCount = 0;
    Mat4 _mv;
};

}  // namespace ge
