/*
 * Collects coloured vertices in three client-side lists (triangles, points, lines), each with its
 * own GL buffer and, where shareable VAOs are supported, its own vertex array object. init must
 * run first: it allocates the lists and creates the GL objects. drawPolygon appends triangles and
 * sets the list's dirty flag, and clear empties all three lists. draw queues one render command
 * per non-empty list, and the command's onDraw method later uploads the list if it is dirty, binds
 * it and draws its vertices.
 */
#include "content/DrawNode.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "renderer/Configuration.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLProgramState.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

namespace ge {

namespace {

// Byte distance between consecutive vertices in a list and in its GL buffer; the static_assert in
// the header fixes it at 20.
constexpr GLsizei kStride = sizeof(V2F_C4B_T2F);

// Grows a vertex list by at least its own size; false when memory runs out (the
// list is then left as it was).
bool grow(V2F_C4B_T2F*& buffer, int& capacity, int used, int extra) {
    if (used + extra <= capacity) return true;
    // Growth at least doubles the list. For example, capacity 512 with 500 used and 30 more needed
    // becomes 1024; capacity 0 asking for 512 becomes 512.
    const int newCapacity = capacity + std::max(capacity, extra);
    // On a null buffer realloc allocates. On failure it leaves the old block untouched, so the
    // list stays valid.
    void* moved = std::realloc(buffer, static_cast<size_t>(newCapacity) * sizeof(V2F_C4B_T2F));
    if (!moved) {
        log("DrawNode: growing the vertex list to %d vertices: out of memory", newCapacity);
        return false;
    }
    buffer = static_cast<V2F_C4B_T2F*>(moved);
    capacity = newCapacity;
    return true;
}

void setVertexPointers() {
    // The offsets are relative to the buffer bound to GL_ARRAY_BUFFER, so that buffer must be
    // bound first. Colour bytes are normalised, so 0..255 reaches the shader as 0..1.
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, vertices)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, colors)));
    glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_TEX_COORD, 2, GL_FLOAT, GL_FALSE, kStride,
                          reinterpret_cast<GLvoid*>(offsetof(V2F_C4B_T2F, texCoords)));
}

// With a VAO bound, the enabled attributes and pointers set below are recorded into it, and each
// later draw only rebinds the VAO. The GL buffer is sized to the list's capacity, not its count.
void setUpBuffer(bool withVAO, GLuint* vao, GLuint* vbo, const V2F_C4B_T2F* vertices, int capacity) {
    if (withVAO) {
        host::GLExtensions::genVertexArrays(1, vao);
        bindVAO(*vao);
    }
    glGenBuffers(1, vbo);
    glBindBuffer(GL_ARRAY_BUFFER, *vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kStride) * capacity, vertices, GL_STREAM_DRAW);
    if (withVAO) {
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        setVertexPointers();
        // Unbinding keeps later attribute calls from changing the recorded VAO state.
        bindVAO(0);
    }
}

Vec2 perpendicular(const Vec2& v) {
    return Vec2(-v.y, v.x);
}

float dot(const Vec2& a, const Vec2& b) {
    return a.x * b.x + a.y * b.y;
}

V2F_C4B_T2F vertex(const Vec2& position, const Color4B& color, const Vec2& texCoord) {
    V2F_C4B_T2F v;
    v.vertices = position;
    v.colors = color;
    v.texCoords.u = texCoord.x;
    v.texCoords.v = texCoord.y;
    return v;
}

}  // namespace

DrawNode::DrawNode() = default;

// Only nonzero GL names are deleted. VAOs exist only when init chose them, and VAO 0 is bound
// before they are deleted.
DrawNode::~DrawNode() {
    std::free(_buffer);
    std::free(_bufferGLPoint);
    std::free(_bufferGLLine);
    const GLuint buffers[] = {_vbo, _vboGLPoint, _vboGLLine};
    for (GLuint buffer : buffers) {
        if (buffer) glDeleteBuffers(1, &buffer);
    }
    if (_usesVAO) {
        bindVAO(0);
        const GLuint arrays[] = {_vao, _vaoGLPoint, _vaoGLLine};
        for (GLuint array : arrays) {
            if (array) host::GLExtensions::deleteVertexArrays(1, &array);
        }
    }
}

