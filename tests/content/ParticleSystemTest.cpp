/*
 * Tests that a particle system loads its description files, including textures embedded as base64
 * compressed data, refuses malformed descriptions with a logged reason, and simulates births,
 * motion, colour, size, spin and removal step by step. Most tests build a description map from
 * test::stillDescription, override some keys, and load it through the fixture's load helper or
 * ParticleProbe::create. They then drive the probe with addParticle and update and read its
 * exposed fields. Random births are checked by seeding std::srand, recording the expected sequence
 * with test::draw, and seeding again before the birth so the system draws the same numbers. Tests
 * that change the global FileUtils search paths restore them before any assertion that could
 * return early.
 */
#include "app/Director.h"
#include "content/ParticleFixtures.h"
#include "content/ParticleSystem.h"
#include "foundation/AutoreleasePool.h"
#include "platform/FileUtils.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/VertexTypes.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace ge {
namespace {

using test::ParticleProbe;

// Absolute bound for values that pass through float arithmetic or trigonometry in the system,
// where exact equality would fail on rounding.
constexpr float kTolerance = 1e-4f;

// Fixture for every test here; the base class gets a test name and a folder name, and supplies the
// dir folder and the load helper used throughout.
class ParticleSystemTest : public test::ParticleFileTest {
  protected:
    ParticleSystemTest() : ParticleFileTest("particle system test", "particles") {}

    // Full path of a file shipped under Resources/HD in the source tree; tests compare stored
    // description paths and texture cache keys against this exact string.
    static std::string shipped(const std::string& name) {
        return (test::sourceDir() / "Resources" / "HD" / name).string();
    }
};

// Expected values for one shipped description, in the order each row of kShipped lists them; blend
// is the source and destination factor pair, and textureSide is the width and height of the square
// image.
struct ShippedCase {
    const char* file;
    const char* texture;
    int textureSide;
    int maxParticles;
    float duration, life, lifeVar, angle, angleVar, speed;
    Vec2 gravity, posVar;
    float startSize, endSize;
    BlendFunc blend;
    Color4F startColor;
};

// One row per shipped description; the emission rate is not listed because expectShippedValues
// derives it from maxParticles and life.
const std::vector<ShippedCase> kShipped = {
    {"burst.plist",
     "particle_star.png",
     32,
     200,
     0.15f,
     0.8f,
     0.2f,
     90,
     180,
     160,
     {0, -120},
     {0, 0},
     18,
     4,
     {770, 1},
     {1, 0.9f, 0.3f, 1}},
    {"chrbom3.plist",
     "particle_dot.png",
     32,
     200,
     0.2f,
     0.7f,
     0.25f,
     90,
     180,
     130,
     {0, 40},
     {0, 0},
     36,
     6,
     {770, 1},
     {1, 0.55f, 0.15f, 1}},
    {"firework1.plist",
     "particle_dot.png",
     32,
     300,
     0.2f,
     1.2f,
     0.3f,
     90,
     180,
     170,
     {0, -90},
     {0, 0},
     14,
     4,
     {770, 1},
     {1, 0.5f, 0.5f, 1}},
    {"firework2.plist",
     "particle_star.png",
     32,
     250,
     0.15f,
     1.0f,
     0.3f,
     90,
     180,
     110,
     {0, -40},
     {0, 0},
     12,
     2,
     {770, 1},
     {1, 1, 1, 1}},
    {"rain.plist",
     "particle_drop.png",
     32,
     160,
     -1,
     1.4f,
     0.2f,
     255,
     4,
     420,
     {0, 0},
     {260, 0},
     22,
     -1,
     {770, 771},
     {0.75f, 0.85f, 1, 0.7f}},
    {"sakura.plist",
     "particle_petal.png",
     24,
     40,
     5,
     7,
     1,
     195,
     15,
     70,
     {-8, -14},
     {20, 160},
     12,
     -1,
     {770, 771},
     {1, 0.75f, 0.86f, 1}},
    {"snow.plist",
     "particle_dot.png",
     32,
     120,
     2,
     2.5f,
     0.5f,
     190,
     10,
     180,
     {-20, -30},
     {10, 160},
     8,
     -1,
     {770, 771},
     {1, 1, 1, 0.95f}},
};

// Checks a freshly loaded shipped description against its row. The rate must equal maxParticles
// divided by life, so burst gives 200 / 0.8 = 250 per second. Besides the listed values it
// requires gravity mode, an unflipped y axis, opacityModifyRGB off, a zero position, an active
// emitter with no live particles yet, and a square texture of the listed side.
void expectShippedValues(ParticleProbe* p, const ShippedCase& c) {
    EXPECT_EQ(p->getTotalParticles(), c.maxParticles);
    // The particle buffer must be sized to exactly the requested count.
    EXPECT_EQ(p->allocatedParticles, c.maxParticles);
    EXPECT_FLOAT_EQ(p->duration, c.duration);
    EXPECT_FLOAT_EQ(p->life, c.life);
    EXPECT_FLOAT_EQ(p->lifeVar, c.lifeVar);
    EXPECT_FLOAT_EQ(p->emissionRate, static_cast<float>(c.maxParticles) / c.life);
    EXPECT_FLOAT_EQ(p->angle, c.angle);
    EXPECT_FLOAT_EQ(p->angleVar, c.angleVar);
    EXPECT_EQ(p->emitterMode, ParticleSystem::MODE_GRAVITY);
    EXPECT_FLOAT_EQ(p->getSpeed(), c.speed);
    EXPECT_EQ(p->getGravity(), c.gravity);
    EXPECT_EQ(p->posVar, c.posVar);
    EXPECT_FLOAT_EQ(p->startSize, c.startSize);
    EXPECT_FLOAT_EQ(p->endSize, c.endSize);
    EXPECT_EQ(p->getBlendFunc(), c.blend);
    EXPECT_FALSE(p->isOpacityModifyRGB());
    EXPECT_NEAR(p->startColor.r, c.startColor.r, 1e-6);
    EXPECT_NEAR(p->startColor.g, c.startColor.g, 1e-6);
    EXPECT_NEAR(p->startColor.b, c.startColor.b, 1e-6);
    EXPECT_NEAR(p->startColor.a, c.startColor.a, 1e-6);
    EXPECT_EQ(p->yCoordFlipped, 1);
    EXPECT_EQ(p->getPosition(), Vec2::ZERO);
    EXPECT_TRUE(p->isActive());
    EXPECT_EQ(p->particleCount, 0);
    ASSERT_NE(p->getTexture(), nullptr);
    EXPECT_EQ(p->getTexture()->getPixelsWide(), c.textureSide);
    EXPECT_EQ(p->getTexture()->getPixelsHigh(), c.textureSide);
}

// Loads each shipped description by its full path. The stored plistFile must be that same path,
// and the texture must be the Director's texture cache entry for the image file next to the
// description.
TEST_F(ParticleSystemTest, ShippedDescriptionsLoadWithTheValuesTheyHold) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    for (const ShippedCase& c : kShipped) {
        // One test covers every row, so the trace labels any failure with the file name.
        SCOPED_TRACE(c.file);
        ParticleProbe* p = ParticleProbe::create(shipped(c.file));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->plistFile, shipped(c.file));
        expectShippedValues(p, c);
        // The texture file beside the description is the one used.
        EXPECT_EQ(p->getTexture(), cache->getTextureForKey(shipped(c.texture)));
    }
}

