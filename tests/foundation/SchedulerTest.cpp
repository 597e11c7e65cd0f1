/*
 * Drives a Scheduler by hand through update calls and checks timer arithmetic, the order of work
 * within a frame, pausing, time scale, and changes made from inside callbacks. Probe targets
 * record each call as "name.method" in one shared journal, so a test can compare a frame's whole
 * call sequence as a list of strings. Timers are scheduled through member-function selectors, and
 * per-frame callbacks through scheduleUpdate or schedulePerFrame. Functions queued with
 * performFunctionInMainThread from other threads run on the thread that calls update. The fixture
 * owns the scheduler and every probe, and tears them down in one fixed order.
 */
#include "foundation/Scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ge {
namespace {

// A target whose member functions write what happened into a shared journal.
class Probe : public Ref {
  public:
    // Each method appends to the journal first and only then runs its optional hook, so the
    // journal shows a call even when that hook unschedules something.
    Probe(std::string name, std::vector<std::string>* journal) : name(std::move(name)), journal(journal) {}
    void tick(float elapsed) {
        journal->push_back(name + ".tick");
        elapsedSeen.push_back(elapsed);
        if (onTick) onTick();
    }
    void tock(float) {
        journal->push_back(name + ".tock");
        if (onTock) onTock();
    }
    void tack(float) {
        journal->push_back(name + ".tack");
        if (onTack) onTack();
    }
    void update(float dt) {
        journal->push_back(name + ".update");
        dtSeen.push_back(dt);
    }

    std::string name;
    std::vector<std::string>* journal;
    std::vector<float> elapsedSeen;
    std::vector<float> dtSeen;
    std::function<void()> onTick;
    std::function<void()> onTock;
    std::function<void()> onTack;
};

class SchedulerTest : public ::testing::Test {
  protected:
    // Everything is unscheduled and the scheduler released before any probe is released, so the
    // scheduler drops its entries while the test's references still keep the targets alive.
    ~SchedulerTest() override {
        scheduler->unscheduleAll();
        scheduler->release();
        for (Probe* probe : probes) probe->release();
    }
    Probe* probe(const std::string& name) {
        probes.push_back(new Probe(name, &journal));
        return probes.back();
    }
    std::vector<std::string> journal;
    std::vector<Probe*> probes;
    Scheduler* scheduler = new Scheduler();
};

struct TimerCase {
    const char* name;
    float interval;
    unsigned int repeat;
    float delay;
    float frame;
    int updates;
    // Update 1 only starts a timer's clock, so the earliest possible firing is update 2.
    std::vector<int> firedAt;        // 1-based update numbers
    std::vector<float> elapsedSeen;  // what each firing passed
    bool stillScheduled;
};

TEST_F(SchedulerTest, TimerRules) {
    const unsigned int forever = Scheduler::REPEAT_FOREVER;
    const std::vector<TimerCase> cases = {
        {"every frame from the second update", 0, forever, 0, 0.1f, 4, {2, 3, 4}, {0.1f, 0.1f, 0.1f}, true},
        {"one-shot without delay", 0, 0, 0, 0.1f, 5, {2}, {0.1f}, false},
        {"one-shot with delay", 0, 0, 0.5f, 0.2f, 6, {4}, {0.6f}, false},
        {"interval overshoot is passed then dropped", 1.0f, forever, 0, 0.4f, 7, {4, 7}, {1.2f, 1.2f}, true},
        {"repeat n fires n + 1 times", 0.5f, 2, 0, 0.3f, 10, {3, 5, 7}, {0.6f, 0.6f, 0.6f}, false},
        {"delay overshoot is carried", 0.5f, 1, 0.5f, 0.4f, 6, {3, 4}, {0.8f, 0.7f}, false},
        {"forever with a delay", 1.0f, forever, 0.5f, 0.4f, 6, {3, 5}, {0.8f, 1.1f}, true},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* target = probe(c.name);
        std::vector<int> firedAt;
        int update = 0;
        target->onTick = [&] { firedAt.push_back(update); };
        // The arguments are interval, repeat count, delay and paused.
        scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, c.interval, c.repeat, c.delay, false);
        for (update = 1; update <= c.updates; ++update) scheduler->update(c.frame);
        EXPECT_EQ(firedAt, c.firedAt);
        ASSERT_EQ(target->elapsedSeen.size(), c.elapsedSeen.size());
        for (size_t i = 0; i < c.elapsedSeen.size(); ++i) EXPECT_NEAR(target->elapsedSeen[i], c.elapsedSeen[i], 1e-5);
        EXPECT_EQ(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Probe::tick), target), c.stillScheduled);
        scheduler->unscheduleAllForTarget(target);
    }
    // Pins the exact value of the sentinel, so a change to it fails here.
    EXPECT_EQ(Scheduler::REPEAT_FOREVER, 4294967294u);
}

