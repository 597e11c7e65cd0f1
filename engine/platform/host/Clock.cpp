/*
 * Serves the time of day either from the system clock or from a virtual clock for headless runs.
 * The virtual clock starts at the real second when it was switched on and moves only by counted
 * refreshes plus explicit advances. read can be made to fail a set number of times.
 */
#include "platform/host/Clock.h"

#include <sys/time.h>

namespace ge::host {

namespace {

bool gVirtual = false;
int64_t gEpochSeconds = 0;
uint64_t gRefreshes = 0;
int64_t gExtraMicros = 0;
// The number of upcoming read calls that fail; now and nowSeconds ignore it.
int gFailingReads = 0;

Clock::TimeOfDay realNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
}

}  // namespace

Clock::TimeOfDay Clock::now() {
    if (!gVirtual) return realNow();
    // Computed from the refresh count rather than summed, so no rounding drift builds up.
    int64_t micros = static_cast<int64_t>(gRefreshes * 1000000u / kRefreshRate) + gExtraMicros;
    int64_t seconds = micros / 1000000;
    micros %= 1000000;
    // Negative advances can push the total below zero, and % keeps the sign, so -300000 micros
    // becomes 700000 micros in second -1.
    if (micros < 0) {
        micros += 1000000;
        seconds -= 1;
    }
    return {gEpochSeconds + seconds, micros};
}

bool Clock::read(TimeOfDay* out) {
    if (gFailingReads > 0) {
        --gFailingReads;
        return false;
    }
    if (!gVirtual) {
        timeval tv{};
        if (gettimeofday(&tv, nullptr) != 0) return false;
        *out = {static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
        return true;
    }
    *out = now();
    return true;
}

void Clock::advanceBy(int64_t microseconds) {
    // Ignored in real time; in virtual time the amount may be negative.
    if (gVirtual) gExtraMicros += microseconds;
}

void Clock::failNextReads(int count) {
    gFailingReads = count;
}

double Clock::nowSeconds() {
    TimeOfDay t = now();
    return static_cast<double>(t.seconds) + static_cast<double>(t.microseconds) / 1000000.0;
}

void Clock::useVirtualTime() {
    gVirtual = true;
    // Switching virtual time on again resets the refresh and extra counts, so earlier advances are
    // dropped.
    gEpochSeconds = realNow().seconds;
    gRefreshes = 0;
    gExtraMicros = 0;
}

void Clock::useRealTime() {
    gVirtual = false;
}

bool Clock::isVirtual() {
    return gVirtual;
}

void Clock::advanceRefresh() {
    if (gVirtual) ++gRefreshes;
}

uint64_t Clock::virtualRefreshes() {
    return gRefreshes;
}

}  // namespace ge::host
