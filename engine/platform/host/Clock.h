#pragma once

#include <cstdint>

namespace ge::host {

// The wall clock the frame loop reads. In a window it is the real clock; headless
// it is virtual and moves only when the run loop advances it, by exactly one
// display refresh per tick, so that every headless run sees the same times.
class Clock {
  public:
    struct TimeOfDay {
        int64_t seconds;
        int64_t microseconds;  // 0 to 999999
    };

    static constexpr int kRefreshRate = 60;

    static TimeOfDay now();
    // The same reading, reporting whether the clock could be read (false leaves out untouched).
    static bool read(TimeOfDay* out);
    static double nowSeconds();

    // Switches to the virtual clock, starting at the current whole second.
    static void useVirtualTime();
    static void useRealTime();
    static bool isVirtual();

    // Moves the virtual clock on by one display refresh (1/60 s); nothing on the real clock.
    static void advanceRefresh();
    static uint64_t virtualRefreshes();
    // Moves the virtual clock on by any amount, for tests that step frames by hand; a
    // negative amount sets it back. Nothing on the real clock.
    static void advanceBy(int64_t microseconds);
    // Test option: the next count reads fail, as a broken system clock would.
    static void failNextReads(int count);
};

}  // namespace ge::host