TEST_F(SchedulerTest, FrameOrderCallbacksByPriorityThenTimersThenQueuedFunctions) {
    Probe *late = probe("late"), *zeroA = probe("zeroA"), *neg = probe("neg"), *zeroB = probe("zeroB");
    Probe *negEarlier = probe("negEarlier"), *system = probe("system"), *negSame = probe("negSame");
    Probe *timerA = probe("timerA"), *timerB = probe("timerB");
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), timerB, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), timerA, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tock), timerB, 0, false);
    scheduler->scheduleUpdate(late, 3, false);
    scheduler->scheduleUpdate(zeroA, 0, false);
    scheduler->scheduleUpdate(neg, -1, false);
    scheduler->scheduleUpdate(zeroB, 0, false);
    scheduler->scheduleUpdate(negEarlier, -7, false);
    scheduler->scheduleUpdate(system, Scheduler::PRIORITY_SYSTEM, false);
    scheduler->scheduleUpdate(negSame, -1, false);
    // The first update also runs this function and every per-frame callback; the journal is
    // cleared afterwards so only the second frame is compared.
    scheduler->performFunctionInMainThread([this] { journal.push_back("queued"); });

    scheduler->update(0.016f);  // timers only start their clocks
    journal.clear();
    scheduler->performFunctionInMainThread([this] { journal.push_back("queued"); });
    scheduler->update(0.016f);
    // Per-frame callbacks run in rising priority, with PRIORITY_SYSTEM ahead of -7, and equal
    // priorities keep the order they were scheduled in. Timers follow, grouped by target in the
    // order each target was first scheduled, so both of timerB's timers run before timerA's.
    // Queued functions run last.
    EXPECT_EQ(journal, (std::vector<std::string>{"system.update", "negEarlier.update", "neg.update", "negSame.update",
                                                 "zeroA.update", "zeroB.update", "late.update", "timerB.tick",
                                                 "timerB.tock", "timerA.tick", "queued"}));
}

TEST_F(SchedulerTest, SchedulingAgainOnlyChangesTheInterval) {
    Probe* target = probe("t");
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, 1.0f, 1, 0, false);
    // Updates 2, 3 and 4 bring elapsed to 0.4, 0.8 and 1.2, and the first firing comes at 1.2.
    for (int i = 0; i < 4; ++i) scheduler->update(0.4f);  // fired once (1.2)
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, 0.1f, Scheduler::REPEAT_FOREVER, 0, false);
    // The first update of these passes 0.4, which is past the new 0.1 interval, so the timer fires
    // a second time and is then removed.
    for (int i = 0; i < 5; ++i) scheduler->update(0.4f);
    // Repeat 1 stays: the second firing is the last one.
    EXPECT_EQ(target->elapsedSeen.size(), 2u);
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Probe::tick), target));
}

