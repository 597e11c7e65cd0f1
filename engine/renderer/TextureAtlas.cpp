/*
 * Keeps a CPU array of textured, coloured quads and a matching index array, mirrors them into a GL
 * vertex buffer and index buffer, and draws a range of quads with one texture. updateQuad,
 * insertQuad and removeQuadAtIndex edit the array and only mark it dirty; drawNumberOfQuads
 * uploads it when dirty and then draws. When the configuration supports shareable VAOs, the
 * attribute setup is recorded once in a VAO; otherwise it is redone on every draw. initWithTexture
 * must run before the other calls, and resizeCapacity rebuilds both arrays and re-specifies the
 * buffers.
 */
#include "renderer/TextureAtlas.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "renderer/Configuration.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"
#include "renderer/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ge {

namespace {

// One quad is four vertices, and six indices draw it as two triangles.
constexpr size_t kQuadBytes = sizeof(V3F_C4B_T2F_Quad);
constexpr size_t kIndexBytes = 6 * sizeof(GLushort);
constexpr GLenum kWriteOnly = 0x88B9;  // GL_WRITE_ONLY_OES
// 16-bit indices reach 65,536 vertices: 16,384 quads. The index buffer counts
// again from zero every run of that many quads; each run is drawn with the
// vertex pointers moved to its first quad.
constexpr ssize_t kQuadsPerRun = 65536 / 4;

// The vertex pointers into the bound vertex buffer, starting at quad firstQuad.
void setVertexPointers(ssize_t firstQuad = 0) {
    // Attributes 0, 1 and 2 are position, colour and texture coordinates, interleaved per vertex;
    // colours are normalised bytes.
    const auto stride = static_cast<GLsizei>(sizeof(V3F_C4B_T2F));
    // Offsets are byte offsets into the bound array buffer. With firstQuad 16384, the pointers
    // start 16384 quads in, where the restarting indices count from 0 again.
    const uintptr_t base = static_cast<uintptr_t>(firstQuad) * sizeof(V3F_C4B_T2F_Quad);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(base + offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(V3F_C4B_T2F, texCoords)));
}

// Draws quads [start, start + count) with the vertex buffer bound to
// GL_ARRAY_BUFFER and the index buffer to GL_ELEMENT_ARRAY_BUFFER, one call per
// run of 16,384 quads. The vertex pointers are left at quad 0. Returns the calls.
int drawRuns(ssize_t start, ssize_t count) {
    // For start 16000 and count 1000, the first run draws quads 16000 to 16383 with the pointers
    // at 0. The second run moves the pointers to 16384 and draws 616 quads whose indices count
    // from 0 again. Two calls are returned.
    int calls = 0;
    ssize_t pointersAt = 0;
    for (ssize_t first = start, end = start + count; first < end;) {
        const ssize_t run = first / kQuadsPerRun;
        const ssize_t runEnd = std::min(end, (run + 1) * kQuadsPerRun);
        if (run * kQuadsPerRun != pointersAt) {
            pointersAt = run * kQuadsPerRun;
            setVertexPointers(pointersAt);
        }
        // The index offset counts from the start of the index buffer: the six indices of quad
        // first start first * 12 bytes in.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((runEnd - first) * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * kIndexBytes));
        ++calls;
        first = runEnd;
    }
    // The pointers go back to quad 0, which the VAO and the next draw expect.
    if (pointersAt != 0) setVertexPointers(0);
    return calls;
}

}  // namespace

