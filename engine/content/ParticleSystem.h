#pragma once

#include "foundation/BlendFunc.h"
#include "foundation/Color.h"
#include "foundation/Value.h"
#include "foundation/Vec2.h"
#include "scenegraph/Node.h"
#include "scenegraph/TextureProtocol.h"

#include <cstdint>
#include <string>

namespace ge {

class ParticleBatchNode;
class Texture2D;

// One particle slot. Both motion groups are kept in every record so that a system
// can be switched between the two modes without reallocating.
struct Particle {
    Vec2 pos;       // relative to the emitter, node units
    Vec2 startPos;  // world position of the emitter at birth
    Color4F color;
    Color4F deltaColor;  // per second
    float size;
    float deltaSize;
    float rotation;  // degrees
    float deltaRotation;
    float timeToLive;  // seconds left
    uint32_t atlasIndex;

    // Gravity mode.
    Vec2 dir;  // velocity, node units per second
    float radialAccel;
    float tangentialAccel;

    // Radius mode.
    float angle;         // radians
    float angularSpeed;  // radians per second
    float radius;
    float deltaRadius;
};

// A node that emits particles at a steady rate, moves them under gravity or around
// the emitter, fades their colour, size and spin over their life and hands each live
// particle to the subclass to be drawn. Configured from a particle description (a
// property list). Particles live in world space: moving the emitter does not drag
// the particles already born.
class ParticleSystem : public Node, public TextureProtocol {
  public:
    static constexpr int MODE_GRAVITY = 0;
    static constexpr int MODE_RADIUS = 1;
    // Values of duration, endSize and endRadius that mean forever / unchanged.
    static constexpr float DURATION_INFINITY = -1.0f;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;
    // The most particles one system holds: the drawing addresses the four corners of
    // every particle with 16-bit indices. Larger or negative counts are refused.
    static constexpr int MAX_TOTAL_PARTICLES = 16384;

    ~ParticleSystem() override;

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void setOpacityModifyRGB(bool value) override { opacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return opacityModifyRGB; }
    bool init() override;

    // The description file by name (resolved through the file service); an unreadable
    // file reads as an empty description.
    bool initWithFile(const std::string& plistFile);
    // directory: where a relative texture name of the description is looked up.
    bool initWithDictionary(ValueMap& dictionary, const std::string& directory);
    virtual bool initWithTotalParticles(int numberOfParticles);

    // Births one particle in the next free slot; false when the system is full.
    bool addParticle();
    void initParticle(Particle* particle);
    // Starts a stopped system again; the live particles die in the next update.
    void resetSystem();

    virtual void updateQuadWithParticle(Particle* particle, const Vec2& newPosition) {}
    virtual void postStep() {}
    virtual void updateWithNoTime() { update(0.0f); }

    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    virtual void setAutoRemoveOnFinish(bool value) { _isAutoRemoveOnFinish = value; }

    // Gravity mode.
    virtual const Vec2& getGravity() const { return gravity; }
    virtual void setGravity(const Vec2& value) { gravity = value; }
    virtual float getSpeed() const { return speed; }
    virtual void setSpeed(float value) { speed = value; }
    virtual float getSpeedVar() const { return speedVar; }
    virtual void setSpeedVar(float value) { speedVar = value; }
    virtual float getTangentialAccel() const { return tangentialAccel; }
    virtual void setTangentialAccel(float value) { tangentialAccel = value; }
    virtual float getTangentialAccelVar() const { return tangentialAccelVar; }
    virtual void setTangentialAccelVar(float value) { tangentialAccelVar = value; }
    virtual float getRadialAccel() const { return radialAccel; }
    virtual void setRadialAccel(float value) { radialAccel = value; }
    virtual float getRadialAccelVar() const { return radialAccelVar; }
    virtual void setRadialAccelVar(float value) { radialAccelVar = value; }
    virtual bool getRotationIsDir() const { return rotationIsDir; }
    virtual void setRotationIsDir(bool value) { rotationIsDir = value; }

    // Radius mode.
    virtual float getStartRadius() const { return startRadius; }
    virtual void setStartRadius(float value) { startRadius = value; }
    virtual float getStartRadiusVar() const { return startRadiusVar; }
    virtual void setStartRadiusVar(float value) { startRadiusVar = value; }
    virtual float getEndRadius() const { return endRadius; }
    virtual void setEndRadius(float value) { endRadius = value; }
    virtual float getEndRadiusVar() const { return endRadiusVar; }
    virtual void setEndRadiusVar(float value) { endRadiusVar = value; }
    virtual float getRotatePerSecond() const { return rotatePerSecond; }
    virtual void setRotatePerSecond(float value) { rotatePerSecond = value; }
    virtual float getRotatePerSecondVar() const { return rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float value) { rotatePerSecondVar = value; }

    virtual bool isActive() const { return _isActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool additive);

    // No batch class exists: the hook stays none unless a caller sets one.
    virtual ParticleBatchNode* getBatchNode() const { return batchNode; }
    virtual void setBatchNode(ParticleBatchNode* batch);

    virtual int getTotalParticles() const { return totalParticles; }
    // Here only a count within the allocated particles is taken; the drawable
    // subclass grows its memory.
    virtual void setTotalParticles(int count);

    Texture2D* getTexture() const override { return texture; }
    void setTexture(Texture2D* newTexture) override;
    void setBlendFunc(const BlendFunc& value) override;
    const BlendFunc& getBlendFunc() const override { return blendFunc; }

  protected:
    ParticleSystem() = default;

    virtual void updateBlendFunc();
    // Loads the description's texture: the named file first, then the embedded image.
    // False (logged) when an embedded image is present but cannot be decoded.
    bool loadTexture(ValueMap& dictionary, const std::string& directory);
    // Deletes the particle records.
    void freeParticles();

    std::string plistFile;
    float elapsed = 0;

    // Gravity mode.
    Vec2 gravity;
    float speed = 0;
    float speedVar = 0;
    float tangentialAccel = 0;
    float tangentialAccelVar = 0;
    float radialAccel = 0;
    float radialAccelVar = 0;
    bool rotationIsDir = false;

    // Radius mode.
    float startRadius = 0;
    float startRadiusVar = 0;
    float endRadius = 0;
    float endRadiusVar = 0;
    float rotatePerSecond = 0;  // degrees
    float rotatePerSecondVar = 0;

    Particle* particles = nullptr;
    int allocatedParticles = 0;
    std::string configName;
    float emitCounter = 0;
    // The record being updated; after an update, the count updated and so drawn.
    int particleIdx = 0;
    ParticleBatchNode* batchNode = nullptr;
    bool _isActive = true;
    int particleCount = 0;
    float duration = 0;
    Vec2 posVar;
    float life = 0;
    float lifeVar = 0;
    float angle = 0;  // degrees
    float angleVar = 0;
    int emitterMode = MODE_GRAVITY;
    float startSize = 0;
    float startSizeVar = 0;
    float endSize = 0;
    float endSizeVar = 0;
    Color4F startColor;
    Color4F startColorVar;
    Color4F endColor;
    Color4F endColorVar;
    float startSpin = 0;
    float startSpinVar = 0;
    float endSpin = 0;
    float endSpinVar = 0;
    float emissionRate = 0;
    int totalParticles = 0;
    Texture2D* texture = nullptr;
    BlendFunc blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool opacityModifyRGB = false;
    int yCoordFlipped = 1;
    bool _isAutoRemoveOnFinish = false;
};

}  // namespace ge