TEST_F(SchedulerTest, TimerUnschedulingItselfLetsTheNextTimerOfItsTargetRun) {
    Probe* target = probe("t");
    target->onTick = [&] { scheduler->unschedule(GE_SCHEDULE_SELECTOR(Probe::tick), target); };
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tock), target, 0, false);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // Frame 2 runs both timers even though tick removes itself on its first call; frame 3 runs
    // only tock.
    EXPECT_EQ(journal, (std::vector<std::string>{"t.tick", "t.tock", "t.tock"}));
}

TEST_F(SchedulerTest, UnschedulingASiblingTimerInsideACallbackNeitherSkipsNorRepeatsAny) {
    const SEL_SCHEDULE tick = GE_SCHEDULE_SELECTOR(Probe::tick), tock = GE_SCHEDULE_SELECTOR(Probe::tock),
                       tack = GE_SCHEDULE_SELECTOR(Probe::tack);
    struct Case {
        const char* name;
        const char* caller;  // "tick", "tock" or "tack"
        SEL_SCHEDULE removed;
        std::vector<std::string> frame, nextFrame;
    };
    const std::vector<Case> cases = {
        {"an earlier one", "tock", tick, {"t.tick", "t.tock", "t.tack"}, {"t.tock", "t.tack"}},
        {"itself", "tock", tock, {"t.tick", "t.tock", "t.tack"}, {"t.tick", "t.tack"}},
        {"the next one", "tick", tock, {"t.tick", "t.tack"}, {"t.tick", "t.tack"}},
        {"the last one", "tick", tack, {"t.tick", "t.tock"}, {"t.tick", "t.tock"}},
        {"the first, from the last", "tack", tick, {"t.tick", "t.tock", "t.tack"}, {"t.tock", "t.tack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe* target = probe("t");
        for (SEL_SCHEDULE selector : {tick, tock, tack}) scheduler->schedule(selector, target, 0, false);
        scheduler->update(0.1f);  // starts the clocks
        bool removed = false;
        // The flag makes the unschedule happen once, even when the hooked method is called again
        // in a later frame.
        std::function<void()> remove = [&] {
            if (removed) return;
            removed = true;
            scheduler->unschedule(c.removed, target);
        };
        const std::string caller = c.caller;
        (caller == "tick" ? target->onTick : caller == "tock" ? target->onTock : target->onTack) = remove;
        journal.clear();
        scheduler->update(0.1f);
        // A timer removed before its turn in the frame does not run; one that has already run is
        // not run a second time.
        EXPECT_EQ(journal, c.frame);
        journal.clear();
        scheduler->update(0.1f);
        EXPECT_EQ(journal, c.nextFrame);
        EXPECT_FALSE(scheduler->isScheduled(c.removed, target));
        scheduler->unscheduleAllForTarget(target);
    }
}

TEST_F(SchedulerTest, ATargetKeepsItsPausedStateWhenScheduledAgain) {
    Probe* target = probe("t");
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, 0, Scheduler::REPEAT_FOREVER, 0, true);
    // The target already has timers: the paused flag passed here is not looked at.
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tock), target, 0, Scheduler::REPEAT_FOREVER, 0, false);
    // Pauses only the per-frame callback, so three frames pass with nothing in the journal.
    scheduler->scheduleUpdate(target, 0, true);
    for (int i = 0; i < 3; ++i) scheduler->update(0.1f);
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(scheduler->isTargetPaused(target));

    // Asking again at the same priority only sets the callback's paused flag; the timers stay paused.
    scheduler->scheduleUpdate(target, 0, false);
    scheduler->update(0.1f);
    EXPECT_EQ(journal, std::vector<std::string>{"t.update"});

    // The timers' clocks did not even start while paused: the first update after resuming starts them.
    scheduler->resumeTarget(target);
    journal.clear();
    scheduler->update(0.1f);
    EXPECT_EQ(journal, std::vector<std::string>{"t.update"});
    journal.clear();
    scheduler->update(0.1f);
    // Resuming leaves each timer where it was before its first update, so only this second update
    // after resuming fires tick and tock.
    EXPECT_EQ(journal, (std::vector<std::string>{"t.update", "t.tick", "t.tock"}));
}

