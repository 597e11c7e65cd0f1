#pragma once

#include "scenegraph/Node.h"

namespace ge {

class Renderer;

// The root of a tree the director runs.
class Scene : public Node {
  public:
    static Scene* create();

    // Draws the scene into the renderer. Until cameras exist: one visit with the
    // identity transform, then the renderer executes its queues.
    virtual void render(Renderer* renderer);
};

}  // namespace ge