// Each description is copied alone into the fixture folder, so the texture must come from the data
// stored inside it. The decoded texture is cached under the image name joined to the copy's
// folder, which makes it a different entry from the shipped image, and it must have premultiplied
// alpha.
TEST_F(ParticleSystemTest, EmbeddedTexturesDecodeWhenTheFileIsMissing) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    for (const ShippedCase& c : kShipped) {
        SCOPED_TRACE(c.file);
        // Alone in a folder without its image file: only the embedded copy remains.
        std::filesystem::copy_file(shipped(c.file), dir / c.file);
        ParticleProbe* p = ParticleProbe::create((dir / c.file).string());
        ASSERT_NE(p, nullptr);
        expectShippedValues(p, c);
        Texture2D* embedded = cache->getTextureForKey((dir / c.texture).string());
        EXPECT_EQ(p->getTexture(), embedded);
        EXPECT_NE(embedded, cache->getTextureForKey(shipped(c.texture)));
        EXPECT_TRUE(embedded->hasPremultipliedAlpha());
    }
}

// A bare name, with Resources as the search path and HD as the resolution order, must resolve to
// the same full path as shipped(), and the texture must be the shipped image's cache entry.
TEST_F(ParticleSystemTest, ShortNamesAreFoundThroughTheSearchPathsAsTheGameLoadsThem) {
    FileUtils* files = FileUtils::getInstance();
    const auto oldPaths = files->getSearchPaths();
    const auto oldOrder = files->getSearchResolutionsOrder();
    files->setSearchPaths({(test::sourceDir() / "Resources").string() + "/"});
    files->setSearchResolutionsOrder({"HD"});
    ParticleProbe* p = ParticleProbe::create("sakura.plist");
    // Restored before the first ASSERT, because a failing ASSERT returns from the test and would
    // leave the global FileUtils changed for later tests.
    files->setSearchPaths(oldPaths);
    files->setSearchResolutionsOrder(oldOrder);

    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->plistFile, shipped("sakura.plist"));
    EXPECT_EQ(p->getTexture(),
              Director::getInstance()->getTextureCache()->getTextureForKey(shipped("particle_petal.png")));
}

