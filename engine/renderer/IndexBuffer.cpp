/*
 * Wraps a GL element buffer created with a fixed index count. create allocates uninitialised
 * storage for that count, and updateIndices later writes ranges of indices into it.
 */
#include "renderer/IndexBuffer.h"

#include "foundation/Log.h"

#include <new>

namespace ge {

IndexBuffer* IndexBuffer::create(IndexType type, int number) {
    auto* buffer = new (std::nothrow) IndexBuffer();
    // A failed init deletes the object, so create returns either an autoreleased buffer or null.
    if (buffer && buffer->init(type, number)) {
        buffer->autorelease();
        return buffer;
    }
    delete buffer;
    return nullptr;
}

bool IndexBuffer::init(IndexType type, int number) {
    if (number <= 0) {
        log("IndexBuffer: create: invalid count %d", number);
        return false;
    }
    _type = type;
    _indexNumber = number;
    glGenBuffers(1, &_vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    // Reserves size-per-index times count bytes with no data; for example, 6 16-bit indices take
    // 12 bytes. The contents come later from updateIndices.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(getSizePerIndex()) * number, nullptr, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

IndexBuffer::~IndexBuffer() {
    if (_vbo) glDeleteBuffers(1, &_vbo);
}

bool IndexBuffer::updateIndices(const void* indices, int count, int begin) {
    // Comparing count with _indexNumber - begin avoids the overflow that begin + count could
    // cause.
    if (!indices || count <= 0 || begin < 0 || count > _indexNumber - begin) {
        log("IndexBuffer: updateIndices: %d indices at %d do not fit %d", count, begin, _indexNumber);
        return false;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _vbo);
    // Offsets are in bytes: with 16-bit indices, writing 3 indices at index 10 covers bytes 20 to
    // 25.
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(begin) * getSizePerIndex(),
                    static_cast<GLsizeiptr>(count) * getSizePerIndex(), indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return true;
}

}  // namespace ge
