/*
 * Records a program, blend function, texture atlas and model-view matrix at init and draws them in
 * execute. The texture name is taken from the atlas at init, so execute binds the texture the
 * atlas had then.
 */
#include "renderer/BatchCommand.h"

#include "renderer/GLProgram.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureAtlas.h"

namespace ge {

void BatchCommand::init(float globalOrder, GLProgram* program, const BlendFunc& blendType, TextureAtlas* textureAtlas,
                        const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    Texture2D* texture = textureAtlas ? textureAtlas->getTexture() : nullptr;
    _textureID = texture ? texture->getName() : 0;
    _glProgram = program;
    _blendType = blendType;
    _textureAtlas = textureAtlas;
    _mv = modelView;
}

void BatchCommand::execute() const {
    // Without a program or an atlas the command draws nothing.
    if (!_glProgram || !_textureAtlas) return;
    _glProgram->use();
    // Built-in uniforms are set from the model-view matrix stored at init.
    _glProgram->setUniformsForBuiltins(_mv);
    bindTexture2D(_textureID);
    applyBlendFunc(_blendType.src, _blendType.dst);
    _textureAtlas->drawQuads();
}

}  // namespace ge
