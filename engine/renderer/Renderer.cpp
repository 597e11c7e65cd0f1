/*
 * Collects render commands into numbered queues and draws them once per frame. render sorts every
 * queue, walks queue 0, reaches other queues only through group commands, and then empties them
 * all. Quad and triangle commands are not drawn at once: their vertices are transformed on the CPU
 * into one of two shared client arrays and uploaded and drawn when another kind of command, a full
 * buffer or the end of a group forces a flush, merging neighbours of equal material id into one
 * draw call. Mesh commands batch through their own pre, batch and post calls, tracked by
 * _lastBatchedMeshCommand. The clear also records whether the viewport is one plain colour, which
 * the next command processed can query.
 */
#include "renderer/Renderer.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Mat4.h"
#include "renderer/BatchCommand.h"
#include "renderer/CameraView.h"
#include "renderer/Configuration.h"
#include "renderer/CustomCommand.h"
#include "renderer/GLStateCache.h"
#include "renderer/GroupCommand.h"
#include "renderer/GroupCommandManager.h"
#include "renderer/MeshCommand.h"
#include "renderer/Primitive.h"
#include "renderer/PrimitiveCommand.h"
#include "renderer/QuadCommand.h"
#include "renderer/TrianglesCommand.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace ge {

namespace {

// Bytes per batched vertex: the stride of all three attribute pointers and the unit of every
// vertex buffer size below.
constexpr GLsizei kVertexSize = sizeof(V3F_C4B_T2F);

// Copies a vertex and replaces its position by the model-view applied to it
// (w dropped: the batch shaders take positions already in world space).
void copyTransformed(const V3F_C4B_T2F& from, const Mat4& mv, V3F_C4B_T2F* to) {
    *to = from;
    const float* m = mv.m;
    float x = from.vertices.x, y = from.vertices.y, z = from.vertices.z;
    to->vertices.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    to->vertices.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    to->vertices.z = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Attribute slots 0, 1 and 2 take position, colour and texture coordinates, with colour bytes
// normalised to 0..1. The pointers are read against whichever array buffer is bound at the call.
void setBatchAttribPointers() {
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexSize,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, vertices)));
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, kVertexSize,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, colors)));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, kVertexSize,
                          reinterpret_cast<const GLvoid*>(offsetof(V3F_C4B_T2F, texCoords)));
}

// Re-specifies the bound array buffer with the given bytes: orphaning it first and
// writing through a mapping where the driver offers buffer mapping.
void uploadArrayBuffer(const void* data, GLsizeiptr bytes) {
    if (Configuration::getInstance()->supportsMapBuffer()) {
        // Calling glBufferData with null data gives the buffer fresh storage, so the mapping need
        // not wait on draws still reading the old contents.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        void* mapped = host::GLExtensions::mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
        if (mapped) {
            std::memcpy(mapped, data, static_cast<size_t>(bytes));
            if (host::GLExtensions::unmapBuffer(GL_ARRAY_BUFFER)) return;
        }
        // A refused mapping or a lost store: upload plainly instead.
    }
    glBufferData(GL_ARRAY_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
}

}  // namespace

// Both client-side batch arrays are sized once here and reused every frame. The fill functions
// stay within VBO_SIZE vertices because their callers flush before an overflow.
Renderer::Renderer()
    : _verts(new V3F_C4B_T2F[VBO_SIZE]),
      _indices(new GLushort[INDEX_VBO_SIZE]),
      _quadVerts(new V3F_C4B_T2F[VBO_SIZE]),
      _quadIndices(new GLushort[INDEX_VBO_SIZE]) {
    _groupCommandManager = new GroupCommandManager(this);
    // Queue 0 is the main queue: it is created here, it always sits at the bottom of the group
    // stack, and it is the only queue that render visits directly.
    _commandGroupStack.push(0);
    _renderGroups.emplace_back();
    _batchedCommands.reserve(BATCH_QUADCOMMAND_RESERVED_SIZE);
    _batchedQuadCommands.reserve(BATCH_QUADCOMMAND_RESERVED_SIZE);
    std::memset(_indices.get(), 0, sizeof(GLushort) * INDEX_VBO_SIZE);
    std::memset(_quadIndices.get(), 0, sizeof(GLushort) * INDEX_VBO_SIZE);
}