TEST_F(ParticleSystemTest, TextureNamesFollowTheFolderOfTheDescriptionName) {
    // images/dot.png stored in a description opened as <dir>/fx/burst.plist becomes <dir>/fx/dot.png.
    std::filesystem::create_directories(dir / "fx");
    std::filesystem::create_directories(dir / "images");
    // Two images with the same name but different widths tell the lookups apart: red is 4 pixels
    // wide in fx, green is 2 pixels wide in images.
    const test::Bytes red = test::solidPng(4, 255, 0, 0, 255);
    const test::Bytes green = test::solidPng(2, 0, 255, 0, 255);
    std::FILE* f = std::fopen((dir / "fx" / "dot.png").c_str(), "wb");
    std::fwrite(red.data(), 1, red.size(), f);
    std::fclose(f);
    f = std::fopen((dir / "images" / "dot.png").c_str(), "wb");
    std::fwrite(green.data(), 1, green.size(), f);
    std::fclose(f);

    ValueMap d = test::stillDescription();
    d["textureFileName"] = Value("images/dot.png");
    test::writeDescription(dir / "fx", "burst.plist", d);
    ParticleProbe* p = ParticleProbe::create((dir / "fx" / "burst.plist").string());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->getTexture(), nullptr);
    // Width 4 shows that the red image beside the description was chosen.
    EXPECT_EQ(p->getTexture()->getPixelsWide(), 4);

    // Opened by its bare name (found through the search path) the stored folder stays.
    FileUtils* files = FileUtils::getInstance();
    const auto oldPaths = files->getSearchPaths();
    // With fx first, burst.plist is found there, while images/dot.png exists only under dir, so it
    // resolves through the second search path to the 2-pixel green image.
    files->setSearchPaths({(dir / "fx").string() + "/", dir.string() + "/"});
    ParticleProbe* bare = ParticleProbe::create("burst.plist");
    // Restored before the ASSERTs for the same reason as in the previous test.
    files->setSearchPaths(oldPaths);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bare->getTexture(), nullptr);
    EXPECT_EQ(bare->getTexture()->getPixelsWide(), 2);
}

// One refused description: the key to overwrite, the value written there, and a piece of text that
// must appear in the captured standard output.
struct MalformedCase {
    const char* name;
    const char* key;
    Value value;
    const char* logged;
};

