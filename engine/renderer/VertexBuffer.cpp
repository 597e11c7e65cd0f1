/*
 * Creates a GL array buffer sized for a fixed number of fixed-size vertices and writes ranges of
 * whole vertices into it, leaving GL_ARRAY_BUFFER unbound after each call.
 */
#include "renderer/VertexBuffer.h"

#include "foundation/Log.h"

#include <new>

namespace ge {

VertexBuffer* VertexBuffer::create(int sizePerVertex, int vertexNumber) {
    auto* buffer = new (std::nothrow) VertexBuffer();
    if (buffer && buffer->init(sizePerVertex, vertexNumber)) {
        buffer->autorelease();
        return buffer;
    }
    // A buffer whose init failed was never autoreleased, so it is deleted directly.
    delete buffer;
    return nullptr;
}

bool VertexBuffer::init(int sizePerVertex, int vertexNumber) {
    if (sizePerVertex <= 0 || vertexNumber <= 0) {
        log("VertexBuffer: create: invalid size %d x %d", sizePerVertex, vertexNumber);
        return false;
    }
    _sizePerVertex = sizePerVertex;
    _vertexNumber = vertexNumber;
    glGenBuffers(1, &_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    // The size is widened before multiplying, and null data only reserves storage; for example, 24
    // bytes × 1,000 vertices reserve 24,000 bytes.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizePerVertex) * vertexNumber, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

VertexBuffer::~VertexBuffer() {
    if (_vbo) glDeleteBuffers(1, &_vbo);
}

bool VertexBuffer::updateVertices(const void* vertices, int count, int begin) {
    // Written as count > _vertexNumber - begin so that begin + count cannot overflow: with 100
    // vertices, begin 90 allows at most 10.
    if (!vertices || count <= 0 || begin < 0 || count > _vertexNumber - begin) {
        log("VertexBuffer: updateVertices: %d vertices at %d do not fit %d", count, begin, _vertexNumber);
        return false;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(begin) * _sizePerVertex,
                    static_cast<GLsizeiptr>(count) * _sizePerVertex, vertices);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

}  // namespace ge
