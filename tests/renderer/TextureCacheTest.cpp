/*
 * Tests TextureCache on a live GL context. Image files are written to a temporary directory that
 * becomes the only search path, so bare names such as "pair.png" resolve there. The tests cover
 * sharing one texture per resolved path, keyed images and purging, failures that must leave
 * nothing cached, batch loading through addImages, and asynchronous loads completed by stepping
 * the director's scheduler by hand. TearDown waits for the loader with waitForQuit before
 * releasing the cache. It then gathers GPU info again to undo the configuration overrides that
 * tests make.
 */
#include "app/Director.h"
#include "foundation/Scheduler.h"
#include "platform/FileUtils.h"
#include "platform/ImageFixtures.h"
#include "renderer/Configuration.h"
#include "renderer/Image.h"
#include "renderer/TextureCache.h"
#include "renderer/TextureDrawing.h"
#include "support/GLTestContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using ge::TextureCache;
using ge::test::Bytes;

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before any load.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class TextureCacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(ge::test::glContext(), nullptr);
        configuration = ge::Configuration::getInstance();
        configuration->gatherGPUInfo();
        ge::invalidateStateCache();
        dir = ge::test::makeTempDir("textures");
        // 2 x 1, opaque: red then green.
        writeFile(dir / "pair.png", ge::test::makeRgbaPng(2, 1, {255, 0, 0, 255, 0, 255, 0, 255}));
        // This file must fail to load; FailuresAreNeverCached and the asynchronous test both
        // expect nullptr from it.
        writeFile(dir / "broken.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0});
        auto* files = ge::FileUtils::getInstance();
        // The previous search paths are saved here and put back in TearDown.
        savedPaths = files->getSearchPaths();
        // The trailing slash lets a bare file name be appended straight onto the directory.
        files->setSearchPaths({dir.string() + "/"});
        cache = new TextureCache();
    }
    void TearDown() override {
        // Waits for the loader first so no worker is still using the cache when it is released.
        cache->waitForQuit();
        cache->release();
        ge::FileUtils::getInstance()->setSearchPaths(savedPaths);
        // Resets the maximum texture size and PVRTC support that FailuresAreNeverCached overrides.
        configuration->gatherGPUInfo();
    }
    std::string path(const char* name) const { return (dir / name).string(); }

    ge::Configuration* configuration = nullptr;
    std::filesystem::path dir;
    std::vector<std::string> savedPaths;
    TextureCache* cache = nullptr;
};

TEST_F(TextureCacheTest, SharesOneTexturePerFullPath) {
    ge::Texture2D* first = cache->addImage(path("pair.png"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache->addImage(path("pair.png")), first);
    // The bare name resolves through the search path to the same full path, so it hits the same
    // cache entry.
    EXPECT_EQ(cache->addImage("pair.png"), first);  // resolves to the same full path
    // Only the cache holds a reference; repeated addImage calls do not add references for the
    // caller.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(cache->getTextureForKey("pair.png"), first);
    EXPECT_EQ(cache->getTextureForKey(path("pair.png")), first);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 1>");

    // Drawn texel for texel, the file's pixels come back.
    ge::test::OffscreenTarget target(2, 1);
    ASSERT_TRUE(target.complete());
    // The target is the texture's size, so each texel lands on exactly one pixel.
    first->setAliasTexParameters();
    ge::test::drawFullTarget(first);
    EXPECT_EQ(target.read(), (Bytes{255, 0, 0, 255, 0, 255, 0, 255}));

    // Removing a key that is not present leaves the cache unchanged.
    cache->removeTextureForKey("unknown.png");
    EXPECT_EQ(cache->getTextureForKey("pair.png"), first);
    cache->removeTextureForKey("pair.png");
    EXPECT_EQ(cache->getTextureForKey("pair.png"), nullptr);
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
}

TEST_F(TextureCacheTest, KeysAliasAndPurge) {
    auto* image = new ge::Image();
    // 4 * 4 * 4 = 64 bytes, one RGBA value of 200 per byte for a 4 x 4 image.
    const Bytes rgba(4 * 4 * 4, 200);
    ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<ssize_t>(rgba.size()), 4, 4, 8, false));
    ge::Texture2D* keyed = cache->addImageForKey(image, "my key");
    ASSERT_NE(keyed, nullptr);
    // The same key returns the texture that already exists rather than making a new one.
    EXPECT_EQ(cache->addImageForKey(image, "my key"), keyed);
    EXPECT_EQ(cache->getTextureForKey("my key"), keyed);
    ASSERT_NE(cache->addImage("pair.png"), nullptr);

    const std::string info = cache->getCachedTextureInfo();
    char line[256];
    // At 32 bpp a 4 x 4 texture takes 64 bytes, which shows as 0 KB in the dump.
    std::snprintf(line, sizeof(line), "\"my key\" rc=%u id=%u 4 x 4 @ 32 bpp => 0 KB\n", keyed->getReferenceCount(),
                  keyed->getName());
    EXPECT_NE(info.find(line), std::string::npos) << info;
    // Two entries: the keyed image and pair.png.
    EXPECT_NE(info.find("TextureCache dumpDebugInfo: 2 textures, for 0 KB (0.00 MB)\n"), std::string::npos) << info;

    // An extra reference keeps the keyed texture alive after the purge, so the test can check its
    // count.
    keyed->retain();
    const unsigned before = keyed->getReferenceCount();
    cache->removeAllTextures();
    // The purge drops exactly the one reference the cache held.
    EXPECT_EQ(keyed->getReferenceCount(), before - 1);
    EXPECT_EQ(cache->getTextureForKey("pair.png"), nullptr);
    keyed->release();
    image->release();
}

