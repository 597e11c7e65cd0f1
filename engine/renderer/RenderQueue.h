#pragma once

#include "platform/GL.h"

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace ge {

class RenderCommand;

// The commands of one render queue in five lists: global order below zero, opaque
// and transparent 3-D, 2-D at global order zero, and global order above zero.
// Each list keeps arrival order, which is the scene graph's visiting order.
class RenderQueue {
  public:
    enum QueueGroup {
        GLOBALZ_NEG = 0,
        OPAQUE_3D = 1,
        TRANSPARENT_3D = 2,
        GLOBALZ_ZERO = 3,
        GLOBALZ_POS = 4,
        QUEUE_COUNT = 5,
    };

    RenderQueue();

    void push_back(RenderCommand* command);
    // Orders the transparent 3-D list far to near and the two global-order lists
    // by ascending order. Equal keys keep their arrival order.
    void sort();
    void clear();

    ssize_t size() const;
    std::vector<RenderCommand*>& getSubQueue(QueueGroup group) { return _commands[group]; }
    const std::vector<RenderCommand*>& getSubQueue(QueueGroup group) const { return _commands[group]; }
    ssize_t getSubQueueSize(QueueGroup group) const { return static_cast<ssize_t>(_commands[group].size()); }

    // Cull face, depth test and depth mask as they were before the queue was drawn.
    void saveRenderState();
    void restoreRenderState();

  private:
    std::vector<std::vector<RenderCommand*>> _commands;
    bool _isCullEnabled = false;
    bool _isDepthEnabled = false;
    GLboolean _isDepthWrite = GL_FALSE;
};

}  // namespace ge