Renderer::~Renderer() {
    _renderGroups.clear();
    _groupCommandManager->detachRenderer();
    _groupCommandManager->release();
    // GL objects exist only after initGLView, so they are deleted only in that case.
    if (_glViewAssigned) releaseBuffers();
}

void Renderer::releaseBuffers() {
    // Zeroing the names afterwards lets setupBuffer create the buffers again and makes a second
    // call delete nothing.
    glDeleteBuffers(2, _buffersVBO);
    glDeleteBuffers(2, _quadbuffersVBO);
    _buffersVBO[0] = _buffersVBO[1] = 0;
    _quadbuffersVBO[0] = _quadbuffersVBO[1] = 0;
    if (_buffersVAO || _quadVAO) {
        const GLuint arrays[2] = {_buffersVAO, _quadVAO};
        host::GLExtensions::deleteVertexArrays(2, arrays);
        _buffersVAO = _quadVAO = 0;
        bindVAO(0);
    }
}

void Renderer::initGLView() {
    // Builds the fixed quad index pattern before setupBuffer uploads it as static data. Quad i
    // uses vertices 4i..4i+3 as triangles (0,1,2) and (3,2,1), so quad 2 gives 8, 9, 10, 11, 10,
    // 9.
    for (int i = 0; i < MAX_QUADS_PER_BATCH; ++i) {
        _quadIndices[i * 6 + 0] = static_cast<GLushort>(i * 4 + 0);
        _quadIndices[i * 6 + 1] = static_cast<GLushort>(i * 4 + 1);
        _quadIndices[i * 6 + 2] = static_cast<GLushort>(i * 4 + 2);
        _quadIndices[i * 6 + 3] = static_cast<GLushort>(i * 4 + 3);
        _quadIndices[i * 6 + 4] = static_cast<GLushort>(i * 4 + 2);
        _quadIndices[i * 6 + 5] = static_cast<GLushort>(i * 4 + 1);
    }
    // When called again for a new view, it deletes the old buffers before making new ones.
    if (_glViewAssigned) releaseBuffers();
    setupBuffer();
    _glViewAssigned = true;
}

void Renderer::setupBuffer() {
    // The choice is remembered so that render can notice a change in vertex array object support
    // and rebuild the buffers.
    _usingVAO = Configuration::getInstance()->supportsShareableVAO();
    if (_usingVAO) {
        setupVBOAndVAO();
    } else {
        glGenBuffers(2, _buffersVBO);
        glGenBuffers(2, _quadbuffersVBO);
        setupVBO();
    }
}

