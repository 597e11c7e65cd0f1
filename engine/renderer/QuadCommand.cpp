/*
 * Stores a node's quads for batching and gives them a material id, a 32-bit xxHash of program
 * name, texture and blend pair. Equal settings give equal ids, so the renderer can merge
 * neighbouring commands into one draw. useMaterial binds those settings.
 */
#include "renderer/QuadCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"

#include <xxhash.h>

namespace ge {

void QuadCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState, const BlendFunc& blendType,
                       V3F_C4B_T2F_Quad* quads, ssize_t quadCount, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    _quads = quads;
    _quadsCount = quadCount;
    _mv = modelView;
    // The model-view changes every frame but the material rarely does, so hashing only on a change
    // keeps init cheap. A first init that matches every default leaves the id at 0.
    if (_textureID != textureID || _blendType.src != blendType.src || _blendType.dst != blendType.dst ||
        _glProgramState != glProgramState) {
        _textureID = textureID;
        _blendType = blendType;
        _glProgramState = glProgramState;
        generateMaterialID();
    }
}

void QuadCommand::generateMaterialID() {
    // Per-node uniform values are not part of the key, so such quads never share a draw.
    if (!_glProgramState || _glProgramState->getUniformCount() > 0) {
        _materialID = 0;
        return;
    }
    GLProgram* program = _glProgramState->getGLProgram();
    // A program state without a program contributes 0 to the key.
    const uint32_t key[4] = {program ? static_cast<uint32_t>(program->getProgram()) : 0u,
                             static_cast<uint32_t>(_textureID), static_cast<uint32_t>(_blendType.src),
                             static_cast<uint32_t>(_blendType.dst)};
    // The key is 16 bytes hashed with seed 0, so the same four values always give the same id.
    _materialID = XXH32(key, sizeof(key), 0);
}

void QuadCommand::useMaterial() const {
    bindTexture2D(_textureID);
    applyBlendFunc(_blendType.src, _blendType.dst);
    if (_glProgramState) _glProgramState->apply(_mv);
}

}  // namespace ge
