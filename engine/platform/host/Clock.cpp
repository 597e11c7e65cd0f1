#include "platform/host/Clock.h"

#include <sys/time.h>

namespace ge::host {

namespace {

bool gVirtual = false;
int64_t gEpochSeconds = 0;
uint64_t gRefreshes = 0;

Clock::TimeOfDay realNow() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return {static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
}

}  // namespace

Clock::TimeOfDay Clock::now() {
    if (!gVirtual) return realNow();
    // Computed from the refresh count rather than summed, so no rounding drift builds up.
    uint64_t micros = gRefreshes * 1000000u / kRefreshRate;
    return {gEpochSeconds + static_cast<int64_t>(micros / 1000000u), static_cast<int64_t>(micros % 1000000u)};
}

double Clock::nowSeconds() {
    TimeOfDay t = now();
    return static_cast<double>(t.seconds) + static_cast<double>(t.microseconds) / 1000000.0;
}

void Clock::useVirtualTime() {
    gVirtual = true;
    gEpochSeconds = realNow().seconds;
    gRefreshes = 0;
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
