#pragma once

// Draws textures into an offscreen colour buffer on the headless GL context and
// reads the pixels back, row 0 first (the first row of the texture's data lands
// in row 0 of the read-back).
#include "foundation/Mat4.h"
#include "renderer/GLProgram.h"
#include "renderer/GLProgramCache.h"
#include "renderer/GLStateCache.h"
#include "renderer/Texture2D.h"

#include <cstdint>
#include <vector>

namespace ge::test {

class OffscreenTarget {
  public:
    OffscreenTarget(int width, int height) : _width(width), _height(height) {
        glGenTextures(1, &_colour);
        glBindTexture(GL_TEXTURE_2D, _colour);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour, 0);
        glViewport(0, 0, width, height);
        glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
        glClear(GL_COLOR_BUFFER_BIT);
        ge::invalidateStateCache();
    }
    ~OffscreenTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &_framebuffer);
        glDeleteTextures(1, &_colour);
        ge::invalidateStateCache();
    }
    bool complete() const { return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE; }
    std::vector<uint8_t> read() const {
        std::vector<uint8_t> pixels(static_cast<size_t>(_width) * _height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

  private:
    int _width, _height;
    GLuint _colour = 0, _framebuffer = 0;
};

// Uses the texture's own program with an identity transform, blending off.
inline void useTextureProgram(ge::GLProgram* program) {
    program->use();
    program->setUniformMatrix4fv(program->getUniformLocation("GE_MVPMatrix"), ge::Mat4::IDENTITY.m, 1);
    ge::setGLBlending(GL_ONE, GL_ZERO);
}

// The texture stretched over the whole target, texel for texel when the sizes match.
inline void drawFullTarget(ge::Texture2D* texture) {
    useTextureProgram(texture->getGLProgram());
    ge::bindVAO(0);
    ge::bindTexture2D(texture->getName());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    static const float positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const float texCoords[] = {0, 0, 1, 0, 0, 1, 1, 1};
    ge::enableVertexAttribs(ge::VERTEX_ATTRIB_FLAG_POSITION | ge::VERTEX_ATTRIB_FLAG_TEX_COORD);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace ge::test
