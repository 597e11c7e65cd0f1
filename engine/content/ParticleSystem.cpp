/*
 * Runs a particle emitter over a particle array sized by initWithTotalParticles. initWithFile
 * resolves the path and passes the dictionary to initWithDictionary. That reads the settings for
 * gravity or radius mode, then loads the texture from a file or from embedded compressed image
 * data. While the node is on stage, update emits particles at emissionRate and moves the live
 * ones. It swap-removes dead ones and hands each live one to updateQuadWithParticle, then calls
 * postStep when visible. setTexture and setBlendFunc both go through updateBlendFunc, which keeps
 * the blend function and opacityModifyRGB matched to the texture's alpha.
 */
#include "content/ParticleSystem.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Mat4.h"
#include "foundation/Vec3.h"
#include "platform/Base64.h"
#include "platform/FileUtils.h"
#include "platform/GL.h"
#include "platform/ZipUtils.h"
#include "renderer/Image.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace ge {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// One draw of the C library's generator, mapped to [-1, 1). Games seed it with
// srand, so a seed gives the same effect every time.
float randomMinus1To1() {
    return static_cast<float>(std::rand()) * 4.656613e-10f * 2.0f - 1.0f;
}

float clampUnit(float value) {
    // Keeps colour channels in [0, 1]: 1.3 gives 1 and -0.2 gives 0.
    return std::min(1.0f, std::max(0.0f, value));
}

// A missing key reads as the none value: 0, false or "".
const Value& valueFor(const ValueMap& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found == dictionary.end() ? Value::Null : found->second;
}

float floatFor(const ValueMap& dictionary, const char* key) {
    return valueFor(dictionary, key).asFloat();
}

// A blend factor read from a description: the number must name one of the GL
// blend factors. Anything else (negative, fractional beyond truncation, too large
// for the type, not a number) is logged and the fallback is used.
unsigned blendFactorFor(double value, const char* key, unsigned fallback, const std::string& file) {
    // The lookup is a linear scan of these fifteen factors.
    static const unsigned kFactors[] = {GL_ZERO,
                                        GL_ONE,
                                        GL_SRC_COLOR,
                                        GL_ONE_MINUS_SRC_COLOR,
                                        GL_SRC_ALPHA,
                                        GL_ONE_MINUS_SRC_ALPHA,
                                        GL_DST_ALPHA,
                                        GL_ONE_MINUS_DST_ALPHA,
                                        GL_DST_COLOR,
                                        GL_ONE_MINUS_DST_COLOR,
                                        GL_SRC_ALPHA_SATURATE,
                                        GL_CONSTANT_COLOR,
                                        GL_ONE_MINUS_CONSTANT_COLOR,
                                        GL_CONSTANT_ALPHA,
                                        GL_ONE_MINUS_CONSTANT_ALPHA};
    // NaN and infinities skip the scan. trunc drops any fraction, so 1.7 matches GL_ONE.
    if (std::isfinite(value)) {
        const double truncated = std::trunc(value);
        for (unsigned factor : kFactors) {
            if (truncated == static_cast<double>(factor)) return factor;
        }
    }
    // A bad factor does not fail initialisation; the fallback is returned.
    ge::log("ParticleSystem: \"%s\": %s %g is not a GL blend factor; using %u", file.c_str(), key, value, fallback);
    return fallback;
}

Color4F colorFor(const ValueMap& dictionary, const std::string& prefix) {
    // Four keys per colour: the prefix plus Red, Green, Blue and Alpha. A missing channel reads as
    // 0.
    return Color4F(floatFor(dictionary, (prefix + "Red").c_str()), floatFor(dictionary, (prefix + "Green").c_str()),
                   floatFor(dictionary, (prefix + "Blue").c_str()), floatFor(dictionary, (prefix + "Alpha").c_str()));
}

}  // namespace

ParticleSystem::~ParticleSystem() {
    freeParticles();
    // setTexture retained the texture, so the destructor releases it once.
    if (texture) texture->release();
}

void ParticleSystem::freeParticles() {
    delete[] particles;
    particles = nullptr;
}

bool ParticleSystem::init() {
    // 150 particles unless a description or a caller asks for another count.
    return initWithTotalParticles(150);
}