TEST_F(ParticleSystemTest, MalformedDescriptionsAreRefusedWithALoggedReason) {
    const test::Bytes png = test::solidPng(4, 255, 255, 255, 255);
    // The PNG is compressed in both framings the case names show; the gzip copy is cut to half its
    // length so inflation runs out of input.
    test::Bytes truncated = test::deflated(png, true);
    truncated.resize(truncated.size() / 2);
    test::Bytes scrambled = test::deflated(png, false);
    // The first 8 bytes stay as written and every third byte after them is flipped; the case
    // expects the failure to be logged as an inflation error.
    for (size_t i = 8; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5A;

    // Embedded image data that fails at base64 decoding, at inflation or at image decoding, then
    // an emitter type or a particle count outside the accepted range; each entry expects a refusal
    // and its own log text.
    const std::vector<MalformedCase> cases = {
        {"nothing base64 in the text", "textureImageData", Value("@@@@ ### !!!"), "base64"},
        {"an incomplete base64 group", "textureImageData", Value("iVBORw0KG="), "base64"},
        {"truncated gzip", "textureImageData", Value(test::base64Encode(truncated)), "inflated"},
        {"corrupt zlib", "textureImageData", Value(test::base64Encode(scrambled)), "inflated"},
        {"not an image", "textureImageData", Value(test::embedded({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'})),
         "not a readable image"},
        {"unknown emitter type", "emitterType", Value(2), "unknown emitter type 2"},
        {"negative particle count", "maxParticles", Value(-1), "refusing -1 particles"},
        {"just too many particles", "maxParticles", Value(ParticleSystem::MAX_TOTAL_PARTICLES + 1), "refusing"},
        {"absurd particle count", "maxParticles", Value(2000000000), "refusing 2000000000"},
    };
    // textureFileName names a file that does not exist, so no image file can stand in for the
    // broken embedded data.
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap d = test::stillDescription();
        d["textureFileName"] = Value("missing.png");
        d[c.key] = c.value;
        // The capture spans only the load, so the searched text can come only from this case.
        testing::internal::CaptureStdout();
        ParticleProbe* p = load(d);
        const std::string output = testing::internal::GetCapturedStdout();
        // A refused description yields nullptr rather than a partly set-up system.
        EXPECT_EQ(p, nullptr);
        EXPECT_NE(output.find(c.logged), std::string::npos) << output;
    }
    // The largest count that 16-bit indices address is taken.
    ValueMap d = test::stillDescription();
    d["maxParticles"] = Value(ParticleSystem::MAX_TOTAL_PARTICLES);
    ParticleProbe* largest = load(d);
    ASSERT_NE(largest, nullptr);
    // Index 6 * MAX_TOTAL_PARTICLES - 3 is the fourth of the six indices of the last quad; it must
    // be 65535, the largest value an unsigned 16-bit index holds.
    EXPECT_EQ(largest->indices[6 * ParticleSystem::MAX_TOTAL_PARTICLES - 3], 65535);
}

// A missing image still gives a working system: it has no texture, logs the quoted name with "not
// found", and still births and ages particles. An unreadable description file gives an empty
// system rather than nullptr: zero capacity, no texture, updates that change nothing, and
// addParticle returning false.
TEST_F(ParticleSystemTest, MissingTexturesAndUnreadableFilesGiveAQuietSystemAndALogLine) {
    ValueMap d = test::stillDescription();
    d["textureFileName"] = Value("missing.png");
    testing::internal::CaptureStdout();
    ParticleProbe* untextured = load(d);
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_NE(untextured, nullptr);
    EXPECT_EQ(untextured->getTexture(), nullptr);
    EXPECT_NE(output.find("missing.png\" not found"), std::string::npos) << output;
    untextured->addParticle();
    untextured->update(0.1f);
    // particleIdx 1 after the step shows that the untextured particle survived 0.1 s.
    EXPECT_EQ(untextured->particleIdx, 1);

    testing::internal::CaptureStdout();
    ParticleProbe* unread = ParticleProbe::create((dir / "absent.plist").string());
    output = testing::internal::GetCapturedStdout();
    ASSERT_NE(unread, nullptr);
    EXPECT_NE(output.find("cannot read the description"), std::string::npos) << output;
    EXPECT_EQ(unread->getTotalParticles(), 0);
    EXPECT_EQ(unread->getTexture(), nullptr);
    unread->update(1.0f);
    EXPECT_EQ(unread->particleCount, 0);
    EXPECT_FALSE(unread->addParticle());
}

TEST_F(ParticleSystemTest, EmissionFollowsTheRateAndNeverExceedsTheFreeSlots) {
    ValueMap d = test::stillDescription();
    d["maxParticles"] = Value(8);
    d["particleLifespan"] = Value(2.0f);  // 4 per second: one every 0.25 s
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->emissionRate, 4);
    p->update(0.5f);  // 0.5 > 0.25 births one; 0.25 is not more than 0.25
    EXPECT_EQ(p->particleCount, 1);
    p->update(1.0f);  // 1.25 births four
    EXPECT_EQ(p->particleCount, 5);
    // After four births 1.25 falls to 0.25, which is not more than the interval, so 0.25 stays in
    // the counter for the next update.
    EXPECT_FLOAT_EQ(p->emitCounter, 0.25f);

    // At rate 100, a 1 s step asks for far more births than the 5 slots; births stop once every
    // slot is full, so count and index both end at 5.
    ValueMap crowded = test::stillDescription();
    crowded["maxParticles"] = Value(5);
    ParticleProbe* q = load(crowded, "crowded.plist");
    ASSERT_NE(q, nullptr);
    q->emissionRate = 100;
    q->update(1.0f);
    EXPECT_EQ(q->particleCount, 5);
    EXPECT_EQ(q->particleIdx, 5);
}

// Without a duration key the emitter goes inactive on its first update and elapsed stays 0. With a
// duration of 1 s, elapsed is capped at the duration when the step passes it (0.5 + 0.6 gives 1,
// not 1.1), and the emission counter is cleared.
TEST_F(ParticleSystemTest, DurationStopsTheEmitterAndResetStartsItAgain) {
    ValueMap d = test::stillDescription();
    d.erase("duration");
    d["maxParticles"] = Value(4);
    ParticleProbe* once = load(d);
    ASSERT_NE(once, nullptr);
    once->update(0.01f);
    EXPECT_FALSE(once->isActive());
    EXPECT_FLOAT_EQ(once->elapsed, 0);

    d["duration"] = Value(1.0f);
    d["particleLifespan"] = Value(1.0f);
    ParticleProbe* p = load(d, "timed.plist");
    ASSERT_NE(p, nullptr);
    p->update(0.5f);
    EXPECT_TRUE(p->isActive());
    EXPECT_EQ(p->particleCount, 1);
    p->update(0.6f);
    EXPECT_FALSE(p->isActive());
    EXPECT_FLOAT_EQ(p->elapsed, 1);
    EXPECT_FLOAT_EQ(p->emitCounter, 0);
    const int live = p->particleCount;
    EXPECT_GT(live, 0);
    p->update(0.1f);
    EXPECT_EQ(p->particleCount, live);  // stopped: no births

    // resetSystem reactivates the emitter and clears elapsed; the next update, even one of zero
    // time, removes every particle alive before the reset.
    p->resetSystem();
    EXPECT_TRUE(p->isActive());
    EXPECT_FLOAT_EQ(p->elapsed, 0);
    p->update(0);
    EXPECT_EQ(p->particleCount, 0);  // every live particle died
}

// Each field of a gravity-mode birth takes one draw in a fixed order, even when its variance is
// zero, so r[4], r[6], r[7], r[9] and r[10] are used up but do not affect the result. Exactly 19
// draws are made, so the 20th recorded value must be the next one test::draw returns.
TEST_F(ParticleSystemTest, BirthInGravityModeDrawsInItsOrderFromTheSeed) {
    ValueMap d = test::stillDescription();
    d["particleLifespan"] = Value(2.0f);
    d["particleLifespanVariance"] = Value(0.5f);
    d["sourcePositionVariancex"] = Value(4.0f);
    d["sourcePositionVariancey"] = Value(6.0f);
    d["startColorRed"] = Value(0.5f);
    d["startColorVarianceRed"] = Value(0.9f);
    d["startColorGreen"] = Value(2.0f);  // clamped to 1
    d["startColorBlue"] = Value(0.25f);
    d["startColorVarianceBlue"] = Value(0.2f);
    d["startColorAlpha"] = Value(0.5f);
    d["finishColorRed"] = Value(0.2f);
    d["finishColorBlue"] = Value(-1.0f);  // clamped to 0
    d["finishColorVarianceGreen"] = Value(0.3f);
    d["finishColorGreen"] = Value(0.5f);
    d["finishColorAlpha"] = Value(0.75f);
    d["startParticleSize"] = Value(10.0f);
    d["startParticleSizeVariance"] = Value(4.0f);
    d["finishParticleSize"] = Value(20.0f);
    d["finishParticleSizeVariance"] = Value(2.0f);
    d["rotationStart"] = Value(30.0f);
    d["rotationStartVariance"] = Value(10.0f);
    d["rotationEnd"] = Value(60.0f);
    d["rotationEndVariance"] = Value(5.0f);
    d["angle"] = Value(90.0f);
    d["angleVariance"] = Value(45.0f);
    d["speed"] = Value(100.0f);
    d["speedVariance"] = Value(20.0f);
    d["radialAcceleration"] = Value(3.0f);
    d["radialAccelVariance"] = Value(1.0f);
    d["tangentialAcceleration"] = Value(5.0f);
    d["tangentialAccelVariance"] = Value(2.0f);
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    // Set before the birth because startPos records the emitter position at that moment.
    p->setPosition(30, 40);

    // Seeding twice with the same value makes the system's draws repeat the recorded list.
    std::srand(42);
    std::vector<float> r;
    for (int i = 0; i < 20; ++i) r.push_back(test::draw());
    std::srand(42);
    ASSERT_TRUE(p->addParticle());
    const Particle& b = p->particles[0];

    // Colours are clamped to 0..1 after the variance is added, so start green 2.0 becomes 1 and
    // finish blue -1 becomes 0.
    auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
    const float ttl = std::max(0.0f, 2 + 0.5f * r[0]);
    EXPECT_NEAR(b.timeToLive, ttl, kTolerance);
    EXPECT_NEAR(b.pos.x, 4 * r[1], kTolerance);
    EXPECT_NEAR(b.pos.y, 6 * r[2], kTolerance);
    const Color4F start(clamp(0.5f + 0.9f * r[3]), 1, clamp(0.25f + 0.2f * r[5]), 0.5f);
    const Color4F end(0.2f, clamp(0.5f + 0.3f * r[8]), 0, 0.75f);
    EXPECT_NEAR(b.color.r, start.r, kTolerance);
    EXPECT_FLOAT_EQ(b.color.g, 1);
    EXPECT_NEAR(b.color.b, start.b, kTolerance);
    // Each delta is the end value minus the start value, divided by the particle's life, so every
    // value reaches its end when the life runs out.
    EXPECT_NEAR(b.deltaColor.r, (end.r - start.r) / ttl, kTolerance);
    EXPECT_NEAR(b.deltaColor.g, (end.g - start.g) / ttl, kTolerance);
    EXPECT_NEAR(b.deltaColor.b, (0 - start.b) / ttl, kTolerance);
    EXPECT_NEAR(b.deltaColor.a, (0.75f - 0.5f) / ttl, kTolerance);
    const float size = 10 + 4 * r[11];
    EXPECT_NEAR(b.size, size, kTolerance);
    EXPECT_NEAR(b.deltaSize, (20 + 2 * r[12] - size) / ttl, kTolerance);
    const float spin = 30 + 10 * r[13];
    EXPECT_NEAR(b.rotation, spin, kTolerance);
    EXPECT_NEAR(b.deltaRotation, (60 + 5 * r[14] - spin) / ttl, kTolerance);
    EXPECT_EQ(b.startPos, Vec2(30, 40));
    // 0.017453292 is pi / 180: angle and variance are in degrees, and dir is the unit direction
    // scaled by the drawn speed.
    const float direction = (90 + 45 * r[15]) * 0.017453292f;
    const float speed = 100 + 20 * r[16];
    EXPECT_NEAR(b.dir.x, std::cos(direction) * speed, kTolerance);
    EXPECT_NEAR(b.dir.y, std::sin(direction) * speed, kTolerance);
    EXPECT_NEAR(b.radialAccel, 3 + r[17], kTolerance);
    EXPECT_NEAR(b.tangentialAccel, 5 + 2 * r[18], kTolerance);
    // Nothing else was drawn.
    EXPECT_FLOAT_EQ(test::draw(), r[19]);
}

// A radius-mode birth makes 19 draws: start size r[11], rotation r[12] and r[13], angle r[14],
// start radius r[15], end radius r[16] and rotation speed r[17], with none for speed or
// accelerations. The end radius takes its draw both at -1 (constant radius, deltaRadius 0) and at
// 40, where the change is spread over the 2 s life: (40 + 5 * r[16] - radius) / 2.
TEST_F(ParticleSystemTest, BirthInRadiusModeAlwaysDrawsTheEndRadius) {
    for (float endRadius : {-1.0f, 40.0f}) {
        SCOPED_TRACE(endRadius);
        ValueMap d = test::stillDescription();
        d["emitterType"] = Value(1);
        d["particleLifespan"] = Value(2.0f);
        d["rotationStart"] = Value(15.0f);
        d["rotationStartVariance"] = Value(5.0f);
        d["angleVariance"] = Value(10.0f);
        d["maxRadius"] = Value(100.0f);
        d["maxRadiusVariance"] = Value(10.0f);
        d["minRadius"] = Value(endRadius);
        d["minRadiusVariance"] = Value(5.0f);
        d["rotatePerSecond"] = Value(90.0f);
        d["rotatePerSecondVariance"] = Value(30.0f);
        ParticleProbe* p = load(d, endRadius < 0 ? "constant.plist" : "shrinking.plist");
        ASSERT_NE(p, nullptr);

        std::srand(7);
        std::vector<float> r;
        for (int i = 0; i < 19; ++i) r.push_back(test::draw());
        std::srand(7);
        ASSERT_TRUE(p->addParticle());
        const Particle& b = p->particles[0];
        // A constant size takes no draw: the spin follows the start size directly.
        EXPECT_FLOAT_EQ(b.deltaSize, 0);
        EXPECT_NEAR(b.rotation, 15 + 5 * r[12], kTolerance);
        const float direction = 10 * r[14] * 0.017453292f;
        EXPECT_NEAR(b.angle, direction, kTolerance);
        const float radius = 100 + 10 * r[15];
        EXPECT_NEAR(b.radius, radius, kTolerance);
        EXPECT_NEAR(b.deltaRadius, endRadius < 0 ? 0 : (40 + 5 * r[16] - radius) / 2, kTolerance);
        EXPECT_NEAR(b.angularSpeed, (90 + 30 * r[17]) * 0.017453292f, kTolerance);
        EXPECT_FLOAT_EQ(test::draw(), r[18]);
    }
}

// A non-empty configName makes the loader read maxRadius and rotatePerSecond as whole numbers,
// truncating 10.7 to 10 and 45.5 to 45; with an empty name the fractions are kept. The end radius
// variance is 0 in both cases.
TEST_F(ParticleSystemTest, NamedConfigurationsReadRadiiAsWholeNumbers) {
    struct Case {
        const char* configName;
        float startRadius;
    };
    for (const Case& c : {Case{"", 10.7f}, Case{"fx", 10.0f}}) {
        SCOPED_TRACE(c.configName);
        ValueMap d = test::stillDescription();
        d["configName"] = Value(c.configName);
        d["emitterType"] = Value(1);
        d["maxRadius"] = Value(10.7f);
        d["rotatePerSecond"] = Value(45.5f);
        ParticleProbe* p = load(d);
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->getStartRadius(), c.startRadius);
        EXPECT_FLOAT_EQ(p->getRotatePerSecond(), c.configName[0] ? 45.0f : 45.5f);
        EXPECT_FLOAT_EQ(p->getEndRadiusVar(), 0);
    }
}

// rotationIsDir replaces rotationStart: a particle moving at 30 degrees gets rotation -30, the
// negated direction in degrees, instead of 200.
TEST_F(ParticleSystemTest, RotationIsDirFacesTheDirectionOfMotion) {
    ValueMap d = test::stillDescription();
    d["rotationIsDir"] = Value(true);
    d["angle"] = Value(30.0f);
    d["speed"] = Value(10.0f);
    d["rotationStart"] = Value(200.0f);
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->addParticle());
    EXPECT_NEAR(p->particles[0].rotation, -30, 1e-3);
}

