#pragma once

// What the engine's benchmark programs and their SDL2 peer share: the clocks
// they read, the memory figures, the scene they draw and the way they report.
// The recording benchmark reads its clocks and memory figures here too.
//
// Each program prints one line that starts with "BENCH " and holds key=value
// pairs; the driver (RunBenchmarks.cpp) reads it. Everything else a program
// prints (the engine logs to standard output) is ignored.
//
// The CPU and memory figures count the processes a program starts as well as its
// own (GStreamer, on a first launch, builds its plugin registry in a child process,
// gst-plugin-scanner): the descendants are found in /proc by their parent.

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

inline double rusageCpu(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// CPU time (user + system) this process has used since it started, its own threads only.
inline double cpuSinceStart() {
    return rusageCpu(RUSAGE_SELF);
}

// What /proc/PID/stat tells of a process: its parent, and its CPU time in seconds,
// its own (utime + stime) and that of the children it has reaped (cutime + cstime).
struct ProcessStat {
    pid_t parent = 0;
    double cpu = 0;
    double reapedCpu = 0;
};

inline bool readProcessStat(pid_t pid, ProcessStat& stat) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char text[1024];
    const size_t length = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[length] = '\0';
    // The command name in parentheses may hold spaces and parentheses: the fields
    // follow the last ')'.
    const char* fields = std::strrchr(text, ')');
    if (!fields) return false;
    char state = 0;
    int parent = 0;
    unsigned long long utime = 0, stime = 0;
    long long cutime = 0, cstime = 0;
    if (std::sscanf(fields + 1, " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %lld %lld", &state, &parent,
                    &utime, &stime, &cutime, &cstime) != 6) {
        return false;
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    stat.parent = parent;
    stat.cpu = static_cast<double>(utime + stime) / tick;
    stat.reapedCpu = static_cast<double>(cutime + cstime) / tick;
    return true;
}

// The processes this one started, and theirs, alive now (or exited and not yet
// reaped), found by their parent in /proc.
inline std::vector<pid_t> descendants() {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            ProcessStat stat;
            if (readProcessStat(pid, stat)) children[stat.parent].push_back(pid);
        }
        closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> parents{getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        auto it = children.find(parent);
        if (it == children.end()) continue;
        for (pid_t child : it->second) {
            found.push_back(child);
            parents.push_back(child);
        }
    }
    return found;
}

// The CPU time of this process's children, in seconds: those it has reaped
// (getrusage RUSAGE_CHILDREN) and those not reaped yet, mostly still running
// (their /proc/PID/stat, with whatever they reaped in turn), with how many of
// those there were.
struct ChildrenCpu {
    double seconds = 0;
    int running = 0;
};

inline ChildrenCpu childrenCpu() {
    ChildrenCpu result;
    // A child reaped between the two readings would be counted twice or not at all:
    // read again until none was.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const double reaped = rusageCpu(RUSAGE_CHILDREN);
        result = ChildrenCpu{};
        for (pid_t pid : descendants()) {
            ProcessStat stat;
            if (!readProcessStat(pid, stat)) continue;
            result.seconds += stat.cpu + stat.reapedCpu;
            ++result.running;
        }
        const double reapedAfter = rusageCpu(RUSAGE_CHILDREN);
        result.seconds += reapedAfter;
        if (reapedAfter == reaped) break;
    }
    return result;
}

// CPU time of every thread of this process and of the processes it started.
inline double processTreeCpu() {
    return processCpu() + childrenCpu().seconds;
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

// The memory of this process and the processes it started, as each one's
// /proc/PID/smaps_rollup counts it, added up, in MB: resident, proportional
// (shared pages divided among the processes that map them) and private: the
// pages a process alone has written (Private_Dirty: heap, stacks, buffers,
// libraries' relocated data), what it costs the machine. Clean private pages are
// left out: they are library code and read-only data that no other process
// happens to map at that moment, so they count as private on an idle machine and
// as shared on a busy one (llvmpipe's alone are tens of MB), and the kernel may
// drop them at any time. Resident memory counts a page each process maps; the
// proportional and private figures add up without counting a page twice.
// childrenPrivateMb is the children's part of the private figure.
struct Memory {
    double residentMb = 0;
    double proportionalMb = 0;
    double privateMb = 0;
    double childrenPrivateMb = 0;
    int children = 0;
};

// One process's figures, added to memory; false when it has none (it has exited).
inline bool addMemoryOf(const char* rollup, Memory& memory, bool child) {
    FILE* file = std::fopen(rollup, "r");
    if (!file) return false;
    char line[256];
    bool read = false;
    while (std::fgets(line, sizeof line, file)) {
        char key[64];
        unsigned long long kb = 0;
        if (std::sscanf(line, "%63[^:]: %llu kB", key, &kb) != 2) continue;
        const double mb = static_cast<double>(kb) / 1024.0;
        read = true;
        if (std::strcmp(key, "Rss") == 0) memory.residentMb += mb;
        if (std::strcmp(key, "Pss") == 0) memory.proportionalMb += mb;
        if (std::strcmp(key, "Private_Dirty") == 0) {
            memory.privateMb += mb;
            if (child) memory.childrenPrivateMb += mb;
        }
    }
    std::fclose(file);
    return read;
}

// This process and its descendants, sampled together.
inline Memory memoryNow() {
    Memory memory;
    addMemoryOf("/proc/self/smaps_rollup", memory, false);
    for (pid_t pid : descendants()) {
        char rollup[64];
        std::snprintf(rollup, sizeof rollup, "/proc/%d/smaps_rollup", static_cast<int>(pid));
        if (addMemoryOf(rollup, memory, true)) ++memory.children;
    }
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
    // " rss_mb=... pss_mb=... private_mb=... children_private_mb=... children=..." for the BENCH line.
    std::string figures() const {
        char text[192];
        std::snprintf(text, sizeof text, " rss_mb=%.1f pss_mb=%.1f private_mb=%.1f children_private_mb=%.1f children=%d",
                      peak.residentMb, peak.proportionalMb, peak.privateMb, peak.childrenPrivateMb, peak.children);
        return text;
    }
};

// Samples the memory every 20 ms on a thread of its own while it lives, so that a
// child process that runs for a moment (GStreamer's plugin scanner during the
// launch) is seen whatever the frames do meanwhile.
class MemorySampler {
  public:
    MemorySampler() : thread_([this] { run(); }) {}
    ~MemorySampler() { stop(); }
    MemorySampler(const MemorySampler&) = delete;
    MemorySampler& operator=(const MemorySampler&) = delete;

    // Ends the sampling (taking one more sample) and returns the peak.
    PeakMemory stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return peak_;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            lock.unlock();
            peak_.sample();
            lock.lock();
            if (stopped_) return;
            wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    PeakMemory peak_;
    std::thread thread_;
};

inline int intArg(const char* text, int fallback) {
    if (!text) return fallback;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : fallback;
}

}  // namespace bench