bool ParticleSystem::initWithFile(const std::string& file) {
    // The resolved path is kept for the log lines of later steps.
    plistFile = FileUtils::getInstance()->fullPathForFilename(file);
    ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(plistFile);
    // An unreadable file is only logged. initWithDictionary still runs on the empty map and
    // decides the result.
    if (dictionary.empty()) ge::log("ParticleSystem: cannot read the description \"%s\"", file.c_str());
    // The directory of the name as given, so a resolution folder found by the search
    // does not leak into texture names.
    std::string directory;
    size_t slash = file.rfind('/');
    // The trailing slash is kept: "fx/fire.plist" gives "fx/", and a bare name gives an empty
    // directory.
    if (slash != std::string::npos) directory = file.substr(0, slash + 1);
    return initWithDictionary(dictionary, directory);
}

bool ParticleSystem::initWithTotalParticles(int numberOfParticles) {
    // Zero is accepted and gives an empty array.
    if (numberOfParticles < 0 || numberOfParticles > MAX_TOTAL_PARTICLES) {
        ge::log("ParticleSystem: refusing %d particles (at most %d)", numberOfParticles, MAX_TOTAL_PARTICLES);
        return false;
    }
    totalParticles = numberOfParticles;
    // Any earlier array is freed, so calling this again resizes the system. allocatedParticles is
    // zeroed first, so a failed allocation leaves it at 0.
    freeParticles();
    allocatedParticles = 0;
    // The trailing () value-initialises every particle, so all fields start at zero.
    particles = new (std::nothrow) Particle[static_cast<size_t>(numberOfParticles)]();
    if (!particles) {
        ge::log("ParticleSystem: cannot allocate %d particles", numberOfParticles);
        return false;
    }
    allocatedParticles = numberOfParticles;
    _isActive = true;
    // These defaults are reset on every init; initWithDictionary overwrites most of them.
    blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    emitterMode = MODE_GRAVITY;
    _isAutoRemoveOnFinish = false;
    return true;
}

