/*
 * Fills and replays a primitive command: init records texture, blend pair, program state,
 * primitive and model-view without retaining any of them, and execute applies them in that order
 * before drawing.
 */
#include "renderer/PrimitiveCommand.h"

#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Primitive.h"

namespace ge {

void PrimitiveCommand::init(float globalOrder, GLuint textureID, GLProgramState* glProgramState,
                            const BlendFunc& blendType, Primitive* primitive, const Mat4& modelView, uint32_t flags) {
    RenderCommand::init(globalOrder, modelView, flags);
    _primitive = primitive;
    _mv = modelView;
    _textureID = textureID;
    _blendType = blendType;
    _glProgramState = glProgramState;
}

void PrimitiveCommand::execute() const {
    bindTexture2D(_textureID);
    applyBlendFunc(_blendType.src, _blendType.dst);
    // A null program state or a null primitive is skipped, and the other steps still run.
    if (_glProgramState) _glProgramState->apply(_mv);
    if (_primitive) _primitive->draw();
}

}  // namespace ge
