#pragma once

#include "foundation/Ref.h"

#include <vector>

namespace ge {

class Renderer;

// Hands render-queue ids to group commands and takes them back, so that a queue
// is reused by the next group command instead of the renderer growing a new one.
class GroupCommandManager : public Ref {
  public:
    explicit GroupCommandManager(Renderer* renderer) : _renderer(renderer) {}

    // The id released last, else a new queue of the renderer (0, the main queue,
    // once the renderer is gone: the group then draws nothing).
    int getGroupID();
    void releaseGroupID(int groupID);
    // Called by the renderer as it goes.
    void detachRenderer() { _renderer = nullptr; }

  private:
    Renderer* _renderer;
    std::vector<int> _unusedIDs;
};

}  // namespace ge
