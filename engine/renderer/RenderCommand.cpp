#include "renderer/RenderCommand.h"

#include "foundation/Mat4.h"

namespace ge {

namespace {
constexpr uint32_t kRenderAs3D = 8;
}

void RenderCommand::init(float globalOrder, const Mat4& transform, uint32_t flags) {
    (void)transform;
    _globalOrder = globalOrder;
    if (flags & kRenderAs3D) {
        _is3D = true;
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

}  // namespace ge
