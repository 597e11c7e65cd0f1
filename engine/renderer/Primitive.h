#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

namespace ge {

class IndexBuffer;
class VertexData;

// Vertex streams, an optional index buffer and a range of them to draw.
class Primitive : public Ref {
  public:
    // Retains both; the index buffer may be null. Null without vertex data.
    static Primitive* create(VertexData* vertexData, IndexBuffer* indexBuffer, GLenum type);
    ~Primitive() override;

    // Nothing without vertex data.
    void draw();

    VertexData* getVertexData() const { return _verts; }
    IndexBuffer* getIndexData() const { return _indices; }
    GLenum getType() const { return _type; }
    void setStart(int start) { _start = start; }
    void setCount(int count) { _count = count; }
    int getStart() const { return _start; }
    int getCount() const { return _count; }

  private:
    Primitive() = default;

    VertexData* _verts = nullptr;
    IndexBuffer* _indices = nullptr;
    int _start = 0;
    int _count = 0;
    GLenum _type = GL_POINTS;
};

}  // namespace ge
