#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Mat4.h"
#include "foundation/Vec4.h"
#include "platform/GL.h"
#include "renderer/RenderCommand.h"
#include "renderer/SceneLight.h"

#include <sys/types.h>

#include <cstdint>

namespace ge {

class GLProgram;
class GLProgramState;
struct Uniform;

// Draws one indexed 3-D mesh from its own vertex and index buffers with its own cull
// and depth settings, and feeds the lit programs the lights of the running scene.
// Consecutive commands of one material share the bound state: preBatchDraw once,
// batchDraw per command, postBatchDraw at the end; execute draws alone.
class MeshCommand : public RenderCommand {
  public:
    MeshCommand();
    ~MeshCommand() override;

    void init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
              GLuint vertexBuffer, GLuint indexBuffer, GLenum primitive, GLenum indexFormat, ssize_t indexCount,
              const Mat4& modelView, uint32_t flags);

    void setCullFaceEnabled(bool enabled) { _cullFaceEnabled = enabled; }
    void setCullFace(GLenum cullFace) { _cullFace = cullFace; }
    void setDepthTestEnabled(bool enabled) { _depthTestEnabled = enabled; }
    void setDepthWriteEnabled(bool enabled) { _depthWriteEnabled = enabled; }
    void setDisplayColor(const Vec4& color) { _displayColor = color; }
    // Rows of vec4 for skinned programs; the command does not own them.
    void setMatrixPalette(const Vec4* palette) { _matrixPalette = palette; }
    void setMatrixPaletteSize(int size) { _matrixPaletteSize = size; }
    void setLightMask(unsigned int lightMask) { _lightMask = lightMask; }

    // The batching key: program, texture, blend pair and both buffers.
    void genMaterialID(GLuint textureID, GLProgramState* glProgramState, GLuint vertexBuffer, GLuint indexBuffer,
                       const BlendFunc& blend);
    uint32_t getMaterialID() const { return _materialID; }
    GLuint getVAO() const { return _vao; }

    void preBatchDraw();
    void batchDraw();
    void postBatchDraw();
    void execute();

    void setMatrixPaletteUniform(GLProgram* program, Uniform* uniform);
    void releaseVAO();
    void buildVAO();

    // Every light uniform array back to its configured number of zero entries.
    static void resetLightUniformValues();
    // Where the lit programs' lights come from: the scene graph installs its running
    // scene's lights here. Without a source no mesh is lit.
    static void setLightSource(SceneLightSource source);

  protected:
    void applyRenderState();
    void restoreRenderState();
    void setUniformsForDraw();
    void setLightUniforms();

    GLuint _textureID = 0;
    GLProgramState* _glProgramState = nullptr;
    BlendFunc _blendType = BlendFunc::DISABLE;
    Vec4 _displayColor{1, 1, 1, 1};
    const Vec4* _matrixPalette = nullptr;
    int _matrixPaletteSize = 0;
    uint32_t _materialID = 0;
    GLuint _vao = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLenum _primitive = GL_TRIANGLES;
    GLenum _indexFormat = GL_UNSIGNED_SHORT;
    ssize_t _indexCount = 0;

    bool _cullFaceEnabled = false;
    GLenum _cullFace = GL_BACK;
    bool _depthTestEnabled = false;
    bool _depthWriteEnabled = false;

    bool _savedCullFaceEnabled = false;
    bool _savedDepthTestEnabled = false;
    GLboolean _savedDepthWriteMask = GL_FALSE;
    GLenum _savedCullFace = GL_BACK;

    Mat4 _mv;
    unsigned int _lightMask = 0xFFFFFFFF;
};

}  // namespace ge
