#include "renderer/GroupCommand.h"

#include "foundation/DirectorServices.h"
#include "renderer/GroupCommandManager.h"
#include "renderer/Renderer.h"

namespace ge {

GroupCommand::GroupCommand() : GroupCommand(DirectorServices::get()->getRenderer()->getGroupCommandManager()) {}

GroupCommand::GroupCommand(GroupCommandManager* manager) : _manager(manager) {
    _type = Type::GROUP_COMMAND;
    // Kept alive so that a command outliving its renderer can still give its id back.
    _manager->retain();
    _renderQueueID = _manager->getGroupID();
}

GroupCommand::~GroupCommand() {
    _manager->releaseGroupID(_renderQueueID);
    _manager->release();
}

void GroupCommand::init(float globalOrder) {
    _globalOrder = globalOrder;
    _manager->releaseGroupID(_renderQueueID);
    _renderQueueID = _manager->getGroupID();
}

}  // namespace ge
