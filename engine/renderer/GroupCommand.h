#pragma once

#include "renderer/RenderCommand.h"

namespace ge {

class GroupCommandManager;

// Stands in its parent queue for a whole render queue of its own, which the
// renderer draws where the group command sits.
class GroupCommand : public RenderCommand {
  public:
    // Takes a queue id from the director's renderer.
    GroupCommand();
    // Takes a queue id from the given renderer's manager.
    explicit GroupCommand(GroupCommandManager* manager);
    ~GroupCommand() override;
    GroupCommand(const GroupCommand&) = delete;
    GroupCommand& operator=(const GroupCommand&) = delete;

    // Sets the global order and takes a queue id afresh.
    void init(float globalOrder);
    int getRenderQueueID() const { return _renderQueueID; }

  private:
    GroupCommandManager* _manager = nullptr;
    int _renderQueueID = 0;
};

}  // namespace ge
