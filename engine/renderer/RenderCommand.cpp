/*
 * Sets the fields every command shares: its global order, whether it is 3-D, and its depth in the
 * visiting camera's view for sorting.
 */
#include "renderer/RenderCommand.h"

#include "foundation/Mat4.h"
#include "renderer/CameraView.h"

namespace ge {

namespace {
constexpr uint32_t kRenderAs3D = 8;
}

void RenderCommand::init(float globalOrder, const Mat4& transform, uint32_t flags) {
    _globalOrder = globalOrder;
    if (flags & kRenderAs3D) {
        _is3D = true;
        // When no camera is visiting, the depth keeps its earlier value.
        if (const CameraView* view = CameraView::getVisiting()) _depth = view->getDepthInView(transform);
    } else {
        _is3D = false;
        _depth = 0.0f;
    }
}

}  // namespace ge
