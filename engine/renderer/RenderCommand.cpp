#include "renderer/RenderCommand.h"

#include "foundation/Mat4.h"
#include "scenegraph/Camera.h"

namespace ge {

namespace {
constexpr uint32_t kRenderAs3D = 8;
}

void RenderCommand::init(float globalOrder, const Mat4& transform, uint32_t flags) {
    _globalOrder = globalOrder;
    if (flags & kRenderAs3D) {
        _is3D = true;
        if (Camera* camera = Camera::getVisitingCamera()) _depth = camera->getDepthInView(transform);
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

}  // namespace ge
