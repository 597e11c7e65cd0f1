/*
 * Mirrors the GL state the engine sets most often in file-level variables and forwards a request
 * to GL only when it differs from the mirror. kUnknown marks an entry whose value is not known, so
 * the next request for it always reaches GL. invalidateStateCache puts the entries back to that.
 * The delete functions clear any entry naming the deleted object, so a reused GL name is bound
 * again.
 */
#include "renderer/GLStateCache.h"

#include "foundation/DirectorServices.h"
#include "renderer/Configuration.h"

namespace ge {

namespace {

// -1 as an unsigned name or enum: "unknown", so the next request always reaches GL.
constexpr GLuint kUnknown = static_cast<GLuint>(-1);

GLuint gCurrentProgram = kUnknown;
GLenum gBlendSrc = kUnknown;
GLenum gBlendDst = kUnknown;
GLenum gActiveTexture = kUnknown;
GLuint gBoundTextures[kMaxStateCacheTextureUnits] = {kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                                     kUnknown, kUnknown, kUnknown, kUnknown, kUnknown, kUnknown,
                                                     kUnknown, kUnknown, kUnknown, kUnknown};
uint32_t gAttribFlags = 0;
// Starts at 0 (no VAO) rather than kUnknown, so a bindVAO(0) before any other VAO bind makes no GL
// call.
GLuint gBoundVAO = 0;

}  // namespace

void invalidateStateCache() {
    if (DirectorServices* director = DirectorServices::getIfExists()) director->resetMatrixStack();
    gAttribFlags = 0;
    gCurrentProgram = kUnknown;
    for (auto& texture : gBoundTextures) texture = kUnknown;
    gBlendSrc = kUnknown;
    gBlendDst = kUnknown;
    gBoundVAO = 0;
}

void useProgram(GLuint program) {
    if (program == gCurrentProgram) return;
    gCurrentProgram = program;
    glUseProgram(program);
}

void deleteProgram(GLuint program) {
    if (program == gCurrentProgram) gCurrentProgram = kUnknown;
    glDeleteProgram(program);
}

void applyBlendFunc(GLenum src, GLenum dst) {
    if (src == gBlendSrc && dst == gBlendDst) return;
    gBlendSrc = src;
    gBlendDst = dst;
    setGLBlending(src, dst);
}

void setGLBlending(GLenum src, GLenum dst) {
    // GL_ONE with GL_ZERO writes the source unchanged, which is the same as no blending, so
    // blending is switched off instead.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(src, dst);
    }
}

void bindTexture2D(GLuint texture) {
    bindTexture2DN(0, texture);
}

void bindTexture2DN(GLuint unit, GLuint texture) {
    // Units 16 and above are ignored without any GL call. For valid units the active unit is left
    // on this unit afterwards, and gActiveTexture tracks it.
    if (unit >= kMaxStateCacheTextureUnits) return;
    if (gBoundTextures[unit] == texture) return;
    gBoundTextures[unit] = texture;
    GLenum active = GL_TEXTURE0 + unit;
    if (gActiveTexture != active) {
        gActiveTexture = active;
        glActiveTexture(active);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

void deleteTexture(GLuint texture) {
    for (auto& bound : gBoundTextures) {
        if (bound == texture) bound = kUnknown;
    }
    glDeleteTextures(1, &texture);
}

void bindVAO(GLuint vao) {
    // Without shareable VAO support nothing is bound and gBoundVAO keeps its value.
    if (!Configuration::getInstance()->supportsShareableVAO() || vao == gBoundVAO) return;
    gBoundVAO = vao;
    host::GLExtensions::bindVertexArray(vao);
}

void enableVertexAttribs(uint32_t flags) {
    // Enabled arrays belong to the bound VAO, so the default one is bound first. For example, with
    // cached 0b011 and wanted 0b101, array 1 is disabled, array 2 is enabled and array 0 is left
    // alone.
    bindVAO(0);
    for (int i = 0; i < kMaxStateCacheVertexAttribs; ++i) {
        uint32_t bit = 1u << i;
        bool wanted = (flags & bit) != 0;
        if (wanted == ((gAttribFlags & bit) != 0)) continue;
        if (wanted) {
            glEnableVertexAttribArray(i);
        } else {
            glDisableVertexAttribArray(i);
        }
    }
    gAttribFlags = flags;
}

void setProjectionMatrixDirty() {}

GLuint currentProgramInStateCache() {
    return gCurrentProgram;
}

uint32_t enabledVertexAttribsInStateCache() {
    return gAttribFlags;
}

}  // namespace ge
