/*
 * Holds one vertex buffer per attribute index, each retained while it is in the map; use enables
 * those attributes and points each one at its buffer's data.
 */
#include "renderer/VertexData.h"

#include "foundation/Log.h"
#include "renderer/GLStateCache.h"
#include "renderer/VertexBuffer.h"

#include <cstdint>
#include <new>

namespace ge {

VertexData* VertexData::create() {
    auto* data = new (std::nothrow) VertexData();
    if (data) data->autorelease();
    return data;
}

VertexData::~VertexData() {
    for (auto& entry : _streams) entry.second.buffer->release();
}

bool VertexData::setStream(VertexBuffer* buffer, const VertexStreamAttribute& attribute) {
    if (!buffer || attribute.semantic < 0 || attribute.semantic >= kMaxStateCacheVertexAttribs) {
        log("VertexData: setStream: no buffer or attribute %d out of range", attribute.semantic);
        return false;
    }
    // Retained before the old stream is removed, so setting the same buffer again does not drop
    // its last reference.
    buffer->retain();
    removeStream(attribute.semantic);
    _streams[attribute.semantic] = {buffer, attribute};
    return true;
}

void VertexData::removeStream(int semantic) {
    auto it = _streams.find(semantic);
    if (it == _streams.end()) return;
    it->second.buffer->release();
    _streams.erase(it);
}

void VertexData::use() {
    uint32_t flags = 0;
    // One bit per attribute index, so streams 0 and 2 give 0b101; the range check in setStream
    // keeps the shift within the state cache's attribute count.
    for (const auto& entry : _streams) flags |= 1u << entry.first;
    enableVertexAttribs(flags);
    for (const auto& entry : _streams) {
        const VertexStreamAttribute& attribute = entry.second.attribute;
        glBindBuffer(GL_ARRAY_BUFFER, entry.second.buffer->getVBO());
        // The stride is the buffer's vertex size, and the offset is passed as a pointer because GL
        // reads it relative to the bound buffer.
        glVertexAttribPointer(static_cast<GLuint>(attribute.semantic), attribute.size, attribute.type,
                              attribute.normalize ? GL_TRUE : GL_FALSE, entry.second.buffer->getSizePerVertex(),
                              reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(attribute.offset)));
    }
}

}  // namespace ge