TEST_F(SchedulerTest, UnschedulingEveryTimerFromInsideOneRemovesTheTargetAfterItsLoop) {
    Probe *first = probe("first"), *second = probe("second");
    first->onTick = [&] { scheduler->unscheduleAllForTarget(first); };
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), first, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tock), first, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), second, 0, false);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // Once first.tick has removed every timer of its own target, tock does not run in that frame
    // and the loop carries on with second.
    EXPECT_EQ(journal, (std::vector<std::string>{"first.tick", "second.tick", "second.tick"}));
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Probe::tock), first));
    // The target can be scheduled afresh afterwards.
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tock), first, 0, false);
    EXPECT_TRUE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Probe::tock), first));
}

TEST_F(SchedulerTest, TimerMayUnscheduleTheTargetsThatFollowIt) {
    Probe *a = probe("a"), *b = probe("b"), *c = probe("c");
    a->onTick = [&] {
        scheduler->unscheduleAllForTarget(b);
        scheduler->unscheduleAll();
    };
    for (Probe* p : {a, b, c}) scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), p, 0, false);
    scheduler->scheduleUpdate(c, 0, false);
    scheduler->update(0.1f);
    journal.clear();
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    // Per-frame callbacks run before timers, so c.update comes first. a.tick then removes every
    // entry, so neither b.tick nor c.tick runs, and frame 3 is empty.
    EXPECT_EQ(journal, (std::vector<std::string>{"c.update", "a.tick"}));
    EXPECT_FALSE(scheduler->isScheduled(GE_SCHEDULE_SELECTOR(Probe::tick), c));
    EXPECT_FALSE(scheduler->hasPerFrameCallback(c));
}

TEST_F(SchedulerTest, PerFrameCallbackUnscheduledDuringUpdate) {
    Probe *first = probe("first"), *second = probe("second");
    bool reschedule = false;
    // Registers a lambda as the per-frame callback of first at priority 0, not paused; it runs
    // ahead of second because it was scheduled first.
    scheduler->schedulePerFrame(
        [&](float) {
            journal.push_back("first");
            scheduler->unscheduleUpdate(second);
            if (reschedule) scheduler->scheduleUpdate(second, 0, false);
        },
        first, 0, false);
    scheduler->scheduleUpdate(second, 0, false);

    scheduler->update(0.1f);
    // The entry for second is removed within the frame, before its turn to run.
    EXPECT_EQ(journal, std::vector<std::string>{"first"});
    EXPECT_FALSE(scheduler->hasPerFrameCallback(second));

    scheduler->scheduleUpdate(second, 0, false);
    reschedule = true;
    journal.clear();
    scheduler->update(0.1f);
    // The mark is cleared again in the same frame: the entry stays and runs.
    EXPECT_EQ(journal, (std::vector<std::string>{"first", "second.update"}));
    EXPECT_TRUE(scheduler->hasPerFrameCallback(second));
}

TEST_F(SchedulerTest, AskingForAnotherPriorityMovesTheCallback) {
    Probe *head = probe("head"), *mover = probe("mover"), *other = probe("other");
    scheduler->scheduleUpdate(head, -5, false);
    scheduler->scheduleUpdate(mover, -3, false);
    scheduler->scheduleUpdate(other, -4, false);
    // Moving mover to -5 puts it after head, which already had -5, and ahead of other at -4.
    scheduler->scheduleUpdate(mover, -5, false);
    scheduler->update(0.1f);
    EXPECT_EQ(journal, (std::vector<std::string>{"head.update", "mover.update", "other.update"}));
}

