#pragma once

#include "foundation/Ref.h"
#include "platform/GL.h"

namespace ge {

// A GL element buffer of 16- or 32-bit indices.
class IndexBuffer : public Ref {
  public:
    enum class IndexType { INDEX_TYPE_SHORT_16 = 0, INDEX_TYPE_UINT_32 = 1 };

    // Null (logged) for a non-positive count.
    static IndexBuffer* create(IndexType type, int number);
    ~IndexBuffer() override;

    // Writes count indices starting at index begin; false when they do not fit.
    bool updateIndices(const void* indices, int count, int begin);

    GLuint getVBO() const { return _vbo; }
    IndexType getType() const { return _type; }
    int getSizePerIndex() const { return _type == IndexType::INDEX_TYPE_UINT_32 ? 4 : 2; }
    int getIndexNumber() const { return _indexNumber; }

  private:
    IndexBuffer() = default;
    bool init(IndexType type, int number);

    GLuint _vbo = 0;
    IndexType _type = IndexType::INDEX_TYPE_SHORT_16;
    int _indexNumber = 0;
};

}  // namespace ge
