#pragma once

#include "foundation/Ref.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ge {

class Scheduler;

// A member function of a target that takes the elapsed time in seconds.
using SEL_SCHEDULE = void (Ref::*)(float);
#define GE_SCHEDULE_SELECTOR(selector) static_cast<ge::SEL_SCHEDULE>(&selector)

// An interval timer run by the scheduler. The first update after set-up only starts
// the clock; a delay's overshoot carries into the next period, an interval's is dropped.
class Timer : public Ref {
  public:
    void setupTimerWithInterval(float seconds, unsigned int repeat, float delay);
    void update(float dt);

    virtual void trigger() = 0;
    virtual void cancel() = 0;

    float getInterval() const { return _interval; }
    void setInterval(float interval) { _interval = interval; }
    float getElapsed() const { return _elapsed; }
    unsigned int getTimesExecuted() const { return _timesExecuted; }

  protected:
    Timer() = default;

    Scheduler* _scheduler = nullptr;
    float _elapsed = -1;
    bool _runForever = false;
    bool _useDelay = false;
    unsigned int _timesExecuted = 0;
    unsigned int _repeat = 0;
    float _delay = 0;
    float _interval = 0;
};

// A timer that calls one member function of its target with the elapsed time.
class TimerTargetSelector : public Timer {
  public:
    TimerTargetSelector() = default;
    bool initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds, unsigned int repeat,
                          float delay);

    SEL_SCHEDULE getSelector() const { return _selector; }
    void trigger() override;
    void cancel() override;

  private:
    Ref* _target = nullptr;
    SEL_SCHEDULE _selector = nullptr;
};

struct SchedulerListEntry;
struct SchedulerUpdateEntry;
struct SchedulerTimerRecord;

// Drives everything that happens over time. Once per frame: per-frame callbacks by
// priority (negative, zero, positive; equal priorities in scheduling order), then the
// timers of each target in the order the targets were first scheduled, then the
// functions queued for the main thread. Unscheduling from inside a callback is safe:
// removals made during the frame take effect once nothing is using the entry.
class Scheduler : public Ref {
  public:
    // Repeat count meaning "run until unscheduled" (2^32 - 2).
    static constexpr unsigned int REPEAT_FOREVER = 0xfffffffeu;
    // Priority of the action manager's update; it runs before every other callback.
    static constexpr int PRIORITY_SYSTEM = INT32_MIN;

    Scheduler();
    ~Scheduler() override;

    float getTimeScale() const { return _timeScale; }
    void setTimeScale(float timeScale) { _timeScale = timeScale; }

    // A timer calling selector on target. For a selector already scheduled on the
    // target only the interval changes. A target keeps the paused state it had.
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay, bool paused);
    void schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused);
    void unschedule(SEL_SCHEDULE selector, Ref* target);
    bool isScheduled(SEL_SCHEDULE selector, Ref* target) const;

    // The per-frame callback of a target (at most one per target).
    void schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused);
    template <class T>
    void scheduleUpdate(T* target, int priority, bool paused) {
        schedulePerFrame([target](float dt) { target->update(dt); }, target, priority, paused);
    }
    void unscheduleUpdate(void* target);
    bool hasPerFrameCallback(void* target) const;

    void unscheduleAllForTarget(void* target);
    void unscheduleAll();
    void unscheduleAllWithMinPriority(int minPriority);

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Callable from any thread: the function runs on the main thread during the next
    // update, after the timers, in the order queued.
    void performFunctionInMainThread(const std::function<void()>& function);

    // One frame; called by the director.
    void update(float dt);

  private:
    void appendIn(SchedulerListEntry** list, const std::function<void(float)>& callback, void* target, bool paused);
    void priorityIn(SchedulerListEntry** list, const std::function<void(float)>& callback, void* target, int priority,
                    bool paused);
    void indexUpdateEntry(SchedulerListEntry** list, SchedulerListEntry* entry, void* target);
    void removeUpdateEntry(SchedulerUpdateEntry* entry);
    void removeTimerRecord(SchedulerTimerRecord* record);
    // Removes a record whose timers are gone, or leaves that to the frame walking it.
    void dropEmptyRecord(SchedulerTimerRecord* record);

    float _timeScale = 1.0f;
    SchedulerListEntry* _updatesNegList = nullptr;
    SchedulerListEntry* _updates0List = nullptr;
    SchedulerListEntry* _updatesPosList = nullptr;
    SchedulerUpdateEntry* _hashForUpdates = nullptr;
    SchedulerTimerRecord* _hashForTimers = nullptr;
    SchedulerTimerRecord* _currentTarget = nullptr;
    bool _currentTargetSalvaged = false;
    bool _updateHashLocked = false;

    std::vector<std::function<void()>> _functionsToPerform;
    std::mutex _performMutex;
};

}  // namespace ge
