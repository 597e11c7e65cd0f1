#pragma once

#include "platform/GL.h"

#include <box2d/b2_collision.h>
#include <box2d/b2_draw.h>

namespace ge {
class GLProgram;
}

// Draws a physics world's shapes straight with OpenGL ES, as outlines and
// translucent fills in the colours the physics library picks, so bodies can be
// compared with the sprites that stand for them. Lengths are scaled from metres
// to points by the ratio. Draws with the current model-view and projection
// matrices; call it only while a frame is being rendered.
class GLESDebugDraw : public b2Draw {
  public:
    explicit GLESDebugDraw(float ratio);
    ~GLESDebugDraw() override;

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;
    virtual void DrawAABB(b2AABB* aabb, const b2Color& color);

  protected:
    void initShader();

    float ratio = 1.0f;
    // Owned by the program cache.
    ge::GLProgram* shaderProgram = nullptr;
    GLint colorLocation = -1;

  private:
    // Uses the program with the current matrices; false when there is none to draw with.
    bool begin();
    // One draw of count vertices from the array in the colour, counted as a drawn batch.
    void drawArrays(GLenum mode, const GLfloat* vertices, int count, float r, float g, float b, float a);
};
