/*
 * Runs per-frame callbacks and interval timers for targets on each update. Per-frame callbacks sit
 * in three doubly linked bands by priority sign, found by target through _hashForUpdates; timers
 * sit in one RefArray per target, found through _hashForTimers. update walks the bands from
 * negative to positive, then every timer record, then purges entries marked during the walk, and
 * last runs functions queued from other threads. While update runs, removals are deferred:
 * per-frame entries are only marked, and the running timer and its record are kept alive by
 * salvage flags until the walk has passed them.
 */
#include "foundation/Scheduler.h"

#include "foundation/HashTable.h"
#include "foundation/Log.h"
#include "foundation/RefArray.h"

#include <new>

#include <utlist.h>

namespace ge {

namespace {

// The scheduler reports a failed allocation as any allocation does: std::bad_alloc,
// which ends the run loop. It never ends the process itself.
[[noreturn]] void outOfMemory(const char* operation) {
    log("Scheduler: %s: out of memory", operation);
    throw std::bad_alloc();
}

}  // namespace

// One per target with a per-frame callback; linked into the list of its priority band.
struct SchedulerListEntry {
    // Links of the band list, maintained with utlist's DL macros.
    SchedulerListEntry* prev;
    SchedulerListEntry* next;
    // Called with the frame's scaled dt; it is not replaced when the target schedules again at the
    // same priority.
    std::function<void(float)> callback;
    void* target;
    // 0 for entries in the zero band; in the other bands it orders entries ascending.
    int priority;
    bool paused;
    // Set instead of unlinking while update runs; update removes the entry after the callbacks,
    // and scheduling again before then clears the flag.
    bool markedForDeletion;
};

// Per-frame lookup by target: it points at the head of the entry's band and at the entry, so
// lookup and removal need no list search.
struct SchedulerUpdateEntry {
    SchedulerListEntry** list;
    SchedulerListEntry* entry;
    void* target;
    // uthash handle, keyed by the target pointer value.
    UT_hash_handle hh;
};

// One per target with timers. The timers array holds the only reference to each timer.
struct SchedulerTimerRecord {
    RefArray* timers;
    void* target;
    // Index of the timer being run, stored here so unschedule can shift it when it removes an
    // earlier timer or the current one.
    int timerIndex;
    // Non-null only while update runs this timer.
    Timer* currentTimer;
    // True once the running timer has been retained to outlive its removal; update releases it
    // after its update returns.
    bool currentTimerSalvaged;
    // Set when the record is created; later schedule calls leave it as it is.
    bool paused;
    UT_hash_handle hh;
};

// ---- Timer

void Timer::setupTimerWithInterval(float seconds, unsigned int repeat, float delay) {
    // -1 marks a timer that has not started: its first update only zeroes the clock, so the dt of
    // that frame is not counted.
    _elapsed = -1;
    _interval = seconds;
    _delay = delay;
    // A delay of 0 or less means there is no delay phase.
    _useDelay = _delay > 0.0f;
    _repeat = repeat;
    // A forever timer ignores the repeat count.
    _runForever = _repeat == Scheduler::REPEAT_FOREVER;
}

void Timer::update(float dt) {
    // Comparing against -1 exactly works because the value was assigned, not computed.
    if (_elapsed == -1) {
        _elapsed = 0;
        _timesExecuted = 0;
        return;
    }
    _elapsed += dt;

    // Forever timers without a delay: the time beyond the interval is dropped when elapsed resets,
    // so interval 1 with steps of 0.4 fires at 1.2 and restarts at 0.
    if (_runForever && !_useDelay) {
        if (_elapsed >= _interval) {
            trigger();
            _elapsed = 0;
        }
        return;
    }

    if (_useDelay) {
        // The delay phase fires once and keeps the time past the delay, so a delay of 2 reached at
        // 2.3 leaves 0.3 for the interval phase.
        if (_elapsed >= _delay) {
            trigger();
            _elapsed -= _delay;
            _timesExecuted += 1;
            _useDelay = false;
        }
    } else if (_elapsed >= _interval) {
        // Outside the delay phase the clock resets to 0 on each firing.
        trigger();
        _elapsed = 0;
        _timesExecuted += 1;
    }

    // Cancels once executions exceed repeat, so the timer fires repeat + 1 times; repeat 2 gives
    // three firings.
    if (!_runForever && _timesExecuted > _repeat) cancel();
}

bool TimerTargetSelector::initWithSelector(Scheduler* scheduler, SEL_SCHEDULE selector, Ref* target, float seconds,
                                           unsigned int repeat, float delay) {
    _scheduler = scheduler;
    _target = target;
    _selector = selector;
    // Runs last, so the timer starts in its not-started state with the given interval, repeat and
    // delay.
    setupTimerWithInterval(seconds, repeat, delay);
    return true;
}

void TimerTargetSelector::trigger() {
    // The selector receives the elapsed time at the moment of firing, before the clock resets: 1.2
    // in the example above rather than the interval 1.
    if (_target && _selector) (_target->*_selector)(_elapsed);
}

void TimerTargetSelector::cancel() {
    // Goes through the scheduler, so a timer cancelling itself while it runs takes the salvage
    // path in unschedule.
    _scheduler->unschedule(_selector, _target);
}

// ---- Scheduler

Scheduler::Scheduler() {
    // Room for functions queued from other threads before the first update.
    _functionsToPerform.reserve(30);
}

Scheduler::~Scheduler() {
    // Removes all timer records and every per-frame entry whose priority is at least
    // PRIORITY_SYSTEM.
    unscheduleAll();
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, bool paused) {
    // Unlimited repeats with no delay.
    schedule(selector, target, interval, REPEAT_FOREVER, 0.0f, paused);
}

void Scheduler::schedule(SEL_SCHEDULE selector, Ref* target, float interval, unsigned int repeat, float delay,
                         bool paused) {
    // A null target or selector is ignored.
    if (!target || !selector) return;

    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    if (!record) {
        record = static_cast<SchedulerTimerRecord*>(calloc(1, sizeof(SchedulerTimerRecord)));
        // An allocation failure throws before anything is linked.
        if (!record) outOfMemory("schedule");
        record->target = target;
        record->paused = paused;
        HASH_ADD_PTR(_hashForTimers, target, record);
        // On a failed hash insert the record is freed and the failure reported as out of memory.
        if (hashInsertFailed()) {
            free(record);
            outOfMemory("schedule");
        }
    }

    // A record can exist without an array; the array is then made here with room for 10.
    if (!record->timers) {
        record->timers = refArrayNew(10);
    } else {
        for (int64_t i = 0; i < record->timers->count; ++i) {
            auto* timer = static_cast<TimerTargetSelector*>(record->timers->items[i]);
            if (timer->getSelector() == selector) {
                // The same selector is never stored twice for one target; only the interval
                // changes, while repeat and delay stay as they were.
                timer->setInterval(interval);
                return;
            }
        }
        // Makes room, so refArrayAppendObject below does not take its growing path.
        refArrayEnsureExtraCapacity(record->timers, 1);
    }

    auto* timer = new TimerTargetSelector();
    timer->initWithSelector(this, selector, target, interval, repeat, delay);
    refArrayAppendObject(record->timers, timer);
    // Drops the creation reference, leaving the array's as the only one, as the record's comment
    // requires.
    timer->release();
}

void Scheduler::unschedule(SEL_SCHEDULE selector, Ref* target) {
    if (!target || !selector) return;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    if (!record || !record->timers) return;

    for (int64_t i = 0; i < record->timers->count; ++i) {
        auto* timer = static_cast<TimerTargetSelector*>(record->timers->items[i]);
        if (timer->getSelector() != selector) continue;
        // A timer removed from inside its own trigger would otherwise be deleted while its update
        // is still on the stack.
        if (timer == record->currentTimer && !record->currentTimerSalvaged) {
            // The update under way still runs this timer: keep it alive until it returns.
            timer->retain();
            record->currentTimerSalvaged = true;
        }
        // Releasing here drops the array's reference; with salvage, the extra retain keeps the
        // timer alive.
        refArrayRemoveObjectAtIndex(record->timers, i, true);
        // Keeps the update loop aligned: a running timer at index 2 that removes index 0 or itself
        // sets timerIndex to 1, and the loop's increment then reaches the timer that moved into
        // slot 2.
        if (i <= record->timerIndex) record->timerIndex--;
        // An empty record is dropped now, or left for update to drop when it is the record being
        // walked.
        if (record->timers->count == 0) dropEmptyRecord(record);
        return;
    }
}

bool Scheduler::isScheduled(SEL_SCHEDULE selector, Ref* target) const {
    if (!target || !selector) return false;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    if (!record || !record->timers) return false;
    for (int64_t i = 0; i < record->timers->count; ++i) {
        if (static_cast<TimerTargetSelector*>(record->timers->items[i])->getSelector() == selector) return true;
    }
    return false;
}

void Scheduler::dropEmptyRecord(SchedulerTimerRecord* record) {
    // update still reads this record's next link after its timers have run, so freeing it is
    // deferred through the flag.
    if (_currentTarget == record) {
        _currentTargetSalvaged = true;
    } else {
        removeTimerRecord(record);
    }
}

void Scheduler::removeTimerRecord(SchedulerTimerRecord* record) {
    // refArrayFree releases any remaining timers and nulls record->timers before the record is
    // freed.
    refArrayFree(record->timers);
    HASH_DEL(_hashForTimers, record);
    free(record);
}

// Finds the entry by its target from now on; without memory for that, takes the
// entry out of its list again.
void Scheduler::indexUpdateEntry(SchedulerListEntry** list, SchedulerListEntry* entry, void* target) {
    // calloc, so the hash handle starts zeroed.
    auto* hashEntry = static_cast<SchedulerUpdateEntry*>(calloc(1, sizeof(SchedulerUpdateEntry)));
    if (hashEntry) {
        hashEntry->target = target;
        hashEntry->list = list;
        hashEntry->entry = entry;
        HASH_ADD_PTR(_hashForUpdates, target, hashEntry);
    }
    // On failure the entry is unlinked and deleted before the throw, so no list entry is left
    // without a hash entry.
    if (!hashEntry || hashInsertFailed()) {
        free(hashEntry);
        DL_DELETE(*list, entry);
        delete entry;
        outOfMemory("schedulePerFrame");
    }
}

void Scheduler::appendIn(SchedulerListEntry** list, const std::function<void(float)>& callback, void* target,
                         bool paused) {
    // The zero band is not sorted: entries keep their scheduling order.
    auto* entry = new SchedulerListEntry{nullptr, nullptr, callback, target, 0, paused, false};
    DL_APPEND(*list, entry);
    indexUpdateEntry(list, entry, target);
}

void Scheduler::priorityIn(SchedulerListEntry** list, const std::function<void(float)>& callback, void* target,
                           int priority, bool paused) {
    auto* entry = new SchedulerListEntry{nullptr, nullptr, callback, target, priority, paused, false};
    SchedulerListEntry* before = nullptr;
    // Finds the first entry with a strictly higher priority, so equal priorities keep scheduling
    // order; 3 put into 1, 3, 5 goes between the 3 and the 5.
    for (SchedulerListEntry* element = *list; element; element = element->next) {
        if (priority < element->priority) {
            before = element;
            break;
        }
    }
    if (before) {
        DL_PREPEND_ELEM(*list, before, entry);
    } else {
        // No higher priority is present, so the entry goes last.
        DL_APPEND(*list, entry);
    }
    indexUpdateEntry(list, entry, target);
}

void Scheduler::schedulePerFrame(const std::function<void(float)>& callback, void* target, int priority, bool paused) {
    if (!target) return;
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    if (hashEntry) {
        // Compared with the target's own priority: asking again for the priority it has
        // only revives and (un)pauses the entry; asking for another moves it.
        if (hashEntry->entry->priority == priority || _updateHashLocked) {
            // Clearing the mark revives an entry unscheduled earlier in the same frame; the stored
            // callback is kept.
            hashEntry->entry->markedForDeletion = false;
            hashEntry->entry->paused = paused;
            return;
        }
        // Never locked here, so this removes the old entry at once, before it is added again in
        // its new band.
        unscheduleUpdate(target);
    }

    // The sign of the priority picks the band.
    if (priority == 0) {
        appendIn(&_updates0List, callback, target, paused);
    } else if (priority < 0) {
        priorityIn(&_updatesNegList, callback, target, priority, paused);
    } else {
        priorityIn(&_updatesPosList, callback, target, priority, paused);
    }
}

bool Scheduler::hasPerFrameCallback(void* target) const {
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    // An entry marked for deletion counts as not scheduled.
    return hashEntry && !hashEntry->entry->markedForDeletion;
}

void Scheduler::removeUpdateEntry(SchedulerUpdateEntry* hashEntry) {
    // The stored list head lets DL_DELETE update the head when the entry is first in its band.
    DL_DELETE(*hashEntry->list, hashEntry->entry);
    delete hashEntry->entry;
    HASH_DEL(_hashForUpdates, hashEntry);
    free(hashEntry);
}

void Scheduler::unscheduleUpdate(void* target) {
    if (!target) return;
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    if (!hashEntry) return;
    // During update the entry is only marked, because the band walk may still hold it; update
    // purges it afterwards.
    if (_updateHashLocked) {
        hashEntry->entry->markedForDeletion = true;
    } else {
        removeUpdateEntry(hashEntry);
    }
}

void Scheduler::unscheduleAllForTarget(void* target) {
    if (!target) return;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    if (record) {
        if (record->timers) {
            // Retains the running timer once, and only while it is still in the array, so the
            // single release in update balances it.
            if (record->currentTimer && !record->currentTimerSalvaged &&
                refArrayContainsObject(record->timers, record->currentTimer)) {
                record->currentTimer->retain();
                record->currentTimerSalvaged = true;
            }
            // Releases every timer; the empty record is then dropped or its removal deferred.
            refArrayRemoveAllObjects(record->timers);
        }
        dropEmptyRecord(record);
    }
    // Both the timers and the per-frame callback of the target are removed.
    unscheduleUpdate(target);
}

void Scheduler::unscheduleAll() {
    unscheduleAllWithMinPriority(PRIORITY_SYSTEM);
}

void Scheduler::unscheduleAllWithMinPriority(int minPriority) {
    SchedulerTimerRecord *record, *nextRecord;
    // HASH_ITER keeps the next record, since unscheduleAllForTarget may free the current one.
    HASH_ITER(hh, _hashForTimers, record, nextRecord) {
        // Timer records are removed regardless of minPriority.
        unscheduleAllForTarget(record->target);
    }

    SchedulerListEntry *entry, *nextEntry;
    // The negative band is visited only when minPriority is negative, and then only entries at or
    // above it.
    if (minPriority < 0) {
        DL_FOREACH_SAFE(_updatesNegList, entry, nextEntry) {
            if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
        }
    }
    if (minPriority <= 0) {
        // Every zero-band entry has priority 0, so all of them qualify when minPriority <= 0.
        DL_FOREACH_SAFE(_updates0List, entry, nextEntry) {
            unscheduleUpdate(entry->target);
        }
    }
    // Safe iteration: outside update, unscheduleUpdate deletes the entry.
    DL_FOREACH_SAFE(_updatesPosList, entry, nextEntry) {
        if (entry->priority >= minPriority) unscheduleUpdate(entry->target);
    }
}

void Scheduler::pauseTarget(void* target) {
    if (!target) return;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    // Pauses both the timer record and the per-frame entry; either may be missing.
    if (record) record->paused = true;
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    if (hashEntry) hashEntry->entry->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    if (!target) return;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    if (record) record->paused = false;
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    if (hashEntry) hashEntry->entry->paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    if (!target) return false;
    SchedulerTimerRecord* record = nullptr;
    HASH_FIND_PTR(_hashForTimers, &target, record);
    // The timer record's state wins when the target has one.
    if (record) return record->paused;
    SchedulerUpdateEntry* hashEntry = nullptr;
    HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
    return hashEntry && hashEntry->entry->paused;
}

void Scheduler::performFunctionInMainThread(const std::function<void()>& function) {
    // This queue is the only state shared with other threads; update swaps it out under the same
    // mutex.
    std::lock_guard<std::mutex> lock(_performMutex);
    _functionsToPerform.push_back(function);
}

void Scheduler::update(float dt) {
    // From here, unscheduleUpdate only marks entries and schedulePerFrame does not move them, so
    // the band lists stay intact while callbacks run.
    _updateHashLocked = true;
    // Callbacks and timers all see the scaled dt: a time scale of 0.5 turns 0.016 into 0.008.
    if (_timeScale != 1.0f) dt *= _timeScale;

    SchedulerListEntry *entry, *nextEntry;
    // Heads are read as each band starts: a callback may have started an empty band.
    for (SchedulerListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        DL_FOREACH_SAFE(*list, entry, nextEntry) {
            // Paused and marked entries stay linked but are skipped.
            if (!entry->paused && !entry->markedForDeletion) entry->callback(dt);
        }
    }

    // Timer records run in the hash table's order.
    for (SchedulerTimerRecord* record = _hashForTimers; record;) {
        _currentTarget = record;
        _currentTargetSalvaged = false;
        if (!record->paused && record->timers) {
            for (record->timerIndex = 0; record->timerIndex < record->timers->count; ++record->timerIndex) {
                record->currentTimer = static_cast<Timer*>(record->timers->items[record->timerIndex]);
                record->currentTimerSalvaged = false;
                // Timer::update may fire the callback, which may unschedule this timer or others
                // on the target.
                record->currentTimer->update(dt);
                // Balances the retain taken by unschedule or unscheduleAllForTarget; this may
                // delete the timer.
                if (record->currentTimerSalvaged) record->currentTimer->release();
                record->currentTimer = nullptr;
            }
        }
        // Taken only now: the timers just run may have removed other records.
        SchedulerTimerRecord* next = static_cast<SchedulerTimerRecord*>(record->hh.next);
        // A record emptied while it was being walked is removed only now.
        if (_currentTargetSalvaged && (!record->timers || record->timers->count == 0)) removeTimerRecord(record);
        record = next;
    }
    _currentTarget = nullptr;

    for (SchedulerListEntry** list : {&_updatesNegList, &_updates0List, &_updatesPosList}) {
        DL_FOREACH_SAFE(*list, entry, nextEntry) {
            // Entries marked during this frame are unlinked and freed now that no walk holds them.
            if (entry->markedForDeletion) {
                SchedulerUpdateEntry* hashEntry = nullptr;
                void* target = entry->target;
                HASH_FIND_PTR(_hashForUpdates, &target, hashEntry);
                if (hashEntry) removeUpdateEntry(hashEntry);
            }
        }
    }

    _updateHashLocked = false;
    _currentTarget = nullptr;

    std::vector<std::function<void()>> functions;
    {
        std::lock_guard<std::mutex> lock(_performMutex);
        // Nothing is queued; the lock flag is already cleared, so returning here skips only
        // running the queue.
        if (_functionsToPerform.empty()) return;
        // The queue is taken whole and run outside the mutex, so a function that queues another
        // does not deadlock; the new one runs on the next update.
        functions.swap(_functionsToPerform);
        // The vector swapped in is empty with no capacity, so room is reserved again.
        _functionsToPerform.reserve(30);
    }
    for (const auto& function : functions) function();
}

}  // namespace ge
