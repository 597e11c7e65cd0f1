/*
 * Sorts commands into the five lists as they arrive and orders those lists before drawing. It also
 * saves and restores the GL cull and depth state around the drawing of a queue.
 */
#include "renderer/RenderQueue.h"

#include "renderer/RenderCommand.h"

#include <algorithm>

namespace ge {

RenderQueue::RenderQueue() : _commands(QUEUE_COUNT) {}

// Global order decides first, and only commands at order 0 are split by 3-D and transparency.
// Example: a transparent 3-D command at order 1 goes to the positive list, not the transparent
// one.
void RenderQueue::push_back(RenderCommand* command) {
    float z = command->getGlobalOrder();
    if (z < 0) {
        _commands[GLOBALZ_NEG].push_back(command);
    } else if (z > 0) {
        _commands[GLOBALZ_POS].push_back(command);
    } else if (command->is3D()) {
        _commands[command->isTransparent() ? TRANSPARENT_3D : OPAQUE_3D].push_back(command);
    } else {
        _commands[GLOBALZ_ZERO].push_back(command);
    }
}

void RenderQueue::sort() {
    // Stable: nodes sharing a global order must keep their scene-graph order, or
    // overlapping siblings could swap from one frame to the next.
    std::stable_sort(_commands[TRANSPARENT_3D].begin(), _commands[TRANSPARENT_3D].end(),
                     [](const RenderCommand* a, const RenderCommand* b) { return a->getDepth() > b->getDepth(); });
    // The opaque 3-D and order-zero lists are not sorted and keep their arrival order.
    auto byOrder = [](const RenderCommand* a, const RenderCommand* b) {
        return a->getGlobalOrder() < b->getGlobalOrder();
    };
    std::stable_sort(_commands[GLOBALZ_NEG].begin(), _commands[GLOBALZ_NEG].end(), byOrder);
    std::stable_sort(_commands[GLOBALZ_POS].begin(), _commands[GLOBALZ_POS].end(), byOrder);
}

void RenderQueue::clear() {
    // Resizing after clearing brings back five empty lists, which getSubQueue indexes directly.
    _commands.clear();
    _commands.resize(QUEUE_COUNT);
}

ssize_t RenderQueue::size() const {
    ssize_t total = 0;
    for (const auto& list : _commands) total += static_cast<ssize_t>(list.size());
    return total;
}

void RenderQueue::saveRenderState() {
    _isCullEnabled = glIsEnabled(GL_CULL_FACE);
    _isDepthEnabled = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &_isDepthWrite);
}

void RenderQueue::restoreRenderState() {
    if (_isCullEnabled) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (_isDepthEnabled) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // The saved boolean is passed back unchanged, so the depth mask returns to exactly what was
    // read.
    glDepthMask(_isDepthWrite);
}

}  // namespace ge