bool ParticleSystem::initWithDictionary(ValueMap& dictionary, const std::string& directory) {
    const ValueMap& d = dictionary;
    // maxParticles sizes the array, and a missing key gives 0 particles.
    if (!initWithTotalParticles(valueFor(d, "maxParticles").asInt())) return false;

    configName = valueFor(d, "configName").asString();
    const bool named = !configName.empty();
    angle = floatFor(d, "angle");
    angleVar = floatFor(d, "angleVariance");
    duration = floatFor(d, "duration");
    // Descriptions that carry a configuration name may store the source factor as a
    // float, which is truncated.
    const double source = named ? static_cast<double>(floatFor(d, "blendFuncSource"))
                                : static_cast<double>(valueFor(d, "blendFuncSource").asInt());
    // A bad factor falls back to the premultiplied-alpha factor, and the log names the file.
    blendFunc.src = blendFactorFor(source, "blendFuncSource", BlendFunc::ALPHA_PREMULTIPLIED.src, plistFile);
    blendFunc.dst =
        blendFactorFor(static_cast<double>(valueFor(d, "blendFuncDestination").asInt()), "blendFuncDestination",
                       BlendFunc::ALPHA_PREMULTIPLIED.dst, plistFile);
    startColor = colorFor(d, "startColor");
    startColorVar = colorFor(d, "startColorVariance");
    endColor = colorFor(d, "finishColor");
    endColorVar = colorFor(d, "finishColorVariance");
    startSize = floatFor(d, "startParticleSize");
    startSizeVar = floatFor(d, "startParticleSizeVariance");
    endSize = floatFor(d, "finishParticleSize");
    endSizeVar = floatFor(d, "finishParticleSizeVariance");
    // The description's source position becomes the node's position, and posVar spreads births
    // around it.
    setPosition(Vec2(floatFor(d, "sourcePositionx"), floatFor(d, "sourcePositiony")));
    posVar = Vec2(floatFor(d, "sourcePositionVariancex"), floatFor(d, "sourcePositionVariancey"));
    startSpin = floatFor(d, "rotationStart");
    startSpinVar = floatFor(d, "rotationStartVariance");
    endSpin = floatFor(d, "rotationEnd");
    endSpinVar = floatFor(d, "rotationEndVariance");

    // emitterType decides which keys are read. Any other value fails initialisation after the
    // particle array has already been allocated.
    emitterMode = valueFor(d, "emitterType").asInt();
    if (emitterMode == MODE_GRAVITY) {
        gravity = Vec2(floatFor(d, "gravityx"), floatFor(d, "gravityy"));
        speed = floatFor(d, "speed");
        speedVar = floatFor(d, "speedVariance");
        radialAccel = floatFor(d, "radialAcceleration");
        radialAccelVar = floatFor(d, "radialAccelVariance");
        tangentialAccel = floatFor(d, "tangentialAcceleration");
        tangentialAccelVar = floatFor(d, "tangentialAccelVariance");
        rotationIsDir = valueFor(d, "rotationIsDir").asBool();
    } else if (emitterMode == MODE_RADIUS) {
        // Descriptions that carry a configuration name store these three as whole numbers.
        startRadius = named ? static_cast<float>(valueFor(d, "maxRadius").asInt()) : floatFor(d, "maxRadius");
        startRadiusVar = floatFor(d, "maxRadiusVariance");
        endRadius = named ? static_cast<float>(valueFor(d, "minRadius").asInt()) : floatFor(d, "minRadius");
        endRadiusVar = floatFor(d, "minRadiusVariance");
        rotatePerSecond =
            named ? static_cast<float>(valueFor(d, "rotatePerSecond").asInt()) : floatFor(d, "rotatePerSecond");
        rotatePerSecondVar = floatFor(d, "rotatePerSecondVariance");
    } else {
        ge::log("ParticleSystem: \"%s\": unknown emitter type %d", plistFile.c_str(), emitterMode);
        return false;
    }

    life = floatFor(d, "particleLifespan");
    lifeVar = floatFor(d, "particleLifespanVariance");
    // A full array is spread over one lifespan: 100 particles with a life of 2 seconds give 50 per
    // second.
    emissionRate = static_cast<float>(totalParticles) / life;
    // Reset before the texture loads, because setTexture may turn it back on for a premultiplied
    // texture.
    opacityModifyRGB = false;

    if (!loadTexture(dictionary, directory)) return false;

    auto flipped = d.find("yCoordFlipped");
    // A missing key gives 1. update multiplies particle movement by this value.
    yCoordFlipped = flipped == d.end() ? 1 : flipped->second.asInt();
    return true;
}