DrawNode* DrawNode::create() {
    // Only an initialised node is returned, handed to autorelease; on failure the half-built node
    // is deleted.
    auto* node = new (std::nothrow) DrawNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool DrawNode::init() {
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    setGLProgramState(
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR));

    // The lists are still empty here, so each grows to exactly this many vertices: 512 triangle,
    // 64 point and 256 line vertices.
    ensureCapacity(512);
    ensureCapacityGLPoint(64);
    ensureCapacityGLLine(256);

    _usesVAO = Configuration::getInstance()->supportsShareableVAO();
    // Each GL buffer gets the list's whole capacity, including the unused space.
    setUpBuffer(_usesVAO, &_vao, &_vbo, _buffer, _bufferCapacity);
    setUpBuffer(_usesVAO, &_vaoGLLine, &_vboGLLine, _bufferGLLine, _bufferCapacityGLLine);
    setUpBuffer(_usesVAO, &_vaoGLPoint, &_vboGLPoint, _bufferGLPoint, _bufferCapacityGLPoint);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    // Setting the dirty flags makes the first draw of each list upload it.
    _dirty = true;
    _dirtyGLLine = true;
    _dirtyGLPoint = true;
    return true;
}

void DrawNode::ensureCapacity(int count) {
    // Whether the growth succeeded is not reported to the caller.
    grow(_buffer, _bufferCapacity, _bufferCount, count);
}

void DrawNode::ensureCapacityGLPoint(int count) {
    grow(_bufferGLPoint, _bufferCapacityGLPoint, _bufferCountGLPoint, count);
}

void DrawNode::ensureCapacityGLLine(int count) {
    grow(_bufferGLLine, _bufferCapacityGLLine, _bufferCountGLLine, count);
}

void DrawNode::drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                           const Color4F& borderColor) {
    if (!vertices || count < 3) {
        log("DrawNode: drawPolygon: a polygon needs at least three vertices");
        return;
    }
    const bool outline = borderColor.a > 0.0f && borderWidth > 0.0f;
    // A fan fills the polygon with count - 2 triangles, and the outline adds two per edge. A
    // square gives 2 triangles without a border and 2 + 8 = 10 with one, that is 30 vertices.
    const int triangles = outline ? 3 * count - 2 : count - 2;
    const int vertexCount = 3 * triangles;
    // Room is reserved before the cursor writes. If growth fails, nothing is appended and the
    // count stays as it was.
    if (!grow(_buffer, _bufferCapacity, _bufferCount, vertexCount)) return;

    const Color4B fill(fillColor);
    const Vec2 none(0, 0);
    V2F_C4B_T2F* cursor = _buffer + _bufferCount;
    // Every fill triangle shares vertex 0: (v0, v1, v2), (v0, v2, v3), and so on.
    for (int i = 0; i < count - 2; ++i) {
        *cursor++ = vertex(vertices[0], fill, none);
        *cursor++ = vertex(vertices[i + 1], fill, none);
        *cursor++ = vertex(vertices[i + 2], fill, none);
    }

    if (outline) {
        const Color4B border(borderColor);
        std::vector<Vec2> offsets(static_cast<size_t>(count));
        std::vector<Vec2> normals(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const Vec2& p = vertices[(i - 1 + count) % count];
            const Vec2& c = vertices[i];
            const Vec2& q = vertices[(i + 1) % count];
            // na and nb are the unit normals of the incoming and outgoing edges, each turned 90
            // degrees counterclockwise.
            const Vec2 na = perpendicular(c - p).getNormalized();
            const Vec2 nb = perpendicular(q - c).getNormalized();
            // Dividing by 1 + na·nb makes the offset's projection onto both normals exactly 1. At
            // a square corner with na = (1,0) and nb = (0,1), the offset is (1,1). A straight run
            // with na = nb gives na itself. Scaling by borderWidth therefore keeps both adjacent
            // edges borderWidth away.
            offsets[i] = (na + nb) * (1.0f / (dot(na, nb) + 1.0f));
            normals[i] = nb;
        }
        // Each edge i → i+1 becomes a quad of two triangles between its inner and outer points, so
        // the strip is 2 * borderWidth wide and centred on the edge. The texture coordinate goes
        // from -n on the inner side to n on the outer side, so it interpolates to 0 on the centre
        // line.
        for (int i = 0; i < count; ++i) {
            const int j = (i + 1) % count;
            const Vec2& n = normals[i];
            const Vec2 inner0 = vertices[i] - offsets[i] * borderWidth;
            const Vec2 inner1 = vertices[j] - offsets[j] * borderWidth;
            const Vec2 outer0 = vertices[i] + offsets[i] * borderWidth;
            const Vec2 outer1 = vertices[j] + offsets[j] * borderWidth;
            *cursor++ = vertex(inner0, border, -n);
            *cursor++ = vertex(inner1, border, -n);
            *cursor++ = vertex(outer1, border, n);
            *cursor++ = vertex(inner0, border, -n);
            *cursor++ = vertex(outer0, border, n);
            *cursor++ = vertex(outer1, border, n);
        }
    }

    // 3(count - 2) fill vertices plus 6 * count outline vertices equal 3 * (3 * count - 2), the
    // amount reserved above.
    _bufferCount += vertexCount;
    _dirty = true;
}