TEST_F(SchedulerTest, TimeScaleAndPauseApplyToCallbacksAndTimers) {
    Probe* target = probe("t");
    scheduler->scheduleUpdate(target, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), target, 1.0f, false);
    scheduler->setTimeScale(0.5f);
    scheduler->update(0.4f);
    // With time scale 0.5 each callback receives 0.2. The first update starts the timer's clock,
    // so after this update elapsed is 0.2.
    scheduler->update(0.4f);  // elapsed 0.2
    scheduler->pauseTarget(target);
    EXPECT_TRUE(scheduler->isTargetPaused(target));
    for (int i = 0; i < 10; ++i) scheduler->update(0.4f);
    // Only the two callbacks from before the pause ran, showing that the ten paused frames skipped
    // the callback entirely.
    EXPECT_EQ(target->dtSeen.size(), 2u);
    scheduler->resumeTarget(target);
    for (int i = 0; i < 4; ++i) scheduler->update(0.4f);  // 0.4, 0.6, 0.8, 1.0
    ASSERT_EQ(target->elapsedSeen.size(), 1u);
    EXPECT_NEAR(target->elapsedSeen[0], 1.0f, 1e-5);
    // Covers the two callbacks run before the pause and the four run after resuming.
    for (float dt : target->dtSeen) EXPECT_FLOAT_EQ(dt, 0.2f);
}

TEST_F(SchedulerTest, UnscheduleAllTakesEverythingIncludingTheSystemPriority) {
    Probe *system = probe("system"), *timer = probe("timer"), *pos = probe("pos");
    scheduler->scheduleUpdate(system, Scheduler::PRIORITY_SYSTEM, false);
    scheduler->scheduleUpdate(pos, 10, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), timer, 0, false);
    scheduler->unscheduleAll();
    scheduler->update(0.1f);
    scheduler->update(0.1f);
    EXPECT_TRUE(journal.empty());
    // Null targets and selectors are ignored.
    scheduler->schedule(nullptr, timer, 0, false);
    scheduler->schedule(GE_SCHEDULE_SELECTOR(Probe::tick), nullptr, 0, false);
    scheduler->unschedule(nullptr, timer);
    scheduler->unscheduleUpdate(nullptr);
    scheduler->pauseTarget(nullptr);
}

TEST_F(SchedulerTest, FunctionsQueuedFromThreadsRunOnTheMainThreadInOrder) {
    constexpr int kThreads = 4, kPerThread = 200;
    std::vector<std::vector<int>> seen(kThreads);
    const std::thread::id mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                scheduler->performFunctionInMainThread([&, t, i] {
                    allOnMain = allOnMain && std::this_thread::get_id() == mainThread;
                    seen[t].push_back(i);
                });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Nothing runs until update is called.
    EXPECT_TRUE(seen[0].empty());

    scheduler->update(0.1f);
    EXPECT_TRUE(allOnMain);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kPerThread));
        // The threads interleave, but each thread's own functions run in the order that thread
        // queued them.
        for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i);
    }

    // A queued function may queue another: it waits for the next frame.
    int runs = 0;
    scheduler->performFunctionInMainThread([&] {
        ++runs;
        scheduler->performFunctionInMainThread([&] { ++runs; });
    });
    scheduler->update(0.1f);
    // A function queued while the queue is being run waits for the next update.
    EXPECT_EQ(runs, 1);
    scheduler->update(0.1f);
    EXPECT_EQ(runs, 2);
}

TEST_F(SchedulerTest, QueueFedWhileTheMainThreadUpdates) {
    std::atomic<int> queued{0};
    int ran = 0;
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i) {
            scheduler->performFunctionInMainThread([&] { ++ran; });
            ++queued;
        }
    });
    // Bounded wait for liveness only.
    for (int frame = 0; frame < 100000 && ran < 500; ++frame) {
        scheduler->update(0.016f);
        if (queued == 500) scheduler->update(0.016f);
    }
    producer.join();
    // Runs whatever was queued after the loop's last update.
    scheduler->update(0.016f);
    EXPECT_EQ(ran, 500);
}

}  // namespace
}  // namespace ge