// The drawing position of the one particle: its quad has no size.
Vec2 drawnAt(ParticleProbe* p) {
    const Vec3& v = p->quads[0].bl.vertices;
    return Vec2(v.x, v.y);
}

// Compares each component within an absolute bound, 1e-3 by default, which leaves room for error
// built up over several float steps.
void expectNear(const Vec2& actual, const Vec2& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST_F(ParticleSystemTest, GravityModeStepByStep) {
    ValueMap d = test::stillDescription();
    d["startParticleSize"] = Value(0.0f);
    d["speed"] = Value(10.0f);
    d["gravityy"] = Value(-10.0f);
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->addParticle());
    p->update(0.5f);
    expectNear(drawnAt(p), Vec2(5, -2.5f));
    p->update(0.5f);
    expectNear(drawnAt(p), Vec2(10, -7.5f));
    EXPECT_NEAR(p->particles[0].timeToLive, 9, kTolerance);

    // Radial and tangential acceleration act along and across the offset from the emitter.
    ValueMap spun = test::stillDescription();
    spun["radialAcceleration"] = Value(10.0f);
    spun["tangentialAcceleration"] = Value(5.0f);
    ParticleProbe* q = load(spun, "spun.plist");
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->addParticle());
    // The birth velocity is zero here, so only the accelerations move the particle; pos (3, 4)
    // gives a unit offset of (0.6, 0.8). Over 1 s, radial 10 adds (6, 8) and tangential 5 adds the
    // offset turned a quarter turn, (-4, 3), so dir is (2, 11) and pos is (5, 15).
    q->particles[0].pos = Vec2(3, 4);
    q->update(1.0f);
    EXPECT_NEAR(q->particles[0].dir.x, 6 - 4, kTolerance);
    EXPECT_NEAR(q->particles[0].dir.y, 8 + 3, kTolerance);
    expectNear(q->particles[0].pos, Vec2(5, 15));

    // A flipped description moves upward motion downward.
    ValueMap flipped = test::stillDescription();
    // yCoordFlipped is kept as read and negates the y motion, so angle 90 at speed 10 ends at (0,
    // -10) instead of (0, 10).
    flipped["yCoordFlipped"] = Value(-1);
    flipped["angle"] = Value(90.0f);
    flipped["speed"] = Value(10.0f);
    ParticleProbe* f = load(flipped, "flipped.plist");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->yCoordFlipped, -1);
    ASSERT_TRUE(f->addParticle());
    f->update(1.0f);
    expectNear(f->particles[0].pos, Vec2(0, -10));
}

