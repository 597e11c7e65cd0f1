/*
 * Exercises two engine singletons. The first is AsyncTaskPool, whose per-type workers run queued
 * lambdas one after another and whose teardown drops what is still queued. The second is
 * ScriptEngineManager, which forwards node and restart events to an installed ScriptEngineProtocol
 * and consults that engine's from-script flag. Each test ends by destroying the singleton it
 * touched, so the next test gets a fresh instance from getInstance.
 */
#include "foundation/AsyncTaskPool.h"
#include "foundation/ScriptEngineManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace ge {
namespace {

// With no live pool, destroyInstance is expected to return without effect, even when called twice
// in a row.
TEST(AsyncTaskPoolTest, DestroyWithoutPoolDoesNothingHoweverOften) {
    AsyncTaskPool::destroyInstance();
    AsyncTaskPool::destroyInstance();
}

TEST(AsyncTaskPoolTest, TeardownDropsQueuedTasksAndJoinsBusyWorkers) {
    AsyncTaskPool* pool = AsyncTaskPool::getInstance();
    std::atomic<bool> started{false}, gate{false};
    std::atomic<int> laterRuns{0};
    // The worker reference is taken before teardown so the opener thread can poll isStopping while
    // destroyInstance is running.
    AsyncTaskPool::Worker& worker = pool->worker(AsyncTaskPool::TaskType::Network);
    pool->enqueue(AsyncTaskPool::TaskType::Network, [&] {
        started = true;
        // Bounded wait for liveness only.
        for (int i = 0; i < 20000 && !gate; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Waiting until the first task runs keeps the three later tasks queued behind it instead of
    // racing it to the worker. Each such wait is bounded at 20000 one-millisecond sleeps, about 20
    // seconds.
    for (int i = 0; i < 20000 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
    for (int i = 0; i < 3; ++i) pool->enqueue(AsyncTaskPool::TaskType::Network, [&] { ++laterRuns; });

    // Opens the gate once the teardown has stopped the worker, so the busy task ends
    // only after the queue was dropped.
    std::thread opener([&] {
        // The gate opens only once teardown has begun stopping the worker, or after the 20-second
        // bound runs out.
        for (int i = 0; i < 20000 && !worker.isStopping(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate = true;
    });
    // destroyInstance returns only after the busy task ends, which needs the opener. laterRuns
    // staying at 0 shows the three queued tasks were discarded, not run.
    AsyncTaskPool::destroyInstance();
    opener.join();
    EXPECT_EQ(laterRuns, 0);
}

TEST(AsyncTaskPoolTest, WorkersRunTasksInOrder) {
    std::vector<int> order;
    std::atomic<bool> done{false};
    for (int i = 0; i < 5; ++i) {
        // All five tasks go to the IO worker and each captures its own i, so the recorded order is
        // the order of execution.
        AsyncTaskPool::getInstance()->enqueue(AsyncTaskPool::TaskType::IO, [&, i] {
            order.push_back(i);
            if (i == 4) done = true;
        });
    }
    for (int i = 0; i < 20000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Teardown comes after done is set, so the fifth task has finished before order is read.
    AsyncTaskPool::destroyInstance();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// A script engine that counts what it is told.
class CountingEngine : public ScriptEngineProtocol {
  public:
    // Records every event type. For node events, the payload's value points at the action code,
    // which is what actions collects. Returning 1 is what the test sees as a successful send.
    int sendEvent(ScriptEvent* event) override {
        kinds.push_back(event->type);
        if (event->type == kNodeEvent)
            actions.push_back(*static_cast<int*>(static_cast<BasicScriptData*>(event->data)->value));
        return 1;
    }
    void setCalledFromScript(bool called) override { fromScript = called; }
    bool isCalledFromScript() override { return fromScript; }
    std::vector<int> kinds, actions;
    bool fromScript = false;
};

TEST(ScriptEngineManagerTest, ForwardsNothingWithoutAnEngineAndHonoursScriptCalls) {
    int node = 0;
    // Before an engine is installed, all three senders report false and the restart event has no
    // effect.
    EXPECT_FALSE(ScriptEngineManager::sendNodeEvent(&node, kNodeOnEnter));
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventUnlessFromScript(&node, kNodeOnEnter));
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(&node, kNodeOnEnter));
    ScriptEngineManager::sendRestartEvent();

    ScriptEngineManager* manager = ScriptEngineManager::getInstance();
    EXPECT_EQ(manager, ScriptEngineManager::getInstance());
    auto* engine = new CountingEngine();
    manager->setScriptEngine(engine);
    EXPECT_TRUE(ScriptEngineManager::sendNodeEvent(&node, kNodeOnExit));
    engine->fromScript = true;
    // With fromScript set, the Unless variant skips the send and leaves the flag as it was.
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventUnlessFromScript(&node, kNodeOnEnter));
    EXPECT_TRUE(engine->fromScript);
    // The OrConsume variant also skips, but it clears the flag, so the next call with the cleanup
    // action reaches the engine.
    EXPECT_FALSE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(&node, kNodeOnEnter));
    EXPECT_FALSE(engine->fromScript);
    EXPECT_TRUE(ScriptEngineManager::sendNodeEventOrConsumeScriptCall(&node, kNodeOnCleanup));
    ScriptEngineManager::sendRestartEvent();
    // Only the exit and cleanup node events and the restart were delivered; the two skipped enter
    // events never reached the engine.
    EXPECT_EQ(engine->kinds, (std::vector<int>{kNodeEvent, kNodeEvent, kRestartGame}));
    EXPECT_EQ(engine->actions, (std::vector<int>{kNodeOnExit, kNodeOnCleanup}));

    ScriptEngineManager::destroyInstance();  // deletes the engine too (ASan checks)
    // After destroyInstance no instance remains until getInstance builds a new one, which the
    // final destroyInstance removes again.
    EXPECT_EQ(ScriptEngineManager::getInstanceIfExists(), nullptr);
    EXPECT_NE(ScriptEngineManager::getInstance(), nullptr);
    ScriptEngineManager::destroyInstance();
}

}  // namespace
}  // namespace ge