void DrawNode::clear() {
    // Only the counts reset; the memory and GL buffers are kept for reuse.
    _bufferCount = 0;
    _dirty = true;
    _bufferCountGLLine = 0;
    _dirtyGLLine = true;
    _bufferCountGLPoint = 0;
    _dirtyGLPoint = true;
}

void DrawNode::draw(Renderer* renderer, const Mat4& transform, uint32_t flags) {
    // Empty lists queue nothing. Each command is a member reused every frame, and its function
    // copies the transform and flags.
    if (_bufferCount) {
        _customCommand.init(_globalZOrder, transform, flags);
        _customCommand.func = [this, transform, flags]() { onDraw(transform, flags); };
        renderer->addCommand(&_customCommand);
    }
    if (_bufferCountGLPoint) {
        _customCommandGLPoint.init(_globalZOrder, transform, flags);
        _customCommandGLPoint.func = [this, transform, flags]() { onDrawGLPoint(transform, flags); };
        renderer->addCommand(&_customCommandGLPoint);
    }
    if (_bufferCountGLLine) {
        _customCommandGLLine.init(_globalZOrder, transform, flags);
        _customCommandGLLine.func = [this, transform, flags]() { onDrawGLLine(transform, flags); };
        renderer->addCommand(&_customCommandGLLine);
    }
}

namespace {

// Binds the list's vertices for drawing, uploading them first when they changed.
void bindList(bool withVAO, GLuint vao, GLuint vbo, const V2F_C4B_T2F* vertices, int capacity, bool& dirty) {
    // The whole capacity is re-specified each time, so a list that grew since the last upload gets
    // a GL buffer of the new size. The dirty flag is cleared through the reference.
    if (dirty) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kStride) * capacity, vertices, GL_STREAM_DRAW);
        dirty = false;
    }
    if (withVAO) {
        bindVAO(vao);
    } else {
        enableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        setVertexPointers();
    }
}

void unbindList(bool withVAO) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (withVAO) bindVAO(0);
}

// Adds one batch and the vertex count to the renderer's statistics; without a renderer it does
// nothing.
void countDraw(int vertices) {
    Renderer* renderer = DirectorServices::get()->getRenderer();
    if (!renderer) return;
    renderer->addDrawnBatches(1);
    renderer->addDrawnVertices(vertices);
}

}  // namespace

void DrawNode::onDraw(const Mat4& transform, uint32_t /*flags*/) {
    GLProgram* program = getGLProgram();
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    // Only the triangle list applies the node's blend function.
    applyBlendFunc(_blendFunc.src, _blendFunc.dst);
    bindList(_usesVAO, _vao, _vbo, _buffer, _bufferCapacity, _dirty);
    glDrawArrays(GL_TRIANGLES, 0, _bufferCount);
    unbindList(_usesVAO);
    countDraw(_bufferCount);
}

void DrawNode::onDrawGLPoint(const Mat4& transform, uint32_t /*flags*/) {
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE);
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    bindList(_usesVAO, _vaoGLPoint, _vboGLPoint, _bufferGLPoint, _bufferCapacityGLPoint, _dirtyGLPoint);
    glDrawArrays(GL_POINTS, 0, _bufferCountGLPoint);
    unbindList(_usesVAO);
    countDraw(_bufferCountGLPoint);
}

void DrawNode::onDrawGLLine(const Mat4& transform, uint32_t /*flags*/) {
    GLProgram* program =
        GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR);
    if (!program) return;
    program->use();
    program->setUniformsForBuiltins(transform);
    // Lines are drawn with a fixed width of 2.
    glLineWidth(2);
    bindList(_usesVAO, _vaoGLLine, _vboGLLine, _bufferGLLine, _bufferCapacityGLLine, _dirtyGLLine);
    glDrawArrays(GL_LINES, 0, _bufferCountGLLine);
    unbindList(_usesVAO);
    countDraw(_bufferCountGLLine);
}

}  // namespace ge
