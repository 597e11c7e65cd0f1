#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

namespace ge {

// A GL array buffer of fixed-size vertices.
class VertexBuffer : public Ref {
  public:
    // Null (logged) for a non-positive size or count.
    static VertexBuffer* create(int sizePerVertex, int vertexNumber);
    ~VertexBuffer() override;

    // Writes count vertices starting at vertex begin; false when they do not fit.
    bool updateVertices(const void* vertices, int count, int begin);

    GLuint getVBO() const { return _vbo; }
    int getSizePerVertex() const { return _sizePerVertex; }
    int getVertexNumber() const { return _vertexNumber; }

  private:
    VertexBuffer() = default;
    bool init(int sizePerVertex, int vertexNumber);

    GLuint _vbo = 0;
    int _sizePerVertex = 0;
    int _vertexNumber = 0;
};

}  // namespace ge