// Colour, size and rotation change linearly over the 2 s life. After 0.5 s, a quarter of the way,
// red 1 to 0 is 0.75, blue 0 to 1 is 0.25, size 10 to 30 is 15, and rotation 0 to 90 is 22.5. Once
// the remaining life runs out, the particle is removed and particleIdx returns to 0.
TEST_F(ParticleSystemTest, ColourSizeSpinAndLifeChangeOverTheLife) {
    ValueMap d = test::stillDescription();
    d["particleLifespan"] = Value(2.0f);
    d["startColorRed"] = Value(1.0f);
    d["startColorAlpha"] = Value(1.0f);
    d["finishColorRed"] = Value(0.0f);
    d["finishColorBlue"] = Value(1.0f);
    d["finishColorAlpha"] = Value(0.0f);
    d["startParticleSize"] = Value(10.0f);
    d["finishParticleSize"] = Value(30.0f);
    d["rotationEnd"] = Value(90.0f);
    ParticleProbe* p = load(d);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->addParticle());
    p->update(0.5f);
    const Particle& b = p->particles[0];
    EXPECT_NEAR(b.color.r, 0.75f, kTolerance);
    EXPECT_NEAR(b.color.b, 0.25f, kTolerance);
    EXPECT_NEAR(b.color.a, 0.75f, kTolerance);
    EXPECT_NEAR(b.size, 15, kTolerance);
    EXPECT_NEAR(b.rotation, 22.5f, kTolerance);
    EXPECT_NEAR(b.timeToLive, 1.5f, kTolerance);
    EXPECT_EQ(p->particleIdx, 1);
    // 1.6 s is more than the 1.5 s of life left.
    p->update(1.6f);
    EXPECT_EQ(p->particleCount, 0);
    EXPECT_EQ(p->particleIdx, 0);

    // A constant size stays at the start size.
    ValueMap constant = test::stillDescription();
    // The variance makes the birth size random, so the check compares against the stored birth
    // value rather than a fixed number.
    constant["startParticleSizeVariance"] = Value(5.0f);
    ParticleProbe* c = load(constant, "constant.plist");
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->addParticle());
    const float born = c->particles[0].size;
    c->update(3.0f);
    EXPECT_FLOAT_EQ(c->particles[0].size, born);
}

