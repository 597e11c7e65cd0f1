#pragma once

#include "foundation/Mat4.h"
#include "foundation/Ref.h"

#include <cstdint>

namespace ge {

class Renderer;

// Element of the scene graph. So far only the life-cycle hooks the director calls
// exist; the tree, transforms, scheduling and drawing follow with the scene graph.
class Node : public Ref {
  public:
    static const uint32_t FLAGS_TRANSFORM_DIRTY = 1;
    static const uint32_t FLAGS_CONTENT_SIZE_DIRTY = 2;
    static const uint32_t FLAGS_RENDER_AS_3D = 8;

    Node() = default;
    ~Node() override = default;

    virtual bool init() { return true; }

    virtual void onEnter() { _running = true; }
    virtual void onEnterTransitionDidFinish() {}
    virtual void onExitTransitionDidStart() {}
    virtual void onExit() { _running = false; }
    virtual void cleanup() {}
    virtual void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {}

    bool isRunning() const { return _running; }

  protected:
    bool _running = false;
};

}  // namespace ge