void Renderer::setupVBOAndVAO() {
    struct Batch {
        GLuint* vao;
        GLuint* vbo;
        const V3F_C4B_T2F* verts;
        const GLushort* indices;
    };
    const Batch batches[2] = {{&_buffersVAO, _buffersVBO, _verts.get(), _indices.get()},
                              {&_quadVAO, _quadbuffersVBO, _quadVerts.get(), _quadIndices.get()}};
    // Each of the triangle and quad batches gets a vertex array object that captures the attribute
    // layout and its own index buffer, so a draw only binds the object and uploads vertices again.
    for (const Batch& batch : batches) {
        host::GLExtensions::genVertexArrays(1, batch.vao);
        bindVAO(*batch.vao);
        glGenBuffers(2, batch.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, batch.vbo[0]);
        // Vertices are given again before every draw: no need to copy the empty arrays now.
        glBufferData(GL_ARRAY_BUFFER, kVertexSize * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
        for (GLuint attribute = 0; attribute < 3; ++attribute) glEnableVertexAttribArray(attribute);
        setBatchAttribPointers();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, batch.vbo[1]);
        // The quads' static index data is final here; the triangle index buffer is given its real
        // indices again at every draw.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, batch.indices, GL_STATIC_DRAW);
        // The object is unbound before the element buffer, so that unbinding the element buffer
        // does not remove it from the object.
        bindVAO(0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void Renderer::setupVBO() {
    // Without vertex array objects, the attribute pointers are set at each draw instead.
    bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, kVertexSize * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, _quadbuffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, kVertexSize * VBO_SIZE, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, _indices.get(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadbuffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(GLushort) * INDEX_VBO_SIZE, _quadIndices.get(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void Renderer::addCommand(RenderCommand* command) {
    addCommand(command, _commandGroupStack.top());
}

void Renderer::addCommand(RenderCommand* command, int renderQueue) {
    // A null command or an out-of-range queue id is logged and dropped rather than queued.
    if (!command || renderQueue < 0 || renderQueue >= static_cast<int>(_renderGroups.size())) {
        log("Renderer: addCommand: no command or no render queue %d", renderQueue);
        return;
    }
    _renderGroups[renderQueue].push_back(command);
}

void Renderer::pushGroup(int renderQueueID) {
    _commandGroupStack.push(renderQueueID);
}

void Renderer::popGroup() {
    // The main queue stays at the bottom whatever the callers do.
    if (_commandGroupStack.size() > 1) _commandGroupStack.pop();
}

// Ids are positions in _renderGroups and are never reused. A new queue is drawn only through a
// group command that carries its id.
int Renderer::createRenderQueue() {
    _renderGroups.emplace_back();
    return static_cast<int>(_renderGroups.size()) - 1;
}

void Renderer::render() {
    if (_glViewAssigned) {
        // A test (or a new context) may have switched vertex array objects since the buffers were made.
        if (Configuration::getInstance()->supportsShareableVAO() != _usingVAO) {
            releaseBuffers();
            setupBuffer();
        }
        // Every queue is sorted, although only queue 0 is visited here; the others are visited
        // from group commands inside it.
        for (auto& queue : _renderGroups) queue.sort();
        visitRenderQueue(_renderGroups[0]);
    }
    // What happens between two renders is not seen here.
    _plain = false;
    // This runs even when no view has been assigned, so commands queued before initGLView are
    // dropped each frame instead of piling up.
    clean();
}

// Drops this frame's commands and any batch state still pending, so the next frame starts with
// empty arrays and no remembered material.
void Renderer::clean() {
    for (auto& queue : _renderGroups) queue.clear();
    _batchedCommands.clear();
    _batchedQuadCommands.clear();
    _filledVertex = 0;
    _filledIndex = 0;
    _numberQuads = 0;
    _lastMaterialID = 0;
    _lastBatchedMeshCommand = nullptr;
}

void Renderer::clear() {
    // The depth mask must be open for the depth clear to take effect, and it is closed again for
    // the 2-D drawing that follows.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
    // An unscissored clear of every colour channel leaves one colour all over.
    GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    // Example: with the scissor test off and all four channels writable, the frame counts as plain
    // in the clear colour; an enabled scissor or any masked channel leaves _plain false.
    _plain = !glIsEnabled(GL_SCISSOR_TEST) && mask[0] && mask[1] && mask[2] && mask[3];
    if (_plain) {
        GLfloat color[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
        // Each clear colour channel is clamped to 0..1 and rounded to a byte, so 0.5 becomes 128.
        auto byte = [](GLfloat c) { return static_cast<GLubyte>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
        _plainColor = Color4B(byte(color[0]), byte(color[1]), byte(color[2]), byte(color[3]));
        glGetIntegerv(GL_VIEWPORT, _plainViewport);
    }
}

// Returns true only while the command being processed found the frame plain, meaning nothing
// processed since the clear or the last keepPlainColor came before it.
bool Renderer::plainColorAtCommand(Color4B* color) const {
    if (!_plainAtCommand) return false;
    // Only the viewport the clear was judged under counts.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!std::equal(viewport, viewport + 4, _plainViewport)) return false;
    if (color) *color = _plainColor;
    return true;
}

// Used by a command that covers the viewport in one colour; the next command processed then sees
// the frame as plain.
void Renderer::keepPlainColor(const Color4B& color) {
    _plain = true;
    _plainColor = color;
}

void Renderer::setDepthTest(bool enable) {
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // The 2-D depth choice is kept for applyDepthFor2D, which restores it before the 2-D groups of
    // every queue.
    _isDepthTestFor2D = enable;
}

void Renderer::applyDepthFor2D() {
    if (_isDepthTestFor2D) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
}

void Renderer::visitRenderQueue(RenderQueue& queue) {
    // The state is saved so that the depth changes made by the groups below do not carry over to
    // the commands drawn after a nested queue.
    queue.saveRenderState();

    auto processAll = [this, &queue](RenderQueue::QueueGroup group) {
        // Index loop: a custom command may queue further commands while it runs.
        auto& list = queue.getSubQueue(group);
        for (size_t i = 0; i < list.size(); ++i) processRenderCommand(list[i]);
        flush();
    };

    // Groups are drawn in a fixed order: negative global order, opaque 3-D with depth writes on,
    // transparent 3-D tested against that depth but not writing it, 2-D at order zero, and then
    // positive global order. An empty group changes no state.
    if (queue.getSubQueueSize(RenderQueue::GLOBALZ_NEG) > 0) {
        applyDepthFor2D();
        processAll(RenderQueue::GLOBALZ_NEG);
    }
    if (queue.getSubQueueSize(RenderQueue::OPAQUE_3D) > 0) {
        glDepthMask(GL_TRUE);
        glEnable(GL_DEPTH_TEST);
        processAll(RenderQueue::OPAQUE_3D);
    }
    if (queue.getSubQueueSize(RenderQueue::TRANSPARENT_3D) > 0) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        processAll(RenderQueue::TRANSPARENT_3D);
    }
    if (queue.getSubQueueSize(RenderQueue::GLOBALZ_ZERO) > 0) {
        applyDepthFor2D();
        processAll(RenderQueue::GLOBALZ_ZERO);
    }
    // This group sets no depth state of its own and draws with whatever the group before it left.
    if (queue.getSubQueueSize(RenderQueue::GLOBALZ_POS) > 0) {
        processAll(RenderQueue::GLOBALZ_POS);
    }

    queue.restoreRenderState();
}

void Renderer::processRenderCommand(RenderCommand* command) {
    // Any command may draw; one that leaves the viewport plain says so again.
    _plainAtCommand = _plain;
    _plain = false;
    switch (command->getType()) {
        case RenderCommand::Type::QUAD_COMMAND:
            processQuadCommand(static_cast<QuadCommand*>(command));
            break;
        case RenderCommand::Type::TRIANGLES_COMMAND:
            processTrianglesCommand(static_cast<TrianglesCommand*>(command));
            break;
        case RenderCommand::Type::CUSTOM_COMMAND:
            // Commands that draw themselves flush every pending batch first, so batched work
            // queued before them is drawn before them.
            flush();
            static_cast<CustomCommand*>(command)->execute();
            break;
        case RenderCommand::Type::BATCH_COMMAND:
            flush();
            static_cast<BatchCommand*>(command)->execute();
            break;
        case RenderCommand::Type::GROUP_COMMAND: {
            flush();
            int id = static_cast<GroupCommand*>(command)->getRenderQueueID();
            // Queue 0 inside itself would recurse without end.
            if (id > 0 && id < static_cast<int>(_renderGroups.size())) visitRenderQueue(_renderGroups[id]);
            break;
        }
        case RenderCommand::Type::MESH_COMMAND:
            processMeshCommand(static_cast<MeshCommand*>(command));
            break;
        case RenderCommand::Type::PRIMITIVE_COMMAND: {
            flush();
            auto* primitiveCommand = static_cast<PrimitiveCommand*>(command);
            primitiveCommand->execute();
            _drawnBatches += 1;
            // Adds the primitive's draw count, which is an index count when the primitive has an
            // index buffer.
            if (Primitive* primitive = primitiveCommand->getPrimitive()) _drawnVertices += primitive->getCount();
            break;
        }
        default:
            // Kinds this renderer does not draw are skipped.
            break;
    }
}

void Renderer::processQuadCommand(QuadCommand* command) {
    // Quads and triangles use separate buffers, so pending triangles are drawn before any quad to
    // keep queue order. The material is then forgotten so that the first quad run applies its own.
    endMeshBatch();
    if (_filledIndex > 0) {
        drawBatchedTriangles();
        _lastMaterialID = 0;
    }
    ssize_t count = command->getQuadCount();
    if (count <= 0 || !command->getQuads()) return;

    // Example with a batch limit of M: 2M + 10 quads become runs of M, M and 10 quads, each
    // uploaded and drawn alone after whatever was already pending.
    if (count > MAX_QUADS_PER_BATCH) {
        // More quads than one batch buffer holds: drawn in runs that each fill at most one batch.
        drawBatchedQuads();
        for (ssize_t first = 0; first < count; first += MAX_QUADS_PER_BATCH) {
            QuadRun run{command, first, std::min<ssize_t>(MAX_QUADS_PER_BATCH, count - first)};
            _batchedQuadCommands.push_back(run);
            fillQuads(run);
            drawBatchedQuads();
        }
        return;
    }

    // Pending quads are drawn first when this command must be drawn alone, or when adding four
    // vertices per quad would overflow the vertex array.
    if (command->isSkipBatching() || (_numberQuads + count) * 4 > VBO_SIZE) drawBatchedQuads();
    QuadRun run{command, 0, count};
    _batchedQuadCommands.push_back(run);
    fillQuads(run);
    // A skip-batching command is drawn at once, so nothing queued after it can join its draw.
    if (command->isSkipBatching()) drawBatchedQuads();
}

void Renderer::processTrianglesCommand(TrianglesCommand* command) {
    endMeshBatch();
    if (_numberQuads > 0) {
        drawBatchedQuads();
        _lastMaterialID = 0;
    }
    ssize_t vertices = command->getVertexCount();
    ssize_t indices = command->getIndexCount();
    // Empty or null geometry queues nothing.
    if (vertices <= 0 || indices <= 0 || !command->getVertices() || !command->getIndices()) return;
    if (vertices > VBO_SIZE || indices > INDEX_VBO_SIZE) {
        // Its indices could point anywhere among its vertices, so it cannot be cut into batches.
        log("Renderer: triangles command refused: %zd vertices and %zd indices exceed one batch of %d and %d", vertices,
            indices, VBO_SIZE, INDEX_VBO_SIZE);
        return;
    }
    // Example: with 100 vertices pending, a command of 10 vertices joins the batch if 110 stays
    // within VBO_SIZE and its indices also fit; otherwise the pending triangles are drawn and it
    // starts a fresh batch.
    if (command->isSkipBatching() || _filledVertex + vertices > VBO_SIZE || _filledIndex + indices > INDEX_VBO_SIZE) {
        drawBatchedTriangles();
    }
    _batchedCommands.push_back(command);
    fillVerticesAndIndices(command);
    if (command->isSkipBatching()) drawBatchedTriangles();
}

void Renderer::fillQuads(const QuadRun& run) {
    const Mat4& mv = run.command->getModelView();
    // A quad's four vertices are contiguous from tl, so the run is read as 4 × count vertices
    // starting at quad first.
    const V3F_C4B_T2F* from = &run.command->getQuads()[run.first].tl;
    V3F_C4B_T2F* to = &_quadVerts[static_cast<size_t>(_numberQuads) * 4];
    for (ssize_t i = 0; i < run.count * 4; ++i) copyTransformed(from[i], mv, &to[i]);
    _numberQuads += static_cast<int>(run.count);
}

void Renderer::fillVerticesAndIndices(const TrianglesCommand* command) {
    const Mat4& mv = command->getModelView();
    const V3F_C4B_T2F* from = command->getVertices();
    ssize_t vertices = command->getVertexCount();
    for (ssize_t i = 0; i < vertices; ++i) copyTransformed(from[i], mv, &_verts[_filledVertex + i]);
    const unsigned short* indices = command->getIndices();
    ssize_t indexCount = command->getIndexCount();
    for (ssize_t i = 0; i < indexCount; ++i) {
        // Indices are rebased onto the shared array: with 4 vertices already filled, the command's
        // index 0 becomes 4 and its index 2 becomes 6.
        _indices[_filledIndex + i] = static_cast<GLushort>(_filledVertex + indices[i]);
    }
    _filledVertex += static_cast<int>(vertices);
    _filledIndex += static_cast<int>(indexCount);
}

void Renderer::bindBatchAttributes() {
    enableVertexAttribs(VERTEX_ATTRIB_FLAG_POS_COLOR_TEX);
    setBatchAttribPointers();
}

void Renderer::drawBatchedQuads() {
    // With nothing pending, nothing is drawn and the buffers are left as they are.
    if (_numberQuads <= 0 || _batchedQuadCommands.empty()) return;

    const GLsizeiptr bytes = static_cast<GLsizeiptr>(kVertexSize) * _numberQuads * 4;
    if (_usingVAO) {
        bindVAO(_quadVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _quadbuffersVBO[0]);
        uploadArrayBuffer(_quadVerts.get(), bytes);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _quadbuffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, bytes, _quadVerts.get(), GL_DYNAMIC_DRAW);
        bindBatchAttributes();
    }
    // In the vertex array path the object already holds this binding; the other path needs it for
    // glDrawElements.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadbuffersVBO[1]);

    ssize_t indexToDraw = 0;
    ssize_t startIndex = 0;
    auto drawPending = [&]() {
        if (indexToDraw <= 0) return;
        // startIndex counts the indices already drawn and becomes a byte offset into the bound
        // index buffer. _drawnVertices gains the index count of each draw.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexToDraw), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const GLvoid*>(startIndex * sizeof(GLushort)));
        _drawnBatches += 1;
        _drawnVertices += indexToDraw;
        startIndex += indexToDraw;
        indexToDraw = 0;
    };
    for (const QuadRun& run : _batchedQuadCommands) {
        uint32_t materialID = run.command->getMaterialID();
        // Runs of equal material share one draw. Example: one-quad runs with materials A, A, B
        // give one draw of 12 indices from 0 and then, after B is applied, 6 indices from 12. The
        // do-not-batch id is never merged, not even with itself.
        if (materialID != _lastMaterialID || materialID == MATERIAL_ID_DO_NOT_BATCH) {
            drawPending();
            run.command->useMaterial();
            _lastMaterialID = materialID;
        }
        indexToDraw += run.count * 6;
    }
    drawPending();

    if (_usingVAO) {
        bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // _lastMaterialID is left at the last material applied, so a following batch with the same id
    // skips applying it again unless a flush resets it.
    _batchedQuadCommands.clear();
    _numberQuads = 0;
}

void Renderer::drawBatchedTriangles() {
    if (_filledVertex <= 0 || _filledIndex <= 0 || _batchedCommands.empty()) return;

    const GLsizeiptr vertexBytes = static_cast<GLsizeiptr>(kVertexSize) * _filledVertex;
    const GLsizeiptr indexBytes = static_cast<GLsizeiptr>(sizeof(GLushort)) * _filledIndex;
    if (_usingVAO) {
        bindVAO(_buffersVAO);
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        uploadArrayBuffer(_verts.get(), vertexBytes);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        // Triangle indices differ from batch to batch, so unlike the quad indices they are
        // uploaded at every draw.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices.get(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
        glBufferData(GL_ARRAY_BUFFER, vertexBytes, _verts.get(), GL_DYNAMIC_DRAW);
        bindBatchAttributes();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexBytes, _indices.get(), GL_STATIC_DRAW);
    }

    ssize_t indexToDraw = 0;
    ssize_t startIndex = 0;
    auto drawPending = [&]() {
        if (indexToDraw <= 0) return;
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexToDraw), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const GLvoid*>(startIndex * sizeof(GLushort)));
        _drawnBatches += 1;
        _drawnVertices += indexToDraw;
        startIndex += indexToDraw;
        indexToDraw = 0;
    };
    // Merging works as for quads: the commands sit back to back in the index array, so consecutive
    // equal materials draw as one range.
    for (const TrianglesCommand* command : _batchedCommands) {
        uint32_t materialID = command->getMaterialID();
        if (materialID != _lastMaterialID || materialID == MATERIAL_ID_DO_NOT_BATCH) {
            drawPending();
            command->useMaterial();
            _lastMaterialID = materialID;
        }
        indexToDraw += command->getIndexCount();
    }
    drawPending();

    if (_usingVAO) {
        bindVAO(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    _batchedCommands.clear();
    _filledVertex = 0;
    _filledIndex = 0;
}

bool Renderer::checkVisibility(const Mat4& transform, const Size& size) {
    DirectorServices* director = DirectorServices::get();
    // Culling is only judged for the default camera's view.
    const CameraView* view = CameraView::getVisiting();
    // Returns true (visible) without any test whenever a scene is running and the visiting camera
    // is not that scene's default view.
    if (director->getRunningScene() && !(view && view->isRunningSceneDefault())) return true;

    Size screen = director->getWinSize();
    float halfWidth = screen.width / 2, halfHeight = screen.height / 2;
    float hx = size.width / 2, hy = size.height / 2;
    Vec3 centre;
    // Finds the centre of the node's rectangle in screen coordinates, then makes it relative to
    // the screen centre.
    transform.transformVector(hx, hy, 0, 1, &centre);
    centre.x -= halfWidth;
    centre.y -= halfHeight;
    const float* m = transform.m;
    // These are the half-extents of the transformed rectangle on each axis, taken from the larger
    // of its two half-diagonals. For a 100 × 50 node with m[0] = 1 and m[4] = 0, wshw is 50.
    float wshw = std::max(std::fabs(hx * m[0] + hy * m[4]), std::fabs(hx * m[0] - hy * m[4]));
    float wshh = std::max(std::fabs(hx * m[1] + hy * m[5]), std::fabs(hx * m[1] - hy * m[5]));
    // The node is visible when its box overlaps the screen on both axes. Example: a centre 500
    // right of screen centre with a half-width of 480 and wshw of 50 gives 450 < 480, so it is
    // visible.
    return std::fabs(centre.x) - wshw < halfWidth && std::fabs(centre.y) - wshh < halfHeight;
}

void Renderer::flush2D() {
    drawBatchedQuads();
    drawBatchedTriangles();
    // Whatever runs next (a custom command, another queue) may change program,
    // texture or blending behind the batches' back, so the next batch must apply
    // its material afresh even when its id equals the last one.
    _lastMaterialID = 0;
}

void Renderer::flush() {
    flush2D();
    endMeshBatch();
}

void Renderer::processMeshCommand(MeshCommand* command) {
    // Pending 2-D batches are drawn first, so the mesh lands after them in queue order.
    flush2D();
    if (command->isSkipBatching()) {
        endMeshBatch();
        command->execute();
    } else if (_lastBatchedMeshCommand && _lastBatchedMeshCommand->getMaterialID() == command->getMaterialID()) {
        command->batchDraw();
    } else {
        // A new material ends the previous mesh batch before binding its own state.
        endMeshBatch();
        command->preBatchDraw();
        command->batchDraw();
        _lastBatchedMeshCommand = command;
    }
}

void Renderer::endMeshBatch() {
    // A mesh batch ends on any other kind of command, on a flush or on a material change. With no
    // batch pending this does nothing.
    if (!_lastBatchedMeshCommand) return;
    _lastBatchedMeshCommand->postBatchDraw();
    _lastBatchedMeshCommand = nullptr;
}

}  // namespace ge
