/*
 * Tests the director singleton across its life: the services it builds, frame timing from the host
 * clock, autorelease pool clearing, the order of steps in a frame, the scene stack, pausing,
 * projections, matrix stacks, reset and logging. The fixture puts the clock on virtual time and
 * records the names of the director's four custom events into a journal. JournalScene and Ticker
 * write into the same journal, so a test compares one ordered list per frame. tick() advances the
 * virtual clock and runs one main loop pass. TearDown ends the director with one more pass, checks
 * the instance is gone, clears the current pool and returns the clock to real time.
 */
#include "app/Console.h"
#include "app/Director.h"
#include "content/AnimationCache.h"
#include "content/SpriteFrameCache.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "foundation/AutoreleasePool.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/TrackedRef.h"
#include "foundation/Vec3.h"
#include "platform/GLView.h"
#include "platform/host/Clock.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "scenegraph/ActionManager.h"
#include "scenegraph/Scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace ge {
namespace {

using host::Clock;

// A scene that writes its life-cycle calls into a journal.
class JournalScene : public Scene {
  public:
    // The journal is not owned and must outlive the scene, since even the destructor writes to it.
    JournalScene(std::string name, std::vector<std::string>* journal) : _name(std::move(name)), _journal(journal) {}
    ~JournalScene() override { note("deleted"); }
    // Returns the scene autoreleased, so unless something retains it, it is freed at the next pool
    // clear.
    static JournalScene* create(const std::string& name, std::vector<std::string>* journal) {
        auto* scene = new JournalScene(name, journal);
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        Scene::onEnter();
        note("enter");
    }
    void onEnterTransitionDidFinish() override { note("enterDone"); }
    void onExitTransitionDidStart() override { note("exitStart"); }
    void onExit() override {
        Scene::onExit();
        note("exit");
    }
    void cleanup() override { note("cleanup"); }
    void render(Renderer* renderer) override {
        note("render");
        Scene::render(renderer);
    }

  private:
    // Entries read as name.call, for example "a.enter".
    void note(const char* what) { _journal->push_back(_name + "." + what); }
    std::string _name;
    std::vector<std::string>* _journal;
};

// The platform-independent GL view on a frame of a given size; ending it releases it.
class FrameView : public GLView {
  public:
    // The design resolution equals the frame under EXACT_FIT, so the tests can use the frame size
    // as the window size in points.
    FrameView(float width, float height) {
        setFrameSize(width, height);
        setDesignResolutionSize(width, height, ResolutionPolicy::EXACT_FIT);
    }
    // ended is static, so it can still be read after release() here has let the view go.
    void end() override {
        ended = true;
        release();
    }
    bool isOpenGLReady() override { return true; }
    // Counts presented frames.
    void swapBuffers() override { ++swaps; }
    void setIMEKeyboardState(bool) override {}
    // Being static, it keeps its value across tests, so a test resets it before relying on it.
    static inline bool ended = false;
    int swaps = 0;
};

// Records each scheduler callback into the shared journal; update also keeps every delta it was
// given.
class Ticker : public Ref {
  public:
    explicit Ticker(std::vector<std::string>* journal) : journal(journal) {}
    void update(float dt) {
        journal->push_back("update");
        dts.push_back(dt);
    }
    void timer(float) { journal->push_back("timer"); }
    std::vector<std::string>* journal;
    std::vector<float> dts;
};

// Compares elements exactly, so any rounding away from the identity fails.
bool isIdentity(const Mat4& mat) {
    for (int i = 0; i < 16; ++i) {
        if (mat.m[i] != Mat4::IDENTITY.m[i]) return false;
    }
    return true;
}

class DirectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::useVirtualTime();
        director = Director::getInstance();
        director->getEventDispatcher()->setEnabled(true);
        for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW,
                                 Director::EVENT_PROJECTION_CHANGED}) {
            // Every listener checks that the event carries the director as user data and logs its
            // name. Entries such as "director_after_update" therefore mark the steps of a frame.
            director->getEventDispatcher()->addCustomEventListener(name, [this](EventCustom* event) {
                EXPECT_EQ(event->getUserData(), director);
                journal.push_back(event->getEventName());
            });
        }
    }
    void TearDown() override {
        // A test may already have ended the director, for example by popping its last scene; then
        // only the check below runs.
        if (Director::getInstanceIfExists()) {
            director->end();
            director->mainLoop();
        }
        EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
        // Frees whatever is still autoreleased after the last frame, such as scenes a test created
        // but never ran.
        PoolManager::getInstance()->getCurrentPool()->clear();
        // Balances the reference from new in scheduleTicker, once the director is already gone.
        if (ticker) ticker->release();
        Clock::useRealTime();
    }
    // One display-link tick after the given time has passed.
    void tick(double seconds = 1.0 / 60) {
        // The clock counts microseconds, rounded: 1/60 s advances it by 16667. A negative value
        // moves the clock back.
        Clock::advanceBy(static_cast<int64_t>(std::llround(seconds * 1e6)));
        director->mainLoop();
    }
    Ticker* scheduleTicker() {
        ticker = new Ticker(&journal);
        // Update at priority 0 and the timer at interval 0, neither paused; FrameStepsRunInOrder
        // shows the timer first fires on the second frame.
        director->getScheduler()->scheduleUpdate(ticker, 0, false);
        director->getScheduler()->schedule(GE_SCHEDULE_SELECTOR(Ticker::timer), ticker, 0, false);
        return ticker;
    }

    Director* director = nullptr;
    Ticker* ticker = nullptr;
    std::vector<std::string> journal;
};

