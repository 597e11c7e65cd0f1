#pragma once

#include "foundation/Color.h"

#include "platform/GL.h"
#include "renderer/RenderQueue.h"
#include "renderer/VertexTypes.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stack>
#include <vector>

namespace ge {

class GroupCommandManager;
class MeshCommand;
class Mat4;
class QuadCommand;
class RenderCommand;
class Size;
class TrianglesCommand;

// Collects the render commands queued while the scene is visited, sorts them and
// draws them: consecutive quad (and triangle) commands that share a material go
// into one draw call, everything else runs in queue order. Main thread only, with
// the GL context current.
class Renderer {
  public:
    // Vertices in one batch buffer, indices in one batch index buffer, and the
    // quads one quad batch holds.
    static constexpr int VBO_SIZE = 65536;
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    static constexpr int MAX_QUADS_PER_BATCH = VBO_SIZE / 4;
    static constexpr int BATCH_QUADCOMMAND_RESERVED_SIZE = 64;
    // A material id of 0 never batches.
    static constexpr uint32_t MATERIAL_ID_DO_NOT_BATCH = 0;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Creates the GL buffers (and vertex array objects where the configuration
    // allows them) once a GL view exists. Until then render only empties the queues.
    void initGLView();

    // Files the command into the queue on top of the group stack.
    void addCommand(RenderCommand* command);
    void addCommand(RenderCommand* command, int renderQueue);
    void pushGroup(int renderQueueID);
    void popGroup();
    int createRenderQueue();

    // Sorts every queue, draws the main one and empties them all.
    void render();
    void clean();
    // Clears the colour and depth buffers.
    void clear();

    // Whether, when the command now running began, nothing had been drawn since
    // the frame's clear, so that the viewport held one colour all over (given
    // in bytes, as the colour buffer holds it). A command that leaves it so (it
    // fills the viewport with one colour, or draws that colour again) says so
    // with keepPlainColor.
    bool plainColorAtCommand(Color4B* color) const;
    void keepPlainColor(const Color4B& color);

    void setDepthTest(bool enable);
    bool isDepthTest() const { return _isDepthTestFor2D; }

    // False when a node of this size under this transform lies wholly off the
    // screen (only judged while the scene's default camera is drawing).
    bool checkVisibility(const Mat4& transform, const Size& size);

    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

    // Draw calls and vertices since the director last reset them; nodes that draw
    // through custom commands add their own.
    void addDrawnBatches(ssize_t number) { _drawnBatches += number; }
    ssize_t getDrawnBatches() const { return _drawnBatches; }
    void setDrawnBatches(ssize_t number) { _drawnBatches = number; }
    void addDrawnVertices(ssize_t number) { _drawnVertices += number; }
    ssize_t getDrawnVertices() const { return _drawnVertices; }
    void setDrawnVertices(ssize_t number) { _drawnVertices = number; }

    // Whether the buffers were set up with vertex array objects.
    bool isUsingVAO() const { return _usingVAO; }

  private:
    // One run of a quad command's quads in the current batch: a command larger
    // than one batch is spread over several.
    struct QuadRun {
        QuadCommand* command;
        ssize_t first;
        ssize_t count;
    };

    void setupBuffer();
    void setupVBOAndVAO();
    void setupVBO();
    void releaseBuffers();

    void visitRenderQueue(RenderQueue& queue);
    void processRenderCommand(RenderCommand* command);
    void processQuadCommand(QuadCommand* command);
    void processTrianglesCommand(TrianglesCommand* command);
    void processMeshCommand(MeshCommand* command);
    void endMeshBatch();
    void applyDepthFor2D();

    void fillQuads(const QuadRun& run);
    void fillVerticesAndIndices(const TrianglesCommand* command);
    void drawBatchedQuads();
    void drawBatchedTriangles();
    void bindBatchAttributes();
    void flush2D();
    void flush();

    std::stack<int> _commandGroupStack;
    std::vector<RenderQueue> _renderGroups;

    uint32_t _lastMaterialID = 0;
    // The mesh command whose state is bound for following commands of its material.
    MeshCommand* _lastBatchedMeshCommand = nullptr;

    std::vector<TrianglesCommand*> _batchedCommands;
    std::vector<QuadRun> _batchedQuadCommands;

    std::unique_ptr<V3F_C4B_T2F[]> _verts;
    std::unique_ptr<GLushort[]> _indices;
    GLuint _buffersVAO = 0;
    GLuint _buffersVBO[2] = {0, 0};
    int _filledVertex = 0;
    int _filledIndex = 0;

    std::unique_ptr<V3F_C4B_T2F[]> _quadVerts;
    std::unique_ptr<GLushort[]> _quadIndices;
    GLuint _quadVAO = 0;
    GLuint _quadbuffersVBO[2] = {0, 0};
    int _numberQuads = 0;

    bool _glViewAssigned = false;
    bool _usingVAO = false;

    ssize_t _drawnBatches = 0;
    ssize_t _drawnVertices = 0;
    bool _isDepthTestFor2D = false;
    // The plain-colour state (see plainColorAtCommand): now, and when the running command began.
    bool _plain = false;
    bool _plainAtCommand = false;
    Color4B _plainColor;
    int _plainViewport[4] = {0, 0, 0, 0};

    GroupCommandManager* _groupCommandManager = nullptr;
};

}  // namespace ge
