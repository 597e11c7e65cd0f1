/*
 * Drives a real director on a virtual clock and records each scene's life-cycle callbacks in a
 * shared journal as strings such as "A.enter", so each test can check their exact order.
 * JournalScene writes those entries. WaitTransition only waits out its duration and then calls
 * finish. The fixture retains every scene made by makeScene so it outlives the autorelease pool
 * clears between frames. A "poke" custom event counts deliveries, which shows whether the event
 * dispatcher passes events on while a transition runs. TearDown ends the director and runs one
 * more loop before it releases the kept scenes and clears the pool.
 */
#include "actions/CallFunc.h"
#include "actions/DelayTime.h"
#include "actions/Sequence.h"
#include "app/Director.h"
#include "app/TransitionScene.h"
#include "events/EventCustom.h"
#include "events/EventDispatcher.h"
#include "foundation/AutoreleasePool.h"
#include "platform/GLView.h"
#include "platform/host/Clock.h"
#include "support/FixedSizeView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ge {
namespace {

using Journal = std::vector<std::string>;

// A scene that writes its life-cycle calls into a journal.
class JournalScene : public Scene {
  public:
    // The returned scene belongs to the current autorelease pool, so a caller that needs it after
    // the next pool clear must retain it, as makeScene does.
    static JournalScene* create(const std::string& name, Journal* journal) {
        auto* scene = new JournalScene(name, journal);
        scene->init();
        scene->autorelease();
        return scene;
    }
    void onEnter() override {
        // The base runs first, so the journal entry is written after Scene's own handling of the
        // callback.
        Scene::onEnter();
        note("enter");
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        note("enterDone");
    }
    void onExitTransitionDidStart() override {
        Scene::onExitTransitionDidStart();
        note("exitStart");
    }
    void onExit() override {
        Scene::onExit();
        note("exit");
    }
    void cleanup() override {
        Scene::cleanup();
        note("cleanup");
    }

  private:
    JournalScene(std::string name, Journal* journal) : _name(std::move(name)), _journal(journal) {}
    // The journal pointer must stay valid for the scene's whole life; here it points at the
    // fixture's journal, which outlives the kept scenes.
    void note(const char* what) { _journal->push_back(_name + "." + what); }

    std::string _name;
    Journal* _journal;
};

// A transition that just waits out its duration and then finishes, the way the fade
// does without its colour layer.
class WaitTransition : public TransitionScene {
  public:
    static WaitTransition* create(float duration, Scene* incoming) {
        auto* transition = new WaitTransition();
        // initWithDuration fails for a null incoming scene and for one already running, as the
        // last test shows. The half-made object is then released and nullptr is returned.
        if (!transition->initWithDuration(duration, incoming)) {
            transition->release();
            return nullptr;
        }
        transition->autorelease();
        return transition;
    }
    void onEnter() override {
        TransitionScene::onEnter();
        // duration is the value given to initWithDuration. With 1 second and a quarter second per
        // tick, the delay runs out after about four frames, and finish then hands the director
        // over to the incoming scene.
        runAction(Sequence::create(DelayTime::create(duration), CallFunc::create([this] { finish(); }), nullptr));
    }
};

class TransitionSceneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Virtual time means elapsed time moves only when tick advances the clock, so frame counts
        // are repeatable.
        host::Clock::useVirtualTime();
        director = Director::getInstance();
        test::FixedSizeView::attach(director, 320, 480);
        // Each delivered "poke" bumps pokes; eventsReachListeners compares the count before and
        // after a dispatch.
        director->getEventDispatcher()->addCustomEventListener("poke", [this](EventCustom*) { ++pokes; });
    }
    void TearDown() override {
        // end only requests shutdown; the mainLoop call after it carries it out and exits the
        // running scenes before the kept ones are released.
        director->end();
        director->mainLoop();
        for (Scene* scene : kept) scene->release();
        PoolManager::getInstance()->getCurrentPool()->clear();
        host::Clock::useRealTime();
    }
    void tick() {
        host::Clock::advanceBy(250000);  // a quarter second per frame keeps the runs short
        director->mainLoop();
    }
    // Whether an event sent now reaches a listener.
    bool eventsReachListeners() {
        int before = pokes;
        // The dispatch is synchronous, so any listener has already run by the time the count is
        // compared.
        director->getEventDispatcher()->dispatchCustomEvent("poke");
        return pokes > before;
    }

    // A scene that outlives the frames' pool clears within the test.
    JournalScene* makeScene(const std::string& name) {
        JournalScene* scene = JournalScene::create(name, &journal);
        // This retain is balanced by the release in TearDown.
        scene->retain();
        kept.push_back(scene);
        return scene;
    }

    Director* director = nullptr;
    std::vector<Scene*> kept;
    Journal journal;
    int pokes = 0;
};