TEST_F(DirectorTest, StartsWithItsServicesAndDefaults) {
    EXPECT_EQ(Director::getInstance(), director);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    EXPECT_EQ(director->getProjection(), Director::Projection::_3D);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), Texture2D::PixelFormat::RGBA8888);
    EXPECT_NE(director->getRenderer(), nullptr);
    EXPECT_NE(director->getConsole(), nullptr);
    EXPECT_NE(director->getTextureCache(), nullptr);
    EXPECT_FALSE(director->isDisplayStats());
    // The action manager is stepped by the scheduler every frame from the start.
    EXPECT_TRUE(director->getScheduler()->hasPerFrameCallback(director->getActionManager()));
    EXPECT_TRUE(isIdentity(director->getMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW)));
    // Without a GL view, the window and visible sizes stay zero.
    EXPECT_EQ(director->getWinSize().width, 0.0f);
    EXPECT_EQ(director->getVisibleSize().width, 0.0f);

    // Object ids count constructions, so they show the order the services were made in.
    const unsigned int ids[] = {director->getConsole()->_id, director->getScheduler()->_id,
                                director->getActionManager()->_id, director->getEventDispatcher()->_id,
                                director->getTextureCache()->_id};
    // The ids rise strictly in the order console, scheduler, action manager, event dispatcher,
    // texture cache.
    for (size_t i = 1; i < std::size(ids); ++i) EXPECT_LT(ids[i - 1], ids[i]) << i;
}

TEST_F(DirectorTest, MakesItsFourEventsAfterTheDispatcherAndBeforeTheTextureCache) {
    std::map<std::string, unsigned int> ids;
    for (const char* name : {Director::EVENT_AFTER_UPDATE, Director::EVENT_AFTER_VISIT, Director::EVENT_AFTER_DRAW,
                             Director::EVENT_PROJECTION_CHANGED}) {
        director->getEventDispatcher()->addCustomEventListener(
            name, [&ids](EventCustom* event) { ids[event->getEventName()] = event->_id; });
    }
    // setProjection sends the projection event before any frame, and the tick sends the other
    // three; ids keeps the object each name was last sent with.
    director->setProjection(Director::Projection::_2D);
    director->runWithScene(Scene::create());
    tick();
    ASSERT_EQ(ids.size(), 4u);
    // Object ids count constructions: after draw, after visit, after update, projection changed.
    const unsigned int order[] = {director->getEventDispatcher()->_id,     ids[Director::EVENT_AFTER_DRAW],
                                  ids[Director::EVENT_AFTER_VISIT],        ids[Director::EVENT_AFTER_UPDATE],
                                  ids[Director::EVENT_PROJECTION_CHANGED], director->getTextureCache()->_id};
    // The projection event was sent before the tick, yet every id falls between the dispatcher's
    // and the texture cache's. So the director builds the four event objects once while starting
    // and reuses them.
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
}

TEST_F(DirectorTest, DeltaTimeIsZeroAfterStartAndResumeAndNeverNegative) {
    director->runWithScene(Scene::create());
    tick(0.5);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);  // first frame after start
    tick(0.02);
    EXPECT_NEAR(director->getDeltaTime(), 0.02f, 1e-5);
    tick(-1.0);  // the clock went back
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    // The 0.25 is measured from the reading taken at the backward step, so that reading was kept
    // even though its delta was clamped to 0.
    tick(0.25);
    EXPECT_NEAR(director->getDeltaTime(), 0.25f, 1e-5);

    // A failed read gives 0 and keeps the last reading: the next frame spans both.
    Clock::failNextReads(1);
    tick(0.1);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(0.1);
    EXPECT_NEAR(director->getDeltaTime(), 0.2f, 1e-5);

    director->pause();
    tick(3.0);
    director->resume();
    // The first frame after resume() reports 0 instead of spanning the three paused seconds.
    tick(0.05);
    EXPECT_EQ(director->getDeltaTime(), 0.0f);
    tick(0.05);
    EXPECT_NEAR(director->getDeltaTime(), 0.05f, 1e-5);
}

