/*
 * Hands out render-queue ids, reusing the most recently released positive id before asking the
 * renderer for a new queue; without a renderer it returns 0.
 */
#include "renderer/GroupCommandManager.h"

#include "renderer/Renderer.h"

namespace ge {

int GroupCommandManager::getGroupID() {
    if (!_unusedIDs.empty()) {
        int id = _unusedIDs.back();
        _unusedIDs.pop_back();
        return id;
    }
    return _renderer ? _renderer->createRenderQueue() : 0;
}

void GroupCommandManager::releaseGroupID(int groupID) {
    if (groupID <= 0) return;
    _unusedIDs.push_back(groupID);
}

}  // namespace ge
