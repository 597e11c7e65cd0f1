#pragma once

#include "content/ParticleSystem.h"
#include "foundation/Rect.h"
#include "platform/GL.h"
#include "renderer/QuadCommand.h"

#include <string>

namespace ge {

struct V3F_C4B_T2F_Quad;

// The drawable particle system: every live particle becomes one textured, coloured,
// possibly rotated square. All squares sit in one array that is uploaded to a vertex
// buffer after each update and drawn with a single quad command.
class ParticleSystemQuad : public ParticleSystem {
  public:
    // Null (logged) when the description cannot be used.
    static ParticleSystemQuad* create(const std::string& filename);

    ~ParticleSystemQuad() override;

    std::string getDescription() const override;
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void updateQuadWithParticle(Particle* particle, const Vec2& newPosition) override;
    void postStep() override;
    void setBatchNode(ParticleBatchNode* batch) override;
    void setTotalParticles(int count) override;
    void setTexture(Texture2D* texture) override;
    bool initWithTotalParticles(int numberOfParticles) override;

    // rect in points.
    void setTextureWithRect(Texture2D* texture, const Rect& rect);

  protected:
    ParticleSystemQuad() = default;

    bool allocMemory();
    void initIndices();
    void initTexCoordsWithRect(const Rect& rect);
    void updateTexCoords();
    void setupVBOandVAO();
    void setupVBO();
    // Deletes both buffers and the vertex array object.
    void releaseBuffers();

    V3F_C4B_T2F_Quad* quads = nullptr;
    GLushort* indices = nullptr;
    GLuint vaoName = 0;
    GLuint buffersVBO[2] = {0, 0};
    QuadCommand quadCommand;
};

}  // namespace ge
