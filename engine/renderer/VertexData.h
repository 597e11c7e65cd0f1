#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

#include <map>

namespace ge {

class VertexBuffer;

// How one vertex attribute is read from a vertex buffer.
struct VertexStreamAttribute {
    bool normalize = false;
    int offset = 0;
    // The attribute index.
    int semantic = 0;
    GLenum type = GL_FLOAT;
    int size = 0;
};

// The vertex streams of a primitive, by attribute index.
class VertexData : public Ref {
  public:
    static VertexData* create();
    ~VertexData() override;

    // Replaces the stream of the attribute's semantic; the buffer is retained.
    bool setStream(VertexBuffer* buffer, const VertexStreamAttribute& attribute);
    void removeStream(int semantic);
    int getStreamCount() const { return static_cast<int>(_streams.size()); }

    // Enables the streams' attribute arrays and points them into their buffers.
    void use();

  private:
    VertexData() = default;

    struct Stream {
        VertexBuffer* buffer;
        VertexStreamAttribute attribute;
    };
    std::map<int, Stream> _streams;
};

}  // namespace ge