// On success the atlas is autoreleased; on failure it is deleted and null is returned.
TextureAtlas* TextureAtlas::createWithTexture(Texture2D* texture, ssize_t capacity) {
    auto* atlas = new (std::nothrow) TextureAtlas();
    if (atlas && atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    delete atlas;
    return nullptr;
}

TextureAtlas::~TextureAtlas() {
    std::free(_quads);
    std::free(_indices);
    // Buffers exist only once initWithTexture has run.
    if (_buffersVBO[0] || _buffersVBO[1]) glDeleteBuffers(2, _buffersVBO);
    // A VAO is created only when the configuration supports them, and it is deleted under the same
    // test.
    if (_VAOname && Configuration::getInstance()->supportsShareableVAO()) {
        host::GLExtensions::deleteVertexArrays(1, &_VAOname);
        bindVAO(0);
    }
    if (_texture) _texture->release();
}

bool TextureAtlas::initWithTexture(Texture2D* texture, ssize_t capacity) {
    // Capacity 0 is allowed and gives an empty atlas.
    if (capacity < 0) return false;
    _capacity = capacity;
    _totalQuads = 0;
    // Retains before releasing, so passing the current texture keeps it alive.
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;

    // Any earlier arrays are dropped, so re-initialising loses all quads.
    std::free(_quads);
    std::free(_indices);
    _quads = static_cast<V3F_C4B_T2F_Quad*>(std::calloc(static_cast<size_t>(capacity), kQuadBytes));
    _indices = static_cast<GLushort*>(std::calloc(static_cast<size_t>(capacity), kIndexBytes));
    // calloc of zero bytes may return null, so only a positive capacity counts a null pointer as
    // failure. On failure the atlas is left empty, with no texture.
    if (capacity > 0 && (!_quads || !_indices)) {
        ge::log("TextureAtlas: cannot allocate %ld quads", static_cast<long>(capacity));
        releaseArrays();
        if (_texture) _texture->release();
        _texture = nullptr;
        return false;
    }
    // Indices must be filled before the buffer setup uploads them.
    setupIndices();
    if (Configuration::getInstance()->supportsShareableVAO()) {
        setupVBOandVAO();
    } else {
        glGenBuffers(2, _buffersVBO);
        setupVBO();
    }
    // Marks the quads for upload at the first draw.
    _dirty = true;
    return true;
}

// Leaves the GL buffers alone. With capacity 0, every later quad edit and draw is refused.
void TextureAtlas::releaseArrays() {
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
    _capacity = 0;
    _totalQuads = 0;
}

// Retains before releasing, so setting the current texture keeps it alive.
void TextureAtlas::setTexture(Texture2D* texture) {
    if (texture) texture->retain();
    if (_texture) _texture->release();
    _texture = texture;
}

void TextureAtlas::setupIndices() {
    for (ssize_t i = 0; i < _capacity; ++i) {
        // Indices restart every 16,384 quads, so quad 16385 gets base 4, like quad 1. The largest
        // base, 65532, fits a GLushort.
        const auto base = static_cast<GLushort>((i % kQuadsPerRun) * 4);
        GLushort* index = _indices + i * 6;
        // Triangles (0,1,2) and (3,2,1) share the edge from vertex 1 to vertex 2.
        index[0] = base;
        index[1] = base + 1;
        index[2] = base + 2;
        index[3] = base + 3;
        index[4] = base + 2;
        index[5] = base + 1;
    }
}

void TextureAtlas::setupVBOandVAO() {
    host::GLExtensions::genVertexArrays(1, &_VAOname);
    // While this VAO is bound, it records the enabled attributes, the pointers and the element
    // buffer binding.
    bindVAO(_VAOname);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // The whole capacity is allocated and filled from the quad array.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    setVertexPointers();
    // The element buffer is bound while the VAO is bound, so the VAO keeps it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytes * _capacity), _indices, GL_STATIC_DRAW);
    // The VAO is unbound before the element binding is cleared; in the other order the VAO would
    // lose its index buffer.
    bindVAO(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextureAtlas::setupVBO() {
    // With no VAO bound, the element binding below belongs to no atlas's VAO.
    bindVAO(0);
    // Re-specifies both buffers at the current capacity, as resizeCapacity needs. The buffer names
    // stay the same, so a VAO's bindings still refer to them.
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kIndexBytes * _capacity), _indices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void TextureAtlas::updateQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index) {
    if (!quad || index < 0 || index >= _capacity) {
        ge::log("TextureAtlas: updateQuad index %ld outside capacity %ld", static_cast<long>(index),
                static_cast<long>(_capacity));
        return;
    }
    // Writing past the end extends the count: with 3 quads, updating index 7 makes 8, and quads 3
    // to 6 keep whatever the array held.
    if (index + 1 > _totalQuads) _totalQuads = index + 1;
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::insertQuad(const V3F_C4B_T2F_Quad* quad, ssize_t index) {
    // Insertion needs room for one more quad and an index no further than the end; an index equal
    // to the count appends.
    if (!quad || index < 0 || index >= _capacity || _totalQuads + 1 > _capacity || index > _totalQuads) {
        ge::log("TextureAtlas: insertQuad index %ld does not fit (%ld of %ld in use)", static_cast<long>(index),
                static_cast<long>(_totalQuads), static_cast<long>(_capacity));
        return;
    }
    const ssize_t moved = _totalQuads - index;
    ++_totalQuads;
    // Shifts the tail up one place: with 5 quads, inserting at 2 moves quads 2 to 4.
    if (moved > 0) std::memmove(_quads + index + 1, _quads + index, kQuadBytes * moved);
    _quads[index] = *quad;
    _dirty = true;
}

void TextureAtlas::removeQuadAtIndex(ssize_t index) {
    if (index < 0 || index >= _totalQuads) {
        ge::log("TextureAtlas: removeQuadAtIndex %ld with %ld quads", static_cast<long>(index),
                static_cast<long>(_totalQuads));
        return;
    }
    // With 5 quads, removing index 1 moves quads 2 to 4 down one place.
    const ssize_t moved = _totalQuads - index - 1;
    if (moved > 0) std::memmove(_quads + index, _quads + index + 1, kQuadBytes * moved);
    --_totalQuads;
    _dirty = true;
}

bool TextureAtlas::resizeCapacity(ssize_t newCapacity) {
    // The same capacity returns at once and leaves the buffers as they are.
    if (newCapacity == _capacity) return true;
    if (newCapacity < 0) return false;
    const ssize_t oldCapacity = _capacity;
    // Shrinking clips the count: 100 quads resized to 40 keeps the first 40.
    _totalQuads = _totalQuads < newCapacity ? _totalQuads : newCapacity;
    _capacity = newCapacity;

    // realloc of zero bytes may free; one byte keeps a valid pointer for capacity 0.
    const size_t quadBytes = newCapacity ? kQuadBytes * newCapacity : 1;
    const size_t indexBytes = newCapacity ? kIndexBytes * newCapacity : 1;
    auto* quads = static_cast<V3F_C4B_T2F_Quad*>(std::realloc(_quads, quadBytes));
    // Each successful realloc is kept at once, so releaseArrays frees the live block even when
    // only the other call failed.
    if (quads) _quads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(_indices, indexBytes));
    if (indices) _indices = indices;
    // On failure both arrays are freed and the atlas is empty, while the GL buffers keep their old
    // size.
    if (!quads || !indices) {
        ge::log("TextureAtlas: cannot resize to %ld quads", static_cast<long>(newCapacity));
        releaseArrays();
        return false;
    }
    if (newCapacity > oldCapacity) {
        // New quads start zeroed; setupIndices rewrites the new indices next.
        std::memset(_quads + oldCapacity, 0, kQuadBytes * (newCapacity - oldCapacity));
        std::memset(_indices + oldCapacity * 6, 0, kIndexBytes * (newCapacity - oldCapacity));
    }
    setupIndices();
    // setupVBO runs in VAO mode too; it re-specifies the same buffer names the VAO refers to.
    setupVBO();
    _dirty = true;
    return true;
}

void TextureAtlas::drawQuads() {
    drawNumberOfQuads(_totalQuads, 0);
}

void TextureAtlas::drawNumberOfQuads(ssize_t numberOfQuads, ssize_t start) {
    if (numberOfQuads <= 0) return;
    // Only quads that exist are drawn.
    if (start < 0 || start >= _capacity) return;
    // The count is clipped to the capacity: with capacity 100, start 90 and 20 quads, 10 are
    // drawn.
    if (numberOfQuads > _capacity - start) numberOfQuads = _capacity - start;

    // With no texture, texture 0 is bound.
    bindTexture2D(_texture ? _texture->getName() : 0);
    int calls = 0;
    if (Configuration::getInstance()->supportsShareableVAO()) {
        if (_dirty) {
            glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
            // The mapped copy covers only the quads in use, bounded by the capacity.
            const size_t used = kQuadBytes * static_cast<size_t>(_totalQuads < _capacity ? _totalQuads : _capacity);
            void* mapped = nullptr;
            if (Configuration::getInstance()->supportsMapBuffer()) {
                // The buffer gets fresh, undefined storage of the full capacity, and only the used
                // bytes are then written through the mapping.
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), nullptr,
                             GL_DYNAMIC_DRAW);
                mapped = host::GLExtensions::mapBuffer(GL_ARRAY_BUFFER, kWriteOnly);
            }
            if (mapped) {
                std::memcpy(mapped, _quads, used);
                host::GLExtensions::unmapBuffer(GL_ARRAY_BUFFER);
            } else {
                // Without a mapping, whether unsupported or failed, the whole capacity is uploaded
                // from the array.
                glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
            }
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            _dirty = false;
        }
        bindVAO(_VAOname);
        // The array buffer binding is not the vertex array's: it is only needed
        // to move the vertex pointers of a run past the first.
        const bool moves = start + numberOfQuads > kQuadsPerRun;
        if (moves) glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        // drawRuns leaves the VAO's pointers at quad 0 again, as setupVBOandVAO recorded them.
        calls = drawRuns(start, numberOfQuads);
        if (moves) glBindBuffer(GL_ARRAY_BUFFER, 0);
        bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        if (_dirty) {
            // Quads counted past the capacity (increaseTotalQuadsWith) have no memory to upload.
            const ssize_t used = _totalQuads < _capacity ? _totalQuads : _capacity;
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(kQuadBytes * used), _quads);
            _dirty = false;
        }
        // No VAO holds the attribute state on this path, so the attributes, pointers and index
        // buffer are set on every draw.
        enableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        setVertexPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        calls = drawRuns(start, numberOfQuads);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // The statistics count one batch per draw call and six vertices per quad, which is the index
    // count.
    if (DirectorServices* director = DirectorServices::getIfExists()) {
        if (Renderer* renderer = director->getRenderer()) {
            renderer->addDrawnBatches(calls);
            renderer->addDrawnVertices(static_cast<size_t>(numberOfQuads * 6));
        }
    }
}

std::string TextureAtlas::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
    return text;
}

}  // namespace ge
