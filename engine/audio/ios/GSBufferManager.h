#pragma once

#include "foundation/Ref.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace ge {

class GSSoundEngine;

// One sound id per sound file: loads a file into the engine on first request and
// hands freed ids out again.
class GSBufferManager : public Ref {
  public:
    GSBufferManager() = default;
    virtual bool initWithEngine(GSSoundEngine* engine);

    // The file's sound id; without create, -1 for a file not loaded; with create,
    // the file is loaded now, and -1 when that fails.
    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

  private:
    std::unordered_map<std::string, int> loadedBuffers;
    std::vector<int> freedBuffers;
    GSSoundEngine* _soundEngine = nullptr;
    int nextBufferId = 0;
};

}  // namespace ge