// The radius moves from 100 toward endRadius over the 2 s life while the angle turns 90 degrees
// per second. With end 0, after 1 s the radius is 50 at 90 degrees, and the particle lies at (0,
// -50), opposite the angle. Flipping y gives (0, 50), and an end of -1 keeps the radius at 100.
TEST_F(ParticleSystemTest, RadiusModeStepByStep) {
    struct Case {
        float endRadius;
        int flipped;
        Vec2 after1s;
    };
    for (const Case& c : {Case{0, 1, {0, -50}}, Case{0, -1, {0, 50}}, Case{-1, 1, {0, -100}}}) {
        SCOPED_TRACE(std::to_string(c.endRadius) + " " + std::to_string(c.flipped));
        ValueMap d = test::stillDescription();
        d["emitterType"] = Value(1);
        d["particleLifespan"] = Value(2.0f);
        d["maxRadius"] = Value(100.0f);
        d["minRadius"] = Value(c.endRadius);
        d["rotatePerSecond"] = Value(90.0f);
        d["yCoordFlipped"] = Value(c.flipped);
        ParticleProbe* p = load(d);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->addParticle());
        p->update(1.0f);
        expectNear(p->particles[0].pos, c.after1s);
    }
}

TEST_F(ParticleSystemTest, ParticlesKeepTheirWorldPositionWhenTheEmitterMoves) {
    Node* parent = Node::create();
    ParticleProbe* p = load([] {
        ValueMap d = test::stillDescription();
        d["startParticleSize"] = Value(0.0f);
        return d;
    }());
    ASSERT_NE(p, nullptr);
    parent->addChild(p);
    p->setPosition(100, 100);
    p->setScale(2);
    ASSERT_TRUE(p->addParticle());
    // update(0) only rebuilds the quads, so any change in drawn position comes from the emitter's
    // move alone.
    p->update(0);
    expectNear(drawnAt(p), Vec2::ZERO);
    // 50 world units to the right: the particle stays behind, 25 node units at scale 2.
    p->setPosition(150, 100);
    p->update(0);
    expectNear(drawnAt(p), Vec2(-25, 0));
}

// After 5 s the particle is alive and the parent is untouched; after 11 s in total it has died.
// Only with auto-remove switched on, since it starts off, does the death of the last particle
// detach the system and leave the parent without children.
TEST_F(ParticleSystemTest, AutoRemoveTakesTheSystemOffItsParentWhenTheLastParticleDies) {
    for (bool autoRemove : {true, false}) {
        SCOPED_TRACE(autoRemove);
        Node* parent = Node::create();
        ParticleProbe* p = load(test::stillDescription());
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(p->isAutoRemoveOnFinish());
        p->setAutoRemoveOnFinish(autoRemove);
        parent->addChild(p);
        ASSERT_TRUE(p->addParticle());
        p->update(5);
        EXPECT_EQ(p->getParent(), parent);
        p->update(6);
        EXPECT_EQ(p->particleCount, 0);
        EXPECT_EQ(p->getParent(), autoRemove ? nullptr : parent);
        EXPECT_EQ(parent->getChildrenCount(), autoRemove ? 0 : 1);
    }
}

