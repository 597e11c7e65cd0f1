/*
 * Maps each sound file path to a sound id in the engine, loading the file the first time it is
 * asked for with create. New ids come from the stack of released ids first and only then from a
 * counter that never goes down, so a release followed by a new load reuses the released id.
 */
#include "audio/ios/GSBufferManager.h"

#include "audio/ios/GSSoundEngine.h"

namespace ge {

bool GSBufferManager::initWithEngine(GSSoundEngine* engine) {
    _soundEngine = engine;
    loadedBuffers.reserve(64);
    return true;
}

int GSBufferManager::bufferForFile(const std::string& filePath, bool create) {
    auto found = loadedBuffers.find(filePath);
    if (found != loadedBuffers.end()) return found->second;
    if (!create || !_soundEngine) return -1;
    int soundId;
    if (!freedBuffers.empty()) {
        soundId = freedBuffers.back();
        freedBuffers.pop_back();
    } else {
        soundId = nextBufferId++;
    }
    if (_soundEngine->loadBuffer(soundId, filePath)) {
        loadedBuffers[filePath] = soundId;
        return soundId;
    }
    // A failed load returns its id to the freed stack, whether it was popped from there or just
    // taken from the counter, so no id is lost.
    freedBuffers.push_back(soundId);
    return -1;
}

void GSBufferManager::releaseBufferForFile(const std::string& filePath) {
    int soundId = bufferForFile(filePath, false);
    if (soundId == -1) return;
    if (_soundEngine) _soundEngine->unloadBuffer(soundId);
    loadedBuffers.erase(filePath);
    freedBuffers.push_back(soundId);
}

}  // namespace ge