bool ParticleSystem::loadTexture(ValueMap& dictionary, const std::string& directory) {
    std::string name = valueFor(dictionary, "textureFileName").asString();
    size_t slash = name.rfind('/');
    // With directory "fx/", "old/spark.png" becomes "fx/spark.png" and "spark.png" becomes
    // "fx/spark.png". With no directory, the stored name is used as it is.
    if (slash != std::string::npos) {
        // A folder stored in the description is replaced by the description's own folder.
        if (!directory.empty() && name.substr(0, slash + 1) != directory) name = directory + name.substr(slash + 1);
    } else if (!directory.empty() && !name.empty()) {
        name = directory + name;
    }

    TextureCache* cache = DirectorServices::get()->getTextureCache();
    if (!name.empty()) {
        // A missing file is expected when the image is embedded: load quietly.
        FileUtils* files = FileUtils::getInstance();
        // The popup setting is saved and restored around the lookup, so the quiet load leaves it
        // unchanged for later loads.
        bool notify = files->isPopupNotify();
        files->setPopupNotify(false);
        Texture2D* fromFile = cache ? cache->addImage(name) : nullptr;
        files->setPopupNotify(notify);
        if (fromFile) {
            setTexture(fromFile);
            return true;
        }
    }

    const std::string& embedded = valueFor(dictionary, "textureImageData").asString();
    if (embedded.empty()) {
        if (!name.empty()) {
            ge::log("ParticleSystem: \"%s\": texture \"%s\" not found and none embedded; nothing is drawn",
                    plistFile.c_str(), name.c_str());
        }
        // Returns true, so a description without any image still initialises.
        return true;
    }

    unsigned char* decoded = nullptr;
    // Base64 text becomes compressed bytes in a buffer the decoder allocates. That buffer is freed
    // with std::free on every path.
    int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(embedded.data()),
                                     static_cast<ssize_t>(embedded.size()), &decoded);
    if (!decoded || decodedLength <= 0) {
        std::free(decoded);
        ge::log("ParticleSystem: \"%s\": embedded texture is not valid base64", plistFile.c_str());
        return false;
    }
    unsigned char* inflated = nullptr;
    // The decoded bytes are expanded into a second buffer, and the first is freed right after.
    ssize_t inflatedLength = inflateMemory(decoded, decodedLength, &inflated);
    std::free(decoded);
    if (!inflated || inflatedLength <= 0) {
        std::free(inflated);
        ge::log("ParticleSystem: \"%s\": embedded texture cannot be inflated", plistFile.c_str());
        return false;
    }
    Image* image = new (std::nothrow) Image();
    // The inflated buffer is freed whatever the result of decoding the image.
    bool decodedImage = image && image->initWithImageData(inflated, inflatedLength);
    std::free(inflated);
    if (!decodedImage) {
        if (image) image->release();
        ge::log("ParticleSystem: \"%s\": embedded texture is not a readable image", plistFile.c_str());
        return false;
    }

    Texture2D* fromData = nullptr;
    if (!name.empty()) {
        // The texture is registered with the cache under the resolved name.
        fromData = cache ? cache->addImageForKey(image, name) : nullptr;
        if (fromData) setTexture(fromData);
    } else {
        // Without a name there is no key to share the texture under: it stays this system's own.
        fromData = new (std::nothrow) Texture2D();
        if (fromData && fromData->initWithImage(image)) {
            setTexture(fromData);
        } else if (fromData) {
            fromData->release();
            fromData = nullptr;
        }
        // setTexture holds its own retain by now, so releasing the reference from new leaves the
        // system as the texture's only holder.
        if (fromData) fromData->release();
    }
    // The image is released on every path once a texture has been made from it or has failed.
    image->release();
    if (!fromData) {
        ge::log("ParticleSystem: \"%s\": cannot make a texture of the embedded image", plistFile.c_str());
        return false;
    }
    return true;
}

bool ParticleSystem::addParticle() {
    // A failed allocation leaves totalParticles above allocatedParticles, so both bounds are
    // checked.
    if (particleCount >= totalParticles || particleCount >= allocatedParticles) return false;
    initParticle(&particles[particleCount]);
    ++particleCount;
    return true;
}