TEST_F(DirectorTest, PoolIsClearedAfterDrawnFramesOnly) {
    std::vector<std::string> deaths;
    director->runWithScene(Scene::create());
    // The object sits in the current autorelease pool and writes its name into deaths when it is
    // freed.
    test::TrackedRef::create("kept while stopped", &deaths);
    // While the animation is stopped, ticks neither draw nor clear the pool, and the frame count
    // stays put.
    director->stopAnimation();
    const unsigned int frames = director->getTotalFrames();
    tick();
    tick();
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(director->getTotalFrames(), frames);

    director->startAnimation();
    // The first drawn frame clears the pool, freeing the object, and adds one to the total.
    tick();
    EXPECT_EQ(deaths, std::vector<std::string>{"kept while stopped"});
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
}

TEST_F(DirectorTest, FrameStepsRunInOrder) {
    scheduleTicker();
    // Queued functions run after the scheduler's update callbacks in the same frame.
    director->getScheduler()->performFunctionInMainThread([this] { journal.push_back("queued"); });
    director->runWithScene(JournalScene::create("a", &journal));
    tick();
    // First frame: update, the queued function, the after-update event, then entry of the scene
    // given to runWithScene, its render, and the visit and draw events; the timer has not fired
    // yet.
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "queued", "director_after_update", "a.enter", "a.enterDone",
                                                 "a.render", "director_after_visit", "director_after_draw"}));
    journal.clear();
    tick();
    // Second frame: the timer now fires after update, and the scene, already running, only
    // renders.
    EXPECT_EQ(journal, (std::vector<std::string>{"update", "timer", "director_after_update", "a.render",
                                                 "director_after_visit", "director_after_draw"}));
}

TEST_F(DirectorTest, SceneStackEntersAndExitsInOrder) {
    // Scenes are made right before use: the end of each frame frees what nobody holds.
    auto* a = JournalScene::create("a", &journal);
    // Keeps only scene life-cycle entries, dropping director events and renders, then empties the
    // journal for the next step.
    auto sceneCalls = [this] {
        std::vector<std::string> calls;
        for (const std::string& entry : journal) {
            if (entry.rfind("director_", 0) != 0 && entry.find(".render") == std::string::npos) calls.push_back(entry);
        }
        journal.clear();
        return calls;
    };

    director->runWithScene(a);
    tick();
    EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"a.enter", "a.enterDone"}));
    EXPECT_EQ(director->getRunningScene(), a);

    // Pushing only exits a: it stays on the stack without cleanup and enters again on the pop.
    director->pushScene(JournalScene::create("b", &journal));
    tick();
    EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"a.exitStart", "a.exit", "b.enter", "b.enterDone"}));
    EXPECT_EQ(director->getSceneCount(), 2u);

    // b is cleaned up and freed before a enters again, since after the earlier pool clear the
    // stack held b's only reference.
    director->popScene();
    tick();
    EXPECT_EQ(sceneCalls(),
              (std::vector<std::string>{"b.exitStart", "b.exit", "b.cleanup", "b.deleted", "a.enter", "a.enterDone"}));

    auto* c = JournalScene::create("c", &journal);
    director->replaceScene(c);
    director->replaceScene(c);  // already pending: nothing
    tick();
    EXPECT_EQ(sceneCalls(),
              (std::vector<std::string>{"a.exitStart", "a.exit", "a.cleanup", "a.deleted", "c.enter", "c.enterDone"}));
    EXPECT_EQ(director->getSceneCount(), 1u);

    // Popping the last scene ends the director at the next tick.
    director->popScene();
    tick();
    // Ending through the last pop skips exitStart: c only exits, is cleaned up and is freed.
    EXPECT_EQ(sceneCalls(), (std::vector<std::string>{"c.exit", "c.cleanup", "c.deleted"}));
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
}

