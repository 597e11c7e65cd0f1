/*
 * Wraps vertex data and an optional index buffer, each retained for the primitive's lifetime,
 * together with a start and a count to draw. draw binds the vertex streams, draws indexed or
 * plain, and then leaves both buffer bindings at 0.
 */
#include "renderer/Primitive.h"

#include "foundation/Log.h"
#include "renderer/IndexBuffer.h"
#include "renderer/VertexData.h"

#include <cstdint>
#include <new>

namespace ge {

Primitive* Primitive::create(VertexData* vertexData, IndexBuffer* indexBuffer, GLenum type) {
    if (!vertexData) {
        log("Primitive: create: no vertex data");
        return nullptr;
    }
    // With nothrow, a failed allocation returns null, the same as missing vertex data does.
    auto* primitive = new (std::nothrow) Primitive();
    if (!primitive) return nullptr;
    primitive->_verts = vertexData;
    vertexData->retain();
    primitive->_indices = indexBuffer;
    if (indexBuffer) indexBuffer->retain();
    primitive->_type = type;
    // The caller gets an autoreleased object and must retain it to keep it.
    primitive->autorelease();
    return primitive;
}

Primitive::~Primitive() {
    if (_verts) _verts->release();
    if (_indices) _indices->release();
}

void Primitive::draw() {
    if (!_verts) return;
    _verts->use();
    if (_indices) {
        GLenum type =
            _indices->getType() == IndexBuffer::IndexType::INDEX_TYPE_UINT_32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indices->getVBO());
        // The start is counted in indices and becomes a byte offset: start 6 with a
        // getSizePerIndex of 2 begins 12 bytes into the index buffer.
        glDrawElements(_type, _count, type,
                       reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(_start) * _indices->getSizePerIndex()));
    } else {
        glDrawArrays(_type, _start, _count);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace ge
