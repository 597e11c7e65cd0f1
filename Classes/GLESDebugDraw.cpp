/*
 * Draws the physics library's debug shapes straight with OpenGL ES. Each vertex is scaled from
 * metres to points by the ratio. Every public Draw call first goes through begin(), which binds
 * the colour shader and its built-in matrices. It then passes a vertex array to drawArrays, which
 * sets the colour uniform and issues one draw from client memory. Solid shapes are drawn twice,
 * first a half-strength translucent fill and then an opaque outline on top. When the shader
 * program could not be found, begin() fails and every call draws nothing.
 */
#include "GLESDebugDraw.h"

#include "app/Director.h"
#include "foundation/Log.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Renderer.h"

#include <box2d/b2_math.h>

#include <cmath>
#include <vector>

namespace {

// The circle is approximated by this many vertices. Sixteen steps of kCircleStep add up to one
// full turn, so the line loop closes on its first point.
constexpr int kCircleSegments = 16;
constexpr float kCircleStep = 0.3926991f;  // pi / 8
// Length, in metres before scaling, of each axis line drawn by DrawTransform.
constexpr float kAxisLength = 0.4f;

}  // namespace

GLESDebugDraw::GLESDebugDraw(float ratio) : ratio(ratio) {
    initShader();
}

GLESDebugDraw::~GLESDebugDraw() = default;

void GLESDebugDraw::initShader() {
    shaderProgram = ge::GLProgramCache::getInstance()->getGLProgram(ge::GLProgram::SHADER_NAME_POSITION_U_COLOR);
    // With no program, shaderProgram stays null and colorLocation stays -1. begin() then refuses
    // every draw instead of dereferencing null.
    if (!shaderProgram) {
        ge::log("debug draw: no \"%s\" program; physics shapes will not be drawn",
                ge::GLProgram::SHADER_NAME_POSITION_U_COLOR);
        return;
    }
    colorLocation = shaderProgram->getUniformLocation("u_color");
}

bool GLESDebugDraw::begin() {
    if (!shaderProgram) return false;
    shaderProgram->use();
    shaderProgram->setUniformsForBuiltins();
    return true;
}

// The VAO and array buffer are unbound first, so glVertexAttribPointer reads the vertices from the
// client pointer given here. Only the position attribute is enabled, which matches the position
// plus uniform colour shader.
void GLESDebugDraw::drawArrays(GLenum mode, const GLfloat* vertices, int count, float r, float g, float b, float a) {
    shaderProgram->setUniform4f(colorLocation, r, g, b, a);
    ge::bindVAO(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    ge::enableVertexAttribs(1u << ge::GLProgram::VERTEX_ATTRIB_POSITION);
    glVertexAttribPointer(ge::GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glDrawArrays(mode, 0, count);
    // The batch count is only updated while a director exists.
    if (auto* director = ge::Director::getInstanceIfExists()) {
        if (auto* renderer = director->getRenderer()) renderer->addDrawnBatches(1);
    }
}

void GLESDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    if (vertexCount <= 0 || !begin()) return;
    // Vertices are interleaved x, y. For example, 3 vertices become 6 floats.
    std::vector<GLfloat> points(static_cast<size_t>(vertexCount) * 2);
    for (int32 i = 0; i < vertexCount; ++i) {
        points[i * 2] = vertices[i].x * ratio;
        points[i * 2 + 1] = vertices[i].y * ratio;
    }
    drawArrays(GL_LINE_LOOP, points.data(), vertexCount, color.r, color.g, color.b, 1);
}

void GLESDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) {
    if (vertexCount <= 0 || !begin()) return;
    std::vector<GLfloat> points(static_cast<size_t>(vertexCount) * 2);
    for (int32 i = 0; i < vertexCount; ++i) {
        points[i * 2] = vertices[i].x * ratio;
        points[i * 2 + 1] = vertices[i].y * ratio;
    }
    // The fill uses half of each colour channel at half alpha. The opaque outline follows so it
    // stays visible over the fill.
    drawArrays(GL_TRIANGLE_FAN, points.data(), vertexCount, color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, 0.5f);
    drawArrays(GL_LINE_LOOP, points.data(), vertexCount, color.r, color.g, color.b, 1);
}

namespace {

std::vector<GLfloat> circlePoints(const b2Vec2& center, float radius, float ratio) {
    std::vector<GLfloat> points(kCircleSegments * 2);
    float theta = 0;
    for (int k = 0; k < kCircleSegments; ++k) {
        points[k * 2] = (std::cos(theta) * radius + center.x) * ratio;
        points[k * 2 + 1] = (std::sin(theta) * radius + center.y) * ratio;
        theta += kCircleStep;
    }
    return points;
}

}  // namespace

void GLESDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    if (!begin()) return;
    const std::vector<GLfloat> points = circlePoints(center, radius, ratio);
    drawArrays(GL_LINE_LOOP, points.data(), kCircleSegments, color.r, color.g, color.b, 1);
}

void GLESDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) {
    if (!begin()) return;
    const std::vector<GLfloat> points = circlePoints(center, radius, ratio);
    drawArrays(GL_TRIANGLE_FAN, points.data(), kCircleSegments, color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, 0.5f);
    drawArrays(GL_LINE_LOOP, points.data(), kCircleSegments, color.r, color.g, color.b, 1);
    // The extra segment runs from the centre to the rim along the axis, which shows the body's
    // rotation.
    DrawSegment(center, center + radius * axis, color);
}

void GLESDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    if (!begin()) return;
    const GLfloat points[] = {p1.x * ratio, p1.y * ratio, p2.x * ratio, p2.y * ratio};
    drawArrays(GL_LINES, points, 2, color.r, color.g, color.b, 1);
}

// Needs no begin() of its own, since each DrawSegment call does it. The x axis is drawn red and
// the y axis green.
void GLESDebugDraw::DrawTransform(const b2Transform& xf) {
    const b2Vec2 origin = xf.p;
    DrawSegment(origin, origin + kAxisLength * xf.q.GetXAxis(), b2Color(1, 0, 0));
    DrawSegment(origin, origin + kAxisLength * xf.q.GetYAxis(), b2Color(0, 1, 0));
}

void GLESDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    if (!begin()) return;
    const GLfloat point[] = {p.x * ratio, p.y * ratio};
    drawArrays(GL_POINTS, point, 1, color.r, color.g, color.b, 1);
}

void GLESDebugDraw::DrawAABB(b2AABB* aabb, const b2Color& color) {
    if (!aabb || !begin()) return;
    // The corners go lower-left, lower-right, upper-right, upper-left, so the line loop traces the
    // box's edges.
    const GLfloat points[] = {
        aabb->lowerBound.x * ratio, aabb->lowerBound.y * ratio, aabb->upperBound.x * ratio, aabb->lowerBound.y * ratio,
        aabb->upperBound.x * ratio, aabb->upperBound.y * ratio, aabb->lowerBound.x * ratio, aabb->upperBound.y * ratio,
    };
    drawArrays(GL_LINE_LOOP, points, 4, color.r, color.g, color.b, 1);
}