TEST_F(DirectorTest, ReplacingBeforeRunningRunsAndReplacingAPendingSceneCleansItUp) {
    auto* a = JournalScene::create("a", &journal);
    director->replaceScene(a);  // no running scene: runs it
    tick();
    EXPECT_EQ(director->getRunningScene(), a);
    journal.clear();
    director->replaceScene(JournalScene::create("b", &journal));
    director->replaceScene(JournalScene::create("c", &journal));  // b was pending: cleaned up without having run
    tick();
    // b dies with the frame's pool clear, being still autoreleased from this frame.
    std::vector<std::string> expected{"b.cleanup", "a.exitStart", "a.exit",      "a.cleanup",
                                      "a.deleted", "c.enter",     "c.enterDone", "b.deleted"};
    // Same filter as sceneCalls. b.cleanup comes first because it runs inside the second
    // replaceScene call, before the tick.
    std::vector<std::string> calls;
    for (const std::string& entry : journal) {
        if (entry.rfind("director_", 0) != 0 && entry.find(".render") == std::string::npos) calls.push_back(entry);
    }
    EXPECT_EQ(calls, expected);
}

TEST_F(DirectorTest, PauseDrawsFramesWithoutSteppingTheScheduler) {
    scheduleTicker();
    director->runWithScene(Scene::create());
    tick();
    journal.clear();

    // Pausing sets the interval to a quarter second and remembers the old one for resume().
    director->pause();
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 0.25);
    director->pause();  // keeps the remembered interval
    tick(0.25);
    tick(0.25);
    // Paused frames still visit and draw but skip update, the timer and the after-update event.
    EXPECT_EQ(journal, (std::vector<std::string>{"director_after_visit", "director_after_draw", "director_after_visit",
                                                 "director_after_draw"}));
    journal.clear();

    director->resume();
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60);
    tick(0.5);
    EXPECT_EQ(journal.front(), "update");
    // The first update after resume gets a delta of 0, although half a second passed.
    EXPECT_EQ(ticker->dts.back(), 0.0f);
}

TEST_F(DirectorTest, ProjectionsFollowTheWindowSize) {
    auto* view = new FrameView(320, 480);
    director->setOpenGLView(view);
    view->release();  // the director holds it
    // Setting the view leaves the event dispatcher enabled.
    EXPECT_TRUE(director->getEventDispatcher()->isEnabled());
    EXPECT_EQ(director->getWinSize().height, 480.0f);

    journal.clear();
    director->setProjection(Director::Projection::_2D);
    EXPECT_EQ(journal, std::vector<std::string>{"director_projection_changed"});
    struct Case {
        Vec2 view, gl;
    };
    // In 2D, convertToGL flips y against the 480-point height: (0, 0) becomes (0, 480) and (320,
    // 480) becomes (320, 0).
    for (Case c : {Case{{0, 0}, {0, 480}}, Case{{160, 240}, {160, 240}}, Case{{320, 480}, {320, 0}}}) {
        Vec2 gl = director->convertToGL(c.view);
        EXPECT_NEAR(gl.x, c.gl.x, 1e-3);
        EXPECT_NEAR(gl.y, c.gl.y, 1e-3);
    }

    director->setProjection(Director::Projection::_3D);
    // The expected 3D projection puts the eye 480 / 1.1566 ≈ 415.0 points from the screen. It uses
    // a 60-degree perspective at aspect 320/480 from 10 to zEye + 240, times a look-at from the
    // eye straight onto the centre (160, 240).
    const float zEye = 480 / 1.1566f;
    EXPECT_FLOAT_EQ(director->getZEye(), zEye);
    Mat4 expected, lookAt;
    Mat4::createPerspective(60, 320.0f / 480, 10, zEye + 240, &expected);
    Mat4::createLookAt(Vec3(160, 240, zEye), Vec3(160, 240, 0), Vec3(0, 1, 0), &lookAt);
    expected.multiply(lookAt);
    // Bound by reference to the top, so the check after CUSTOM reads whatever the top holds then.
    const Mat4& projection = director->getMatrix(MatrixStackType::MATRIX_STACK_PROJECTION);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]) << i;
    // The centre of the screen stays the centre under the perspective too.
    Vec2 centre = director->convertToGL(Vec2(160, 240));
    EXPECT_NEAR(centre.x, 160, 1e-2);
    EXPECT_NEAR(centre.y, 240, 1e-2);

    // Custom leaves the matrices alone.
    director->setProjection(Director::Projection::CUSTOM);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]);

    director->setContentScaleFactor(2);
    // Pixel size is the window size times the content scale: 320 x 2 = 640 and 480 x 2 = 960.
    EXPECT_EQ(director->getWinSizeInPixels().width, 640.0f);
    EXPECT_EQ(director->getWinSizeInPixels().height, 960.0f);

    director->runWithScene(Scene::create());
    tick();
    // One drawn frame swaps buffers once.
    EXPECT_EQ(view->swaps, 1);
    // Reset, since the static flag keeps values from views of earlier tests.
    FrameView::ended = false;
    director->end();
    // The tick after end() ends the view, which releases itself.
    tick();
    EXPECT_TRUE(FrameView::ended);
}