TEST_F(TextureCacheTest, FailuresAreNeverCached) {
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    EXPECT_EQ(cache->addImage("broken.png"), nullptr);

    // Too large for the GPU: no texture, nothing cached, nothing leaked.
    configuration->setMaxTextureSize(1);
    EXPECT_EQ(cache->addImage("pair.png"), nullptr);
    configuration->gatherGPUInfo();

    // An upload that GL refuses: PVRTC data on a GPU claimed to take it.
    Bytes words;
    // makePvr2 wraps these bytes as an 8 x 8 PVR file. With PVRTC claimed to be supported, the
    // cache passes the data to GL, which refuses it.
    for (int i = 0; i < 4; ++i) words.insert(words.end(), {0, 0, 0, 0, 0xFE, 0xFF, 0x00, 0x80});
    writeFile(dir / "claimed.pvr", ge::test::makePvr2(8, 8, 0x19, words));
    configuration->setSupportsPVRTC(true);
    EXPECT_EQ(cache->addImage("claimed.pvr"), nullptr);
    auto* image = new ge::Image();
    ASSERT_TRUE(image->initWithImageFile(path("claimed.pvr")));
    // The keyed path must refuse the same upload and must cache nothing either.
    EXPECT_EQ(cache->addImageForKey(image, "claimed"), nullptr);
    image->release();
    configuration->gatherGPUInfo();

    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 0>");
    // Once the GPU question is answered honestly the file decodes in software.
    ge::Texture2D* decoded = cache->addImage("claimed.pvr");
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->getPixelFormat(), ge::Texture2D::PixelFormat::RGBA8888);
}