void ParticleSystem::initParticle(Particle* p) {
    // Lifespan is life ± lifeVar, floored at 0: life 2 with lifeVar 0.5 gives between 1.5 and 2.5
    // seconds.
    p->timeToLive = life + lifeVar * randomMinus1To1();
    p->timeToLive = std::max(0.0f, p->timeToLive);

    // The birth offset from the emitter lies within ±posVar on each axis.
    p->pos.x = posVar.x * randomMinus1To1();
    p->pos.y = posVar.y * randomMinus1To1();

    Color4F start;
    start.r = clampUnit(startColor.r + startColorVar.r * randomMinus1To1());
    start.g = clampUnit(startColor.g + startColorVar.g * randomMinus1To1());
    start.b = clampUnit(startColor.b + startColorVar.b * randomMinus1To1());
    start.a = clampUnit(startColor.a + startColorVar.a * randomMinus1To1());
    Color4F end;
    end.r = clampUnit(endColor.r + endColorVar.r * randomMinus1To1());
    end.g = clampUnit(endColor.g + endColorVar.g * randomMinus1To1());
    end.b = clampUnit(endColor.b + endColorVar.b * randomMinus1To1());
    end.a = clampUnit(endColor.a + endColorVar.a * randomMinus1To1());
    p->color = start;
    // This is a per-second change that reaches the end colour as time runs out: start alpha 1, end
    // alpha 0 and a life of 2 give -0.5 per second.
    p->deltaColor = Color4F((end.r - start.r) / p->timeToLive, (end.g - start.g) / p->timeToLive,
                            (end.b - start.b) / p->timeToLive, (end.a - start.a) / p->timeToLive);

    float startS = std::max(0.0f, startSize + startSizeVar * randomMinus1To1());
    p->size = startS;
    // Setting the end size to START_SIZE_EQUAL_TO_END_SIZE keeps the start size for the whole
    // life.
    if (endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p->deltaSize = 0;
    } else {
        float endS = std::max(0.0f, endSize + endSizeVar * randomMinus1To1());
        p->deltaSize = (endS - startS) / p->timeToLive;
    }

    float startA = startSpin + startSpinVar * randomMinus1To1();
    float endA = endSpin + endSpinVar * randomMinus1To1();
    p->rotation = startA;
    p->deltaRotation = (endA - startA) / p->timeToLive;

    // The birth place in world space, which update compares with where the emitter is now.
    p->startPos = convertToWorldSpace(Vec2::ZERO);

    // The angle is in degrees, ±angleVar, converted to radians: 90 with no variance points along
    // +y.
    float direction = (angle + angleVar * randomMinus1To1()) * kDegreesToRadians;
    if (emitterMode == MODE_GRAVITY) {
        float s = speed + speedVar * randomMinus1To1();
        p->dir = Vec2(std::cos(direction), std::sin(direction)) * s;
        p->radialAccel = radialAccel + radialAccelVar * randomMinus1To1();
        p->tangentialAccel = tangentialAccel + tangentialAccelVar * randomMinus1To1();
        // rotationIsDir turns the particle to face its travel, giving the direction's angle
        // negated and in degrees.
        if (rotationIsDir) p->rotation = std::atan2(p->dir.y, p->dir.x) * -kRadiansToDegrees;
    } else {
        p->radius = startRadius + startRadiusVar * randomMinus1To1();
        // Drawn even when unused, so a seed gives the same sequence whatever the end radius.
        float endDraw = randomMinus1To1();
        p->deltaRadius = endRadius == START_RADIUS_EQUAL_TO_END_RADIUS
                             ? 0.0f
                             : ((endRadius + endRadiusVar * endDraw) - p->radius) / p->timeToLive;
        // In radius mode the direction becomes the orbit angle, which update advances by
        // angularSpeed.
        p->angle = direction;
        p->angularSpeed = (rotatePerSecond + rotatePerSecondVar * randomMinus1To1()) * kDegreesToRadians;
    }
}

void ParticleSystem::resetSystem() {
    _isActive = true;
    elapsed = 0;
    // Live particles get zero time left, so the next update removes them all.
    for (int i = 0; i < particleCount; ++i) particles[i].timeToLive = 0;
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    // Frame updates start only while the node is on stage.
    scheduleUpdateWithPriority(1);
}

void ParticleSystem::onExit() {
    unscheduleUpdate();
    Node::onExit();
}