TEST_F(DirectorTest, MatrixStacksKeepATopAndIgnoreUnknownTypes) {
    Mat4 translation;
    Mat4::createTranslation(1, 2, 3, &translation);
    director->pushMatrix(MatrixStackType::MATRIX_STACK_TEXTURE);
    director->loadMatrix(MatrixStackType::MATRIX_STACK_TEXTURE, translation);
    // Index 12 holds the x translation in this layout, so 1 shows the load reached the texture
    // top.
    EXPECT_EQ(director->getMatrix(MatrixStackType::MATRIX_STACK_TEXTURE).m[12], 1.0f);
    director->popMatrix(MatrixStackType::MATRIX_STACK_TEXTURE);
    EXPECT_TRUE(isIdentity(director->getMatrix(MatrixStackType::MATRIX_STACK_TEXTURE)));
    director->popMatrix(MatrixStackType::MATRIX_STACK_TEXTURE);  // the last one stays
    EXPECT_TRUE(isIdentity(director->getMatrix(MatrixStackType::MATRIX_STACK_TEXTURE)));

    // An out-of-range type: load and push with it change nothing, and getMatrix falls back to the
    // model-view top, which is still the identity.
    const auto unknown = static_cast<MatrixStackType>(7);
    director->loadMatrix(unknown, translation);
    director->pushMatrix(unknown);
    EXPECT_TRUE(isIdentity(director->getMatrix(unknown)));  // the model-view top
}

TEST_F(DirectorTest, ResetEmptiesTheSchedulerUntilRestart) {
    scheduleTicker();
    auto* a = JournalScene::create("a", &journal);
    director->runWithScene(a);
    tick();
    journal.clear();

    const unsigned int animationCacheId = AnimationCache::getInstance()->_id;
    const unsigned int spriteFrameCacheId = SpriteFrameCache::getInstance()->_id;
    // Reset exits and frees the running scene without exitStart, drops every per-frame callback
    // including the ticker's, and lets go of the texture cache and the shared caches.
    director->reset();
    // The caches were let go: the next access builds new ones.
    EXPECT_NE(AnimationCache::getInstance()->_id, animationCacheId);
    EXPECT_NE(SpriteFrameCache::getInstance()->_id, spriteFrameCacheId);
    EXPECT_EQ(journal, (std::vector<std::string>{"a.exit", "a.cleanup", "a.deleted"}));
    EXPECT_FALSE(director->getScheduler()->hasPerFrameCallback(director->getActionManager()));
    EXPECT_FALSE(director->getScheduler()->hasPerFrameCallback(ticker));
    EXPECT_EQ(director->getTextureCache(), nullptr);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    journal.clear();
    tick();  // the animation is stopped: nothing is drawn
    EXPECT_TRUE(journal.empty());

    // restartDirector brings back the action manager callback and a texture cache.
    director->restartDirector();
    EXPECT_TRUE(director->getScheduler()->hasPerFrameCallback(director->getActionManager()));
    EXPECT_NE(director->getTextureCache(), nullptr);
}

TEST_F(DirectorTest, LoggingNeverCreatesTheDirector) {
    // With debug strings on, each log line is copied into the console with a trailing newline.
    director->getConsole()->setSendDebugStrings(true);
    log("copied %d", 1);
    EXPECT_EQ(director->getConsole()->takeDebugStrings(), std::vector<std::string>{"copied 1\n"});

    // From here no director exists; logging on the main thread and on a worker must not make one.
    director->end();
    director->mainLoop();
    ASSERT_EQ(Director::getInstanceIfExists(), nullptr);
    log("after the purge");
    std::thread worker([] {
        for (int i = 0; i < 50; ++i) log("from a worker %d", i);
    });
    worker.join();
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
}

TEST_F(DirectorTest, LoggingFromAThreadWhileTheDirectorIsPurged) {
    director->getConsole()->setSendDebugStrings(true);
    std::atomic<bool> stop{false};
    // The worker logs while the director runs, ends and is purged; stop cuts it short once the
    // purge is done.
    std::thread worker([&] {
        for (int i = 0; i < 5000 && !stop; ++i) log("worker line");
    });
    director->runWithScene(Scene::create());
    tick();
    director->end();
    // This tick carries out the end requested above, so the purge overlaps the worker's logging.
    tick();
    stop = true;
    worker.join();
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
}

}  // namespace
}  // namespace ge
