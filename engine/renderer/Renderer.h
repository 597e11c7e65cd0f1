#pragma once

#include <cstddef>

namespace ge {

// Sorts and draws the render commands queued during a visit. So far only the
// operations the director calls exist; drawing follows with the render pipeline.
class Renderer {
  public:
    Renderer() = default;
    ~Renderer() = default;

    // Prepares GL for drawing once a GL view exists.
    void initGLView() {}
    // Clears the colour and depth buffers.
    void clear() {}
    // Executes what is queued.
    void render() {}
    void setDepthTest(bool enable) { _depthTest = enable; }
    bool isDepthTest() const { return _depthTest; }

    void addDrawnBatches(size_t number) { _drawnBatches += number; }
    size_t getDrawnBatches() const { return _drawnBatches; }
    void setDrawnBatches(size_t number) { _drawnBatches = number; }
    void addDrawnVertices(size_t number) { _drawnVertices += number; }
    size_t getDrawnVertices() const { return _drawnVertices; }
    void setDrawnVertices(size_t number) { _drawnVertices = number; }

  private:
    bool _depthTest = false;
    size_t _drawnBatches = 0;
    size_t _drawnVertices = 0;
};

}  // namespace ge