void ParticleSystem::update(float dt) {
    // With an emissionRate of 0, no particles are emitted, but live ones still move.
    if (_isActive && emissionRate != 0) {
        // rate is seconds per particle. At 50 per second it is 0.02, so a 0.05-second frame emits
        // two particles and carries about 0.01 over.
        float rate = 1.0f / emissionRate;
        if (particleCount < totalParticles) {
            emitCounter += dt;
            while (particleCount < totalParticles && emitCounter > rate) {
                if (!addParticle()) break;
                emitCounter -= rate;
            }
        }
        elapsed += dt;
        // Once elapsed passes duration, emission stops. Particles already alive run to the end of
        // their lives.
        if (duration != DURATION_INFINITY && duration < elapsed) {
            _isActive = false;
            elapsed = duration;
            emitCounter = 0;
        }
    }

    particleIdx = 0;
    // The emitter's current world position in this node's space, computed once per frame for the
    // drift correction below.
    const Vec2 current = convertToWorldSpace(Vec2::ZERO);
    const Mat4 worldToNode = getWorldToNodeTransform();
    Vec3 currentInNode;
    worldToNode.transformVector(current.x, current.y, 0, 1, &currentInNode);

    while (particleIdx < particleCount) {
        Particle* p = &particles[particleIdx];
        p->timeToLive -= dt;
        if (p->timeToLive > 0) {
            if (emitterMode == MODE_GRAVITY) {
                Vec2 radial;
                if (p->pos.x != 0 || p->pos.y != 0) radial = p->pos.getNormalized();
                Vec2 tangential = Vec2(-radial.y, radial.x) * p->tangentialAccel;
                radial *= p->radialAccel;
                p->dir += (radial + tangential + gravity) * dt;
                p->pos += p->dir * (dt * static_cast<float>(yCoordFlipped));
            } else {
                p->angle += p->angularSpeed * dt;
                p->radius += p->deltaRadius * dt;
                p->pos.x = -std::cos(p->angle) * p->radius;
                p->pos.y = -std::sin(p->angle) * p->radius * static_cast<float>(yCoordFlipped);
            }
            p->color.r += p->deltaColor.r * dt;
            p->color.g += p->deltaColor.g * dt;
            p->color.b += p->deltaColor.b * dt;
            p->color.a += p->deltaColor.a * dt;
            p->size = std::max(0.0f, p->size + p->deltaSize * dt);
            p->rotation += p->deltaRotation * dt;

            // Where the emitter's movement since the birth leaves the particle, in node space.
            Vec3 birthInNode;
            worldToNode.transformVector(p->startPos.x, p->startPos.y, 0, 1, &birthInNode);
            // Subtracting the emitter's movement since birth keeps particles where they were born.
            // If the emitter moved 30 units right, a particle with pos (0, 0) is drawn 30 units
            // left of it.
            Vec2 position = p->pos - Vec2(currentInNode.x - birthInNode.x, currentInNode.y - birthInNode.y);
            updateQuadWithParticle(p, position);
            ++particleIdx;
        } else {
            // Swap-remove: the last live particle takes this slot and is handled in the next pass,
            // because particleIdx does not advance. Order is not kept.
            if (particleIdx != particleCount - 1) particles[particleIdx] = particles[particleCount - 1];
            --particleCount;
            // With auto-remove on, the last death unschedules the system and takes it out of its
            // parent.
            if (particleCount == 0 && _isAutoRemoveOnFinish) {
                unscheduleUpdate();
                if (_parent) {
                    // Kept alive until the frame's pool drains: this call is still running on it.
                    retain();
                    autorelease();
                    _parent->removeChild(this, true);
                }
                return;
            }
        }
    }

    // postStep runs only when the node is visible.
    if (_visible) postStep();
}

void ParticleSystem::setTotalParticles(int count) {
    // Only a count within the allocated array is accepted; a larger one needs a new array from
    // initWithTotalParticles.
    if (count < 0 || count > allocatedParticles) {
        ge::log("ParticleSystem: refusing %d particles (%d allocated)", count, allocatedParticles);
        return;
    }
    totalParticles = count;
}

void ParticleSystem::setTexture(Texture2D* newTexture) {
    // Passing the current texture returns early, so it is neither retained nor released.
    if (newTexture == texture) return;
    if (newTexture) newTexture->retain();
    if (texture) texture->release();
    texture = newTexture;
    updateBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& value) {
    if (value == blendFunc) return;
    blendFunc = value;
    updateBlendFunc();
}

void ParticleSystem::updateBlendFunc() {
    if (!texture) return;
    opacityModifyRGB = false;
    // Only the default premultiplied function is adjusted. A texture without premultiplied alpha
    // switches it to the non-premultiplied one, and any other function is kept as set.
    if (blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        if (texture->hasPremultipliedAlpha()) {
            opacityModifyRGB = true;
        } else {
            blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
    }
}

bool ParticleSystem::isBlendAdditive() const {
    return blendFunc == BlendFunc::ADDITIVE;
}

void ParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        blendFunc = BlendFunc::ADDITIVE;
    } else if (texture && !texture->hasPremultipliedAlpha()) {
        blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    } else {
        blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    }
}

void ParticleSystem::setBatchNode(ParticleBatchNode* batch) {
    if (batch == batchNode) return;
    batchNode = batch;
    if (batch) {
        // Each particle slot gets an atlasIndex equal to its slot: 0, 1, 2 and so on. A null batch
        // leaves the indices as they were.
        for (int i = 0; i < totalParticles && i < allocatedParticles; ++i) particles[i].atlasIndex = i;
    }
}

}  // namespace ge
