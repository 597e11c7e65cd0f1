#pragma once

#include <string>
#include <vector>

namespace ge {

class GSSoundEngine;

// One sound file to load into a sound id.
struct GSBufferLoadRequest {
    GSBufferLoadRequest(int soundId, std::string filePath) : soundId(soundId), filePath(std::move(filePath)) {}
    int soundId;
    std::string filePath;
};

// Loads a list of requests into an engine, advancing its load progress by an
// equal share after each, and announces the end with kGSN_AsynchLoadComplete.
// Runs on a thread that the engine waits for before it goes.
class GSAsynchBufferLoader {
  public:
    GSAsynchBufferLoader(std::vector<GSBufferLoadRequest> requests, GSSoundEngine* engine);
    void main();

  private:
    std::vector<GSBufferLoadRequest> _requests;
    GSSoundEngine* _engine;
};

}  // namespace ge
