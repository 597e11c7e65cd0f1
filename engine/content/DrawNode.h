#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Color.h"
#include "renderer/CustomCommand.h"
#include "renderer/VertexTypes.h"
#include "scenegraph/Node.h"

namespace ge {

// The 20-byte vertex of the draw node: position, colour, and a texture coordinate
// that carries the distance from an outline's centre line.
struct V2F_C4B_T2F {
    Vec2 vertices;
    Color4B colors;
    Tex2F texCoords;
};

static_assert(sizeof(V2F_C4B_T2F) == 20, "vertex layout is read by GL");

// Collects filled polygons with an optional antialiased-edge outline into a client-side
// vertex list and draws them every frame from its own GL buffer, uploaded only after
// a change.
class DrawNode : public Node {
  public:
    static DrawNode* create();
    ~DrawNode() override;

    bool init() override;

    // A fan-filled polygon, and its outline when the border is wider than 0 and not
    // fully transparent. Fewer than three vertices draw nothing.
    void drawPolygon(const Vec2* vertices, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void clear();

    const BlendFunc& getBlendFunc() const { return _blendFunc; }
    void setBlendFunc(const BlendFunc& blendFunc) { _blendFunc = blendFunc; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using Node::draw;

    int getTriangleVertexCount() const { return _bufferCount; }
    int getTriangleCapacity() const { return _bufferCapacity; }
    const V2F_C4B_T2F* getTriangleVertices() const { return _buffer; }

  protected:
    DrawNode();

    // Room for count more triangle vertices.
    void ensureCapacity(int count);

  private:
    void ensureCapacityGLPoint(int count);
    void ensureCapacityGLLine(int count);
    void onDraw(const Mat4& transform, uint32_t flags);
    void onDrawGLPoint(const Mat4& transform, uint32_t flags);
    void onDrawGLLine(const Mat4& transform, uint32_t flags);

    unsigned int _vao = 0;
    unsigned int _vbo = 0;
    unsigned int _vaoGLPoint = 0;
    unsigned int _vboGLPoint = 0;
    unsigned int _vaoGLLine = 0;
    unsigned int _vboGLLine = 0;

    int _bufferCapacity = 0;
    int _bufferCount = 0;
    V2F_C4B_T2F* _buffer = nullptr;
    int _bufferCapacityGLPoint = 0;
    int _bufferCountGLPoint = 0;
    V2F_C4B_T2F* _bufferGLPoint = nullptr;
    int _bufferCapacityGLLine = 0;
    int _bufferCountGLLine = 0;
    V2F_C4B_T2F* _bufferGLLine = nullptr;

    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;

    CustomCommand _customCommand;
    CustomCommand _customCommandGLPoint;
    CustomCommand _customCommandGLLine;

    bool _dirty = false;
    bool _dirtyGLPoint = false;
    bool _dirtyGLLine = false;
    // Whether the buffers were set up with vertex array objects; drawing and
    // deleting follow what init chose.
    bool _usesVAO = false;
};

}  // namespace ge
