#pragma once

#include "platform/GL.h"

#include <cstdint>

namespace ge {

// Remembers the GL program in use, the blend factors, the texture bound on each
// of 16 units, the active unit, the bound vertex array object and the enabled
// vertex attribute arrays, and calls GL only when a request differs from what it
// remembers. All engine code changes these states through here; code that
// changes them directly must call invalidateStateCache.
constexpr int kMaxStateCacheTextureUnits = 16;
constexpr int kMaxStateCacheVertexAttribs = 16;

// Vertex attribute flags: bit i enables attribute array i.
enum : uint32_t {
    VERTEX_ATTRIB_FLAG_NONE = 0,
    VERTEX_ATTRIB_FLAG_POSITION = 1 << 0,
    VERTEX_ATTRIB_FLAG_COLOR = 1 << 1,
    VERTEX_ATTRIB_FLAG_TEX_COORD = 1 << 2,
    VERTEX_ATTRIB_FLAG_NORMAL = 1 << 3,
    VERTEX_ATTRIB_FLAG_BLEND_WEIGHT = 1 << 4,
    VERTEX_ATTRIB_FLAG_BLEND_INDEX = 1 << 5,
    VERTEX_ATTRIB_FLAG_POS_COLOR_TEX =
        VERTEX_ATTRIB_FLAG_POSITION | VERTEX_ATTRIB_FLAG_COLOR | VERTEX_ATTRIB_FLAG_TEX_COORD,
};

void invalidateStateCache();
void useProgram(GLuint program);
void deleteProgram(GLuint program);
void applyBlendFunc(GLenum src, GLenum dst);
void setGLBlending(GLenum src, GLenum dst);
void bindTexture2D(GLuint texture);
void bindTexture2DN(GLuint unit, GLuint texture);
void deleteTexture(GLuint texture);
void bindVAO(GLuint vao);
void enableVertexAttribs(uint32_t flags);
void setProjectionMatrixDirty();

// What the cache believes is current, for tests and diagnostics.
GLuint currentProgramInStateCache();
uint32_t enabledVertexAttribsInStateCache();

}  // namespace ge
