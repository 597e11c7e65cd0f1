#pragma once

// Particle descriptions written by the tests, textures embedded the way the
// shipped descriptions carry them, and a system whose inner state a test can read.
#include "app/Director.h"
#include "content/ParticleSystemQuad.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Value.h"
#include "platform/FileUtils.h"
#include "platform/ImageFixtures.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ge::test {

// A quad system with its state open to the test.
class ParticleProbe : public ParticleSystemQuad {
  public:
    static ParticleProbe* create(const std::string& file) {
        auto* probe = new ParticleProbe();
        if (!probe->initWithFile(file)) {
            probe->release();
            return nullptr;
        }
        probe->autorelease();
        return probe;
    }

    using ParticleSystem::allocatedParticles;
    using ParticleSystem::angle;
    using ParticleSystem::angleVar;
    using ParticleSystem::blendFunc;
    using ParticleSystem::configName;
    using ParticleSystem::duration;
    using ParticleSystem::elapsed;
    using ParticleSystem::emissionRate;
    using ParticleSystem::emitCounter;
    using ParticleSystem::emitterMode;
    using ParticleSystem::endColor;
    using ParticleSystem::endSize;
    using ParticleSystem::life;
    using ParticleSystem::lifeVar;
    using ParticleSystem::opacityModifyRGB;
    using ParticleSystem::particleCount;
    using ParticleSystem::particleIdx;
    using ParticleSystem::particles;
    using ParticleSystem::plistFile;
    using ParticleSystem::posVar;
    using ParticleSystem::startColor;
    using ParticleSystem::startColorVar;
    using ParticleSystem::startSize;
    using ParticleSystem::startSizeVar;
    using ParticleSystem::startSpin;
    using ParticleSystem::totalParticles;
    using ParticleSystem::yCoordFlipped;
    using ParticleSystemQuad::buffersVBO;
    using ParticleSystemQuad::indices;
    using ParticleSystemQuad::quads;

  private:
    ParticleProbe() = default;
};

// The numbers of a still, long-lived emitter: every value a test does not set is 0,
// the particle lives 10 s and the system runs forever.
inline ValueMap stillDescription() {
    ValueMap d;
    d["maxParticles"] = Value(1);
    d["duration"] = Value(-1.0f);
    d["emitterType"] = Value(0);
    d["particleLifespan"] = Value(10.0f);
    d["blendFuncSource"] = Value(770);
    d["blendFuncDestination"] = Value(771);
    d["startParticleSize"] = Value(10.0f);
    d["finishParticleSize"] = Value(-1.0f);
    d["startColorRed"] = Value(1.0f);
    d["startColorAlpha"] = Value(1.0f);
    d["finishColorRed"] = Value(1.0f);
    d["finishColorAlpha"] = Value(1.0f);
    d["yCoordFlipped"] = Value(1);
    return d;
}

// Writes the description as a property list; returns its full path.
inline std::string writeDescription(const std::filesystem::path& dir, const std::string& name, const ValueMap& d) {
    std::string path = (dir / name).string();
    FileUtils::getInstance()->writeToFile(d, path);
    return path;
}

// Particle systems read from descriptions a test writes into a fresh folder of its
// own. The director made for the texture cache goes with the test, as the game's
// exit ends it.
class ParticleFileTest : public ::testing::Test {
  protected:
    ParticleFileTest(const char* poolName, const char* folder) : pool(poolName), dir(makeTempDir(folder)) {}

    void SetUp() override { ASSERT_NE(glContext(), nullptr); }
    void TearDown() override {
        pool.clear();
        if (Director* director = Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
    }

    // A probe from a description written into the test's folder.
    ParticleProbe* load(const ValueMap& description, const std::string& name = "fx.plist") {
        return ParticleProbe::create(writeDescription(dir, name, description));
    }

    AutoreleasePool pool;
    std::filesystem::path dir;
};

inline std::string base64Encode(const Bytes& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += alphabet[(group >> 18) & 63];
        out += alphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return out;
}

// A square RGBA image of one colour, as a PNG.
inline Bytes solidPng(int side, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    Bytes rgba;
    for (int i = 0; i < side * side; ++i) rgba.insert(rgba.end(), {r, g, b, a});
    return makeRgbaPng(side, side, rgba);
}

// The "textureImageData" text for an image file's bytes.
inline std::string embedded(const Bytes& imageFile, bool gzip = true) {
    return base64Encode(deflated(imageFile, gzip));
}

// The generator's draw, as the system maps it to [-1, 1).
inline float draw() {
    return static_cast<float>(std::rand()) * 4.656613e-10f * 2.0f - 1.0f;
}

}  // namespace ge::test