// Several files at once: decoded on worker threads, uploaded here in order, and
// the same textures as one addImage after the other.
TEST_F(TextureCacheTest, SeveralImagesLoadAsOneAfterTheOther) {
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "image" + std::to_string(i) + ".png";
        const uint8_t v = static_cast<uint8_t>(30 * i);
        // Image i holds a red texel and then a green texel, both of intensity 30 * i.
        writeFile(dir / name, ge::test::makeRgbaPng(2, 1, {v, 0, 0, 255, 0, v, 0, 255}));
        names.push_back(name);
    }
    // Loaded ahead of the batch, so the batch must hand back this same instance for image3.png.
    ge::Texture2D* earlier = cache->addImage("image3.png");
    ASSERT_NE(earlier, nullptr);
    // The names become image0, image1, missing, image2, image3, broken, image4, image5, image6 and
    // image1: ten entries.
    names.insert(names.begin() + 2, "missing.png");
    names.insert(names.begin() + 5, "broken.png");
    names.push_back("image1.png");  // named twice
    const std::vector<ge::Texture2D*> textures = cache->addImages(names);
    // One result per name, with nullptr for each name that failed.
    ASSERT_EQ(textures.size(), names.size());
    // Seven distinct textures: the duplicate and the two failures add no entries.
    EXPECT_EQ(cache->getDescription(), "<TextureCache | Number of textures = 7>");
    ge::test::OffscreenTarget target(2, 1);
    ASSERT_TRUE(target.complete());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        if (names[i] == "missing.png" || names[i] == "broken.png") {
            EXPECT_EQ(textures[i], nullptr);
            continue;
        }
        ASSERT_NE(textures[i], nullptr);
        EXPECT_EQ(cache->addImage(names[i]), textures[i]);
        // A name given twice still leaves a single reference, the one held by the cache.
        EXPECT_EQ(textures[i]->getReferenceCount(), 1u);
        // Character 5 is the digit after "image", which recovers the intensity the file was
        // written with.
        const uint8_t v = static_cast<uint8_t>(30 * (names[i][5] - '0'));
        textures[i]->setAliasTexParameters();
        ge::test::drawFullTarget(textures[i]);
        EXPECT_EQ(target.read(), (Bytes{v, 0, 0, 255, 0, v, 0, 255}));
    }
    // The repeated image1.png at the end gets the same texture as index 1.
    EXPECT_EQ(textures[names.size() - 1], textures[1]);
    EXPECT_EQ(cache->getTextureForKey("image3.png"), earlier);
    EXPECT_TRUE(cache->addImages({}).empty());
}

TEST_F(TextureCacheTest, AsynchronousRequestsAllComplete) {
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    int done = 0;
    ge::Texture2D* good = nullptr;
    // Starts as a non-null value, so a nullptr afterwards proves the callback passed nullptr for
    // the broken file.
    ge::Texture2D* bad = reinterpret_cast<ge::Texture2D*>(1);
    // A comma expression: it stores the texture and counts the call.
    cache->addImageAsync("pair.png", [&](ge::Texture2D* t) { good = t, ++done; });
    cache->addImageAsync("broken.png", [&](ge::Texture2D* t) { bad = t, ++done; });
    cache->addImageAsync("missing.png", [&](ge::Texture2D*) { ++done; });
    // A request without a callback still loads, but it is not counted, so done must reach 3.
    cache->addImageAsync("pair.png", nullptr);
    // Queuing a request schedules addImageAsyncCallBack on the director's scheduler.
    EXPECT_TRUE(scheduler->isScheduled(static_cast<ge::SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), cache));

    // Liveness only: the loader gets ample time, and the test does not depend on how much it uses.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Nothing else runs the main loop, so the test steps the scheduler itself until the callback
    // unschedules.
    while (scheduler->isScheduled(static_cast<ge::SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), cache) &&
           std::chrono::steady_clock::now() < deadline) {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(done, 3);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(bad, nullptr);
    // Both pair.png requests end up as a single cached texture.
    EXPECT_EQ(cache->getTextureForKey("pair.png"), good);
    // Once every request has been handled, the callback removes itself from the scheduler.
    EXPECT_FALSE(scheduler->isScheduled(static_cast<ge::SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), cache));

    // A cached path answers at once.
    ge::Texture2D* immediate = nullptr;
    // A path that is already cached calls back inside addImageAsync, before it returns.
    cache->addImageAsync("pair.png", [&](ge::Texture2D* t) { immediate = t; });
    EXPECT_EQ(immediate, good);
}

TEST_F(TextureCacheTest, UnboundCallbacksAreNotCalled) {
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    bool called = false;
    cache->addImageAsync("pair.png", [&](ge::Texture2D*) { called = true; });
    cache->waitForQuit();  // the loader finishes what it holds before it stops
    // Unbinding after the load finishes drops the callback, but the decoded image stays queued for
    // upload.
    cache->unbindAllImageAsync();
    // Draining the scheduler uploads the finished load without calling the dropped callback.
    while (scheduler->isScheduled(static_cast<ge::SEL_SCHEDULE>(&TextureCache::addImageAsyncCallBack), cache))
        scheduler->update(1.0f / 60);
    EXPECT_FALSE(called);
    // The texture still reaches the cache even though no callback ran.
    EXPECT_NE(cache->getTextureForKey("pair.png"), nullptr);
}

}  // namespace
