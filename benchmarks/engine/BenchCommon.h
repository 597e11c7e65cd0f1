#pragma once

// What the engine's benchmark programs and their SDL2 peer share: the clocks
// they read, the memory figures, the scene they draw and the way they report.
// The recording benchmark reads its clocks and memory figures here too.
//
// Each program prints one line that starts with "BENCH " and holds key=value
// pairs; the driver (RunBenchmarks.cpp) reads it. Everything else a program
// prints (the engine logs to standard output) is ignored.

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace bench {

// The device screen both sides draw on, in pixels.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 1136;
// Sprites are 32 x 32 pixels.
constexpr int kSpriteSize = 32;

// The eleven sprite sheets the game loads at start-up, in its order, and the
// images they name (below the resource folder's "HD").
constexpr const char* kSheetImages[] = {
    "player_sheet.png",    "player_x2_sheet.png", "parts_sheet.png",   "big_parts_sheet.png",
    "tile_chips_sheet.png", "obj_chips_sheet.png", "killer_sheet.png",  "enemy_sheet.png",
    "collision_sheet.png", "tiles_sheet.png",     "water_sheet.png",
};

// The sprite image both sides draw: 32 x 32 RGBA with transparent corners, so
// that both blend every pixel.
constexpr const char* kSpriteImage = "HD/particle_star.png";

inline double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of every thread of this process (the GL driver rasterises on threads of its own).
inline double processCpu() {
    return seconds(CLOCK_PROCESS_CPUTIME_ID);
}

inline double wall() {
    return seconds(CLOCK_MONOTONIC);
}

// CPU time (user + system) this process has used since it started.
inline double cpuSinceStart() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Wall seconds since the driver spawned this process (it passes its monotonic
// clock reading in BENCH_SPAWN_TIME); 0 when run by hand.
inline double wallSinceSpawn() {
    const char* spawned = std::getenv("BENCH_SPAWN_TIME");
    if (!spawned) return 0;
    return wall() - std::strtod(spawned, nullptr);
}

// Sprite i's place at frame f: a fixed start and speed per sprite (a small
// linear congruential generator, the same on both sides), bouncing off the
// screen's edges. Pixels, origin at the bottom left, centre of the sprite.
struct SpritePath {
    float x0, y0, vx, vy;
};

inline SpritePath spritePath(int i) {
    uint32_t state = 2463534242u ^ static_cast<uint32_t>(i * 2654435761u);
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    SpritePath path;
    path.x0 = next() * (kScreenWidth - kSpriteSize) + kSpriteSize / 2.0f;
    path.y0 = next() * (kScreenHeight - kSpriteSize) + kSpriteSize / 2.0f;
    path.vx = (next() - 0.5f) * 8.0f;
    path.vy = (next() - 0.5f) * 8.0f;
    return path;
}

inline float bounce(float start, float speed, int frame, float low, float high) {
    const float span = high - low;
    float p = start - low + speed * static_cast<float>(frame);
    const float period = 2 * span;
    p = p - period * static_cast<float>(static_cast<long>(p / period));
    if (p < 0) p += period;
    return low + (p <= span ? p : period - p);
}

inline void spriteAt(int i, int frame, float* x, float* y) {
    const SpritePath path = spritePath(i);
    const float half = kSpriteSize / 2.0f;
    *x = bounce(path.x0, path.vx, frame, half, kScreenWidth - half);
    *y = bounce(path.y0, path.vy, frame, half, kScreenHeight - half);
}

// The process's memory as /proc/self/smaps_rollup counts it, in MB: resident,
// proportional (shared pages divided among the processes that map them) and
// private: the pages this process alone has written (Private_Dirty: heap,
// stacks, buffers, libraries' relocated data), what it costs the machine. Clean
// private pages are left out: they are library code and read-only data that no
// other process happens to map at that moment, so they count as private on an
// idle machine and as shared on a busy one (llvmpipe's alone are tens of MB),
// and the kernel may drop them at any time.
struct Memory {
    double residentMb = 0;
    double proportionalMb = 0;
    double privateMb = 0;
};

inline Memory memoryNow() {
    Memory memory;
    FILE* file = std::fopen("/proc/self/smaps_rollup", "r");
    if (!file) return memory;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        char key[64];
        unsigned long long kb = 0;
        if (std::sscanf(line, "%63[^:]: %llu kB", key, &kb) != 2) continue;
        const double mb = static_cast<double>(kb) / 1024.0;
        if (std::strcmp(key, "Rss") == 0) memory.residentMb = mb;
        if (std::strcmp(key, "Pss") == 0) memory.proportionalMb = mb;
        if (std::strcmp(key, "Private_Dirty") == 0) memory.privateMb = mb;
    }
    std::fclose(file);
    return memory;
}

// The memory at its peak: sampled now and then during a run, the sample with the
// most resident memory is kept.
struct PeakMemory {
    Memory peak;
    void sample() {
        const Memory now = memoryNow();
        if (now.residentMb > peak.residentMb) peak = now;
    }
    // " rss_mb=... pss_mb=... private_mb=..." for the BENCH line.
    std::string figures() const {
        char text[128];
        std::snprintf(text, sizeof text, " rss_mb=%.1f pss_mb=%.1f private_mb=%.1f", peak.residentMb,
                      peak.proportionalMb, peak.privateMb);
        return text;
    }
};

inline int intArg(const char* text, int fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : fallback;
}

}  // namespace bench
