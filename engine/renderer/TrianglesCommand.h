/*
 * Carries one node's indexed triangles together with the texture, program state, blend function
 * and model-view matrix they are drawn with; init fills it in, and the material ID is what
 * batching compares.
 */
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
struct V3F_C4B_T2F;

// Indexed triangles of one node, batched like quad commands by material.
class TrianglesCommand : public RenderCommand {
  public:
    // Points at vertex and index arrays that this class never frees; its 16-bit indices can reach
    // only the first 65,536 vertices.
    struct Triangles {
        V3F_C4B_T2F* verts = nullptr;
        unsigned short* indices = nullptr;
        ssize_t vertCount = 0;
        ssize_t indexCount = 0;
    };

    // The type is fixed at construction so that the renderer can tell this command from others.
    TrianglesCommand() { _type = Type::TRIANGLES_COMMAND; }

    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              const Triangles& triangles, const Mat4& modelView, uint32_t flags);
    void useMaterial() const;

    uint32_t getMaterialID() const { return _materialID; }
    GLuint getTextureID() const { return _textureID; }
    const Triangles& getTriangles() const { return _triangles; }
    ssize_t getVertexCount() const { return _triangles.vertCount; }
    ssize_t getIndexCount() const { return _triangles.indexCount; }
    const V3F_C4B_T2F* getVertices() const { return _triangles.verts; }
    const unsigned short* getIndices() const { return _triangles.indices; }
    GLProgramState* getGLProgramState() const { return _glProgramState; }
    const BlendFunc& getBlendType() const { return _blendType; }
    const Mat4& getModelView() const { return _mv; }

  private:
    void generateMaterialID();

    uint32_t _materialID = 0;
    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    // Blending stays disabled until init is given a blend function.
    BlendFunc _blendType = BlendFunc::DISABLE;
    Triangles _triangles;
    Mat4 _mv;
};

}  // namespace ge