TEST_F(TransitionSceneTest, ReplacesTheSceneInOrderWithEventsOffWhileItRuns) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    director->runWithScene(a);
    tick();
    journal.clear();

    WaitTransition* transition = WaitTransition::create(1, b);
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(transition->getOutScene(), a);
    director->replaceScene(transition);
    tick();
    // One frame into the transition the outgoing scene has only started exiting and the incoming
    // one has entered; it is not finished yet.
    EXPECT_EQ(journal, (Journal{"A.exitStart", "B.enter"}));
    EXPECT_FALSE(eventsReachListeners());

    journal.clear();
    // Scale 3 is set so the test can see finish restore scale 1 and position zero on the incoming
    // scene.
    b->setScale(3);  // finish puts the incoming scene back to scale 1
    int frames = 0;
    // The 20-frame cap, five virtual seconds, keeps a transition that never finishes from hanging
    // the test; about four or five frames are expected.
    while (director->getRunningScene() != b && frames < 20) {
        EXPECT_FALSE(eventsReachListeners());
        tick();
        ++frames;
    }
    ASSERT_EQ(director->getRunningScene(), b);
    // On finish, A fully exits before B's enter completes, and A is cleaned up last.
    EXPECT_EQ(journal, (Journal{"A.exit", "B.enterDone", "A.cleanup"}));
    EXPECT_TRUE(eventsReachListeners());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b->isVisible());
    EXPECT_EQ(b->getScale(), 1);
    EXPECT_EQ(b->getPosition(), Vec2::ZERO);
}

TEST_F(TransitionSceneTest, ReplacingTheSceneMidwayStillEntersTheNewScene) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    JournalScene* c = makeScene("C");
    director->runWithScene(a);
    tick();
    director->replaceScene(WaitTransition::create(1, b));
    tick();
    journal.clear();

    // The transition is replaced before its delay has run out.
    director->replaceScene(c);
    tick();
    ASSERT_EQ(director->getRunningScene(), c);
    // The transition's incoming scene is exited too, and the new scene entered.
    EXPECT_EQ(journal,
              (Journal{"A.exit", "B.exitStart", "B.exit", "A.cleanup", "B.cleanup", "C.enter", "C.enterDone"}));
    EXPECT_TRUE(c->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_TRUE(eventsReachListeners());

    // The abandoned transition does nothing more.
    journal.clear();
    // Eight ticks are two virtual seconds, past the transition's one second, so a delayed finish
    // that still fired would show up in the journal.
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(director->getRunningScene(), c);
}

TEST_F(TransitionSceneTest, TransitionStartedDuringAnotherRunsToItsEnd) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    JournalScene* c = makeScene("C");
    director->runWithScene(a);
    tick();
    director->replaceScene(WaitTransition::create(1, b));
    tick();
    // The second transition starts while the first one is still the running scene.
    director->replaceScene(WaitTransition::create(1, c));
    for (int i = 0; i < 20 && director->getRunningScene() != c; ++i) tick();
    ASSERT_EQ(director->getRunningScene(), c);
    EXPECT_TRUE(c->isRunning());
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(b->isRunning());
    EXPECT_TRUE(eventsReachListeners());
}

TEST_F(TransitionSceneTest, DirectorEndingDuringATransitionExitsBothScenes) {
    JournalScene* a = makeScene("A");
    JournalScene* b = makeScene("B");
    director->runWithScene(a);
    tick();
    director->replaceScene(WaitTransition::create(1, b));
    tick();
    journal.clear();
    director->end();
    director->mainLoop();
    // The instance is fetched again after end, so that TearDown's end and mainLoop act on whatever
    // instance getInstance now returns.
    director = Director::getInstance();
    EXPECT_FALSE(a->isRunning());
    EXPECT_FALSE(b->isRunning());
    // Only B's exit is checked; other entries may appear in any order.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "B.exit"), journal.end());
}

TEST_F(TransitionSceneTest, RefusesAMissingOrRunningIncomingScene) {
    JournalScene* a = makeScene("A");
    // A null incoming scene is refused.
    EXPECT_EQ(WaitTransition::create(1, nullptr), nullptr);
    director->runWithScene(a);
    tick();
    // A scene that is already running cannot also be the incoming scene.
    EXPECT_EQ(WaitTransition::create(1, a), nullptr);
    // Before any scene runs the outgoing scene is a blank one.
    director->end();
    director->mainLoop();
    director = Director::getInstance();
    JournalScene* b = makeScene("B");
    WaitTransition* fromNothing = WaitTransition::create(1, b);
    ASSERT_NE(fromNothing, nullptr);
    EXPECT_NE(fromNothing->getOutScene(), nullptr);
}

}  // namespace
}  // namespace ge
