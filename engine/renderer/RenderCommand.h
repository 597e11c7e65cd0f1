#pragma once

#include <cstdint>

namespace ge {

class Mat4;

// A record a node fills in its draw and hands to the renderer, which executes or
// batches it later in the frame. Nodes own their commands; the renderer never
// frees one.
class RenderCommand {
  public:
    enum class Type {
        UNKNOWN_COMMAND = 0,
        QUAD_COMMAND = 1,
        CUSTOM_COMMAND = 2,
        BATCH_COMMAND = 3,
        GROUP_COMMAND = 4,
        MESH_COMMAND = 5,
        PRIMITIVE_COMMAND = 6,
        TRIANGLES_COMMAND = 7,
    };

    virtual ~RenderCommand() = default;

    // Global order and, for nodes drawn in 3-D (visit flag 8), the depth in the
    // visiting camera's view for sorting transparent commands.
    void init(float globalOrder, const Mat4& transform, uint32_t flags);

    Type getType() const { return _type; }
    float getGlobalOrder() const { return _globalOrder; }
    bool isTransparent() const { return _isTransparent; }
    void setTransparent(bool transparent) { _isTransparent = transparent; }
    bool isSkipBatching() const { return _skipBatching; }
    void setSkipBatching(bool skip) { _skipBatching = skip; }
    bool is3D() const { return _is3D; }
    void set3D(bool is3D) { _is3D = is3D; }
    float getDepth() const { return _depth; }

  protected:
    RenderCommand() = default;

    Type _type = Type::UNKNOWN_COMMAND;
    float _globalOrder = 0.0f;
    bool _isTransparent = true;
    bool _skipBatching = false;
    bool _is3D = false;
    float _depth = 0.0f;
};

}  // namespace ge