// One blend setup: whether the description has blend keys and with which pair, the kind of
// embedded texture, the pair and opacityModifyRGB expected after loading, and the pair left after
// setBlendAdditive(false).
struct BlendCase {
    const char* name;
    bool blendKeys;
    BlendFunc described;
    int textureType;  // 0 none, 1 RGBA (premultiplied when loaded), 2 RGB
    BlendFunc loaded;
    bool opacityModifyRGB;
    BlendFunc notAdditive;
};

// The RGB image has no alpha channel, while the RGBA one is premultiplied on load. A premultiplied
// pair is kept, and it sets opacityModifyRGB only with a premultiplied texture; with a straight
// texture its source factor becomes 770. Turning additive off afterwards gives {1, 771}, except
// with the straight texture, where it gives {770, 771}.
TEST_F(ParticleSystemTest, BlendFollowsTheDescriptionAndTheTexture) {
    test::Bytes rgb;
    for (int i = 0; i < 4; ++i) rgb.insert(rgb.end(), {10, 20, 30});
    test::PngSpec desc;
    desc.width = desc.height = 2;
    desc.colourType = PNG_COLOR_TYPE_RGB;
    desc.pixels = rgb;
    const test::Bytes rgbPng = test::makePng(desc);
    const test::Bytes rgbaPng = test::solidPng(2, 10, 20, 30, 128);

    const std::vector<BlendCase> cases = {
        {"no blend keys", false, {0, 0}, 1, {0, 0}, false, {1, 771}},
        {"premultiplied pair, premultiplied texture", true, {1, 771}, 1, {1, 771}, true, {1, 771}},
        {"premultiplied pair, straight texture", true, {1, 771}, 2, {770, 771}, false, {770, 771}},
        {"additive", true, {770, 1}, 1, {770, 1}, false, {1, 771}},
        {"premultiplied pair, no texture", true, {1, 771}, 0, {1, 771}, false, {1, 771}},
    };
    // n gives each case its own texture and description file names.
    int n = 0;
    for (const BlendCase& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap d = test::stillDescription();
        d.erase("blendFuncSource");
        d.erase("blendFuncDestination");
        if (c.blendKeys) {
            d["blendFuncSource"] = Value(static_cast<int>(c.described.src));
            d["blendFuncDestination"] = Value(static_cast<int>(c.described.dst));
        }
        if (c.textureType) {
            d["textureFileName"] = Value("blend" + std::to_string(n) + ".png");
            d["textureImageData"] = Value(test::embedded(c.textureType == 1 ? rgbaPng : rgbPng));
        }
        ParticleProbe* p = load(d, "blend" + std::to_string(n++) + ".plist");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getBlendFunc(), c.loaded);
        EXPECT_EQ(p->isOpacityModifyRGB(), c.opacityModifyRGB);
        EXPECT_EQ(p->isBlendAdditive(), c.loaded == BlendFunc::ADDITIVE);
        p->setBlendAdditive(true);
        EXPECT_EQ(p->getBlendFunc(), BlendFunc::ADDITIVE);
        EXPECT_TRUE(p->isBlendAdditive());
        p->setBlendAdditive(false);
        EXPECT_EQ(p->getBlendFunc(), c.notAdditive);
    }
}

// Blend factors come from the file: only numbers that name a GL blend factor are
// taken; anything else (which once became an unsigned through an out-of-range
// conversion) gives the premultiplied default for that side.
TEST_F(ParticleSystemTest, BlendFactorsOutsideTheGLSetFallBackToTheDefault) {
    struct Case {
        const char* name;
        const char* configName;
        Value source;
        Value destination;
        BlendFunc loaded;
    };
    // Named descriptions truncate a float factor toward zero, so 770.75 becomes 770, while
    // negative, huge, infinite and NaN values fall back to 1 on the source side. Unnamed integers
    // outside the accepted set fall back on their own side: -1 gives source 1 and -771 gives
    // destination 771. Factors such as 0x0305 and the constant-colour pair are kept.
    const std::vector<Case> cases = {
        {"valid pair", "", Value(770), Value(1), {770, 1}},
        {"named float truncated", "fx", Value(770.75f), Value(771), {770, 771}},
        {"named negative float", "fx", Value(-1.0f), Value(771), {1, 771}},
        {"named huge float", "fx", Value(1e20f), Value(771), {1, 771}},
        {"named infinite float", "fx", Value(std::numeric_limits<float>::infinity()), Value(771), {1, 771}},
        {"named not a number", "fx", Value(std::nanf("")), Value(771), {1, 771}},
        {"negative integer", "", Value(-1), Value(-771), {1, 771}},
        {"not a factor", "", Value(5), Value(0x0305), {1, 0x0305}},
        {"constant colour", "", Value(0x8001), Value(0x8004), {0x8001, 0x8004}},
        {"huge integer", "", Value(2147483647), Value(771), {1, 771}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap d = test::stillDescription();
        d["configName"] = Value(c.configName);
        d["blendFuncSource"] = c.source;
        d["blendFuncDestination"] = c.destination;
        // Without texture keys no texture can adjust the loaded pair, and the blendFunc field is
        // read directly.
        d.erase("textureFileName");
        d.erase("textureImageData");
        ParticleProbe* p = load(d, "factor" + std::to_string(n++) + ".plist");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->blendFunc, c.loaded);
    }
}

}  // namespace
}  // namespace ge
