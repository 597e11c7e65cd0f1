/*
 * Loads each queued request into the sound engine in order and moves the engine's progress from 0
 * to 1. When all are done it posts the completion notice.
 */
#include "audio/ios/GSAsynchBufferLoader.h"

#include "audio/ios/GSSoundEngine.h"
#include "platform/host/NotificationCenter.h"

namespace ge {

GSAsynchBufferLoader::GSAsynchBufferLoader(std::vector<GSBufferLoadRequest> requests, GSSoundEngine* engine)
    : _requests(std::move(requests)), _engine(engine) {}

void GSAsynchBufferLoader::main() {
    _engine->setAsynchLoadProgress(0);
    if (!_requests.empty()) {
        // With 4 requests each adds 0.25; the final set to 1 covers float rounding and an empty
        // list.
        float share = 1.0f / static_cast<float>(_requests.size());
        for (const GSBufferLoadRequest& request : _requests) {
            _engine->loadBuffer(request.soundId, request.filePath);
            _engine->setAsynchLoadProgress(_engine->asynchLoadProgress() + share);
        }
    }
    _engine->setAsynchLoadProgress(1);
    host::NotificationCenter::defaultCenter().post(kGSN_AsynchLoadComplete);
}

}  // namespace ge
