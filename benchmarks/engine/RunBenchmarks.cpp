// Runs the engine's benchmarks against their SDL2 peer and prints each figure
// beside the peer's, as a ratio.
//
//   engine_benchmarks [--rounds N] [--only TEXT] [--frames N]
//
// Every measurement is a process of its own (engine_bench or sdl_peer, beside
// this program), started with a fresh home folder. Peer and engine alternate
// within each round (the side that goes first alternates too); the figures are
// the medians over the rounds. Times are CPU time of the whole process (the GL
// driver draws on threads of its own), which a loaded machine disturbs less
// than wall time; wall time is printed beside it. The stages are measured during
// play, after their countdown, with their kept schedules' taps; the recorder's
// cost is the same stage with the engine itself as the peer, run without the
// recorder (GE_NO_RECORDING=1). Memory is read from /proc/PID/smaps_rollup at the
// peak of each run: resident, proportional and private. CPU and memory count the
// processes a program starts as well as its own; every run is a first launch (an
// empty cache folder and no GST_REGISTRY, so that GStreamer builds its plugin
// registry in a child process, as on a player's first launch). The summary prints
// each target beside its figure. The exit status is 1 when a program failed or a
// target was not met.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using Figures = std::map<std::string, double>;

std::string gProgramDir;

double monotonicNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads "BENCH key=value ..." from a program's output.
Figures parse(const std::string& output) {
    Figures figures;
    size_t at = output.rfind("BENCH ");
    if (at == std::string::npos) return figures;
    size_t end = output.find('\n', at);
    std::string line = output.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
    size_t pos = 0;
    while (pos < line.size()) {
        size_t space = line.find(' ', pos);
        std::string pair = line.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        size_t equals = pair.find('=');
        if (equals != std::string::npos) figures[pair.substr(0, equals)] = std::strtod(pair.c_str() + equals + 1, nullptr);
        if (space == std::string::npos) break;
        pos = space + 1;
    }
    return figures;
}

// Runs one benchmark program; its figures plus "peak_mb", or nothing when it failed.
std::optional<Figures> runProgram(const std::vector<std::string>& args, bool peer,
                                  const std::vector<std::string>& extraEnv) {
    char home[] = "/tmp/ge-bench-XXXXXX";
    if (!mkdtemp(home)) return std::nullopt;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const char* entry = *e;
        if (std::strncmp(entry, "HOME=", 5) == 0 || std::strncmp(entry, "XDG_", 4) == 0 ||
            std::strncmp(entry, "BENCH_", 6) == 0 || std::strncmp(entry, "SDL_", 4) == 0 ||
            std::strncmp(entry, "DISPLAY=", 8) == 0 || std::strncmp(entry, "WAYLAND_DISPLAY=", 16) == 0 ||
            std::strncmp(entry, "GE_NO_RECORDING=", 16) == 0 || std::strncmp(entry, "GST_REGISTRY", 12) == 0) {
            continue;
        }
        env.emplace_back(entry);
    }
    const std::string resources = std::string(VELLORIA_RESOURCE_DIR);
    env.push_back(std::string("HOME=") + home);
    env.push_back(std::string("XDG_CONFIG_HOME=") + home + "/config");
    env.push_back(std::string("XDG_DATA_HOME=") + home + "/data");
    env.push_back(std::string("XDG_CACHE_HOME=") + home + "/cache");
    env.push_back("GE_RESOURCE_DIR=" + resources);
    env.push_back("BENCH_RESOURCES=" + resources);
    env.push_back(std::string("BENCH_TAPS=") + VELLORIA_TAPS_DIR);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    env.push_back("ALSOFT_DRIVERS=null");
    env.push_back("SDL_VIDEODRIVER=offscreen");
    if (peer) env.push_back("SDL_VIDEO_EGL_DRIVER=" + gProgramDir + "/libbench_drawcount.so");
    char spawned[64];
    std::snprintf(spawned, sizeof(spawned), "BENCH_SPAWN_TIME=%.9f", monotonicNow());
    env.emplace_back(spawned);

    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, home);
    pid_t pid = 0;
    // The spawn time goes in right before the process starts.
    std::snprintf(spawned, sizeof(spawned), "BENCH_SPAWN_TIME=%.9f", monotonicNow());
    envp[envp.size() - 2] = spawned;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output;
    if (failed == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (failed == 0) wait4(pid, &status, 0, &usage);
    std::error_code ignored;
    fs::remove_all(home, ignored);
    if (failed != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchmark program failed: %s\n", args.size() > 1 ? (args[0] + " " + args[1]).c_str() : "");
        return std::nullopt;
    }
    Figures figures = parse(output);
    if (figures.empty()) {
        std::fprintf(stderr, "benchmark program reported nothing: %s %s\n", args[0].c_str(), args[1].c_str());
        return std::nullopt;
    }
    figures["peak_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return figures;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Environment of a run without the gameplay recorder.
const std::vector<std::string> kRecorderOff{"GE_NO_RECORDING=1"};

struct Benchmark {
    std::string name;
    std::vector<std::string> engine;  // arguments after the program
    std::vector<std::string> peer;    // empty: the engine runs alone
    std::string metric;  // the figure compared
    std::string unit;
    double target = 0;   // the ratio to stay within; 0 = none
    // The peer is engine_bench too, in the environment below (recorder on vs off).
    bool peerIsEngine = false;
    std::vector<std::string> engineEnv = {}, peerEnv = {};
    // Rows of the memory table, for the engine's side and the peer's (empty: none).
    std::string engineMemory = {}, peerMemory = {};
    std::vector<Figures> engineRuns = {}, peerRuns = {};
};

std::vector<double> pick(const std::vector<Figures>& runs, const std::string& key) {
    std::vector<double> values;
    for (const auto& r : runs) {
        auto it = r.find(key);
        if (it != r.end()) values.push_back(it->second);
    }
    return values;
}

std::string fmt(double value, const char* format = "%.2f") {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    int frames = 120;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--frames" && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else if (a == "--only" && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: engine_benchmarks [--rounds N] [--only TEXT] [--frames N]\n");
            return 2;
        }
    }
    gProgramDir = fs::canonical("/proc/self/exe").parent_path().string();
    const std::string engineProgram = gProgramDir + "/engine_bench";
    const std::string peerProgram = gProgramDir + "/sdl_peer";
    const std::string f = std::to_string(frames);
    const std::string warm = "20";

    // Stages are measured during play: after their READY/GO countdown (3 s), with
    // their kept schedules' taps, so that the runners jump as a player's would;
    // frames 60 to 600 of play (at least), which hold four or five jumps each.
    const std::string play = std::to_string(std::max(frames, 540));
    std::vector<Benchmark> benchmarks;
    for (const char* count : {"1000", "10000", "50000"}) {
        const bool small = std::string(count) == "1000";
        const std::string label = std::to_string(std::atoi(count) / 1000) + "k";
        benchmarks.push_back({"sprites " + label + " plain", {"sprites", count, f, warm}, {"sprites", count, f, warm},
                              "cpu_ms", "ms CPU/frame", small ? 1.0 : 0.0});
        benchmarks.push_back({"sprites " + label + " batch node", {"sprites", count, f, warm, "batch"},
                              {"sprites", count, f, warm}, "cpu_ms", "ms CPU/frame", small ? 1.0 : 0.0});
    }
    benchmarks.push_back({"stage 1 play vs 1k sprites", {"stage", "1", play, "60"}, {"sprites", "1000", f, warm},
                          "cpu_ms", "ms CPU/frame", 1.5});
    benchmarks.push_back({"stage 7 play vs 1k sprites", {"stage", "7", play, "60"}, {"sprites", "1000", f, warm},
                          "cpu_ms", "ms CPU/frame", 1.5});
    benchmarks.push_back({"stage 1 play: recorder on/off", {"stage", "1", play, "60"}, {"stage", "1", play, "60"},
                          "cpu_ms", "ms CPU/frame", 1.10, true, {}, kRecorderOff,
                          "stage 1 played, recorder on", "stage 1 played, recorder off"});
    benchmarks.push_back({"start-up to first frame", {"startup"}, {"startup", "1000"}, "cpu_ms", "ms CPU", 1.2});
    benchmarks.push_back({"eleven sheets: load", {"sheets"}, {"sheets"}, "wall_ms", "ms wall", 1.2});
    benchmarks.push_back({"memory: 10 s title vs peer", {"title", "10"}, {"run", "1000", "10"}, "private_mb",
                          "MB private", 0.0, false, {}, {}, "title 10 s, recorder on",
                          "SDL2 peer: sheets + 1k sprites, 10 s"});
    benchmarks.push_back({"memory: 10 s title, rec. off", {"title", "10"}, {}, "private_mb", "MB private", 0.0, false,
                          kRecorderOff, {}, "title 10 s, recorder off"});
    if (!only.empty()) {
        benchmarks.erase(std::remove_if(benchmarks.begin(), benchmarks.end(),
                                        [&](const Benchmark& b) { return b.name.find(only) == std::string::npos; }),
                         benchmarks.end());
    }

    bool failures = false;
    for (int round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
        for (Benchmark& b : benchmarks) {
            auto runEngine = [&]() {
                std::vector<std::string> args{engineProgram};
                args.insert(args.end(), b.engine.begin(), b.engine.end());
                if (auto figures = runProgram(args, false, b.engineEnv)) {
                    b.engineRuns.push_back(*figures);
                } else {
                    failures = true;
                }
            };
            auto runPeer = [&]() {
                if (b.peer.empty()) return;
                std::vector<std::string> args{b.peerIsEngine ? engineProgram : peerProgram};
                args.insert(args.end(), b.peer.begin(), b.peer.end());
                if (auto figures = runProgram(args, !b.peerIsEngine, b.peerEnv)) {
                    b.peerRuns.push_back(*figures);
                } else {
                    failures = true;
                }
            };
            if (round % 2 == 0) {
                runPeer();
                runEngine();
            } else {
                runEngine();
                runPeer();
            }
        }
    }

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("Engine against SDL2's renderer (GLES2, batching on), %d rounds, medians; load average %.1f %.1f %.1f\n",
                rounds, load[0], load[1], load[2]);
    std::printf("(\"recorder on/off\": the peer is the engine itself without the gameplay recorder)\n");
    std::printf("%-30s %-14s %12s %12s %7s %8s   %s\n", "benchmark", "figure", "engine", "peer", "ratio", "target",
                "notes");
    // The ratios of the medians and their targets, by benchmark name, for the summary below.
    std::map<std::string, std::pair<double, double>> ratios;
    bool missed = false;
    for (Benchmark& b : benchmarks) {
        if (b.peer.empty()) continue;
        std::vector<double> e = pick(b.engineRuns, b.metric), p = pick(b.peerRuns, b.metric);
        if (e.empty() || p.empty()) {
            std::printf("%-30s %-14s %12s %12s\n", b.name.c_str(), b.unit.c_str(), "failed", "failed");
            continue;
        }
        const double em = median(e), pm = median(p);
        const double ratio = pm > 0 ? em / pm : 0;
        ratios[b.name] = {ratio, b.target};
        std::string target = "-";
        std::string verdict;
        if (b.target > 0) {
            target = "<= " + fmt(b.target, "%.2f");
            verdict = ratio <= b.target ? "met" : "NOT MET";
            if (ratio > b.target) missed = true;
        }
        std::string notes;
        auto note = [&notes](const std::string& text) { notes += (notes.empty() ? "" : ", ") + text; };
        if (b.metric == "cpu_ms") {
            auto ew = pick(b.engineRuns, "wall_ms"), pw = pick(b.peerRuns, "wall_ms");
            if (!ew.empty() && !pw.empty()) note("wall " + fmt(median(ew)) + " / " + fmt(median(pw)) + " ms");
        } else if (b.metric == "wall_ms") {
            auto ec = pick(b.engineRuns, "cpu_ms"), pc = pick(b.peerRuns, "cpu_ms");
            if (!ec.empty() && !pc.empty()) {
                const double r = median(pc) > 0 ? median(ec) / median(pc) : 0;
                note("CPU " + fmt(median(ec)) + " / " + fmt(median(pc)) + " ms (" + fmt(r) + ")");
            }
        }
        auto ed = pick(b.engineRuns, "draws"), pd = pick(b.peerRuns, "draws");
        if (!ed.empty() && !pd.empty()) note("draw calls " + fmt(median(ed), "%.0f") + " / " + fmt(median(pd), "%.0f"));
        // A stage run whose runners were lost or reached the goal before its end
        // measured the result popup too.
        auto playing = pick(b.engineRuns, "playing");
        if (!playing.empty()) {
            const auto ended = std::count(playing.begin(), playing.end(), 0.0);
            auto tapsDone = pick(b.engineRuns, "taps_done");
            note(fmt(median(tapsDone), "%.0f") + " taps");
            if (ended > 0) note("PLAY ENDED EARLY in " + std::to_string(ended) + " run(s)");
        }
        // Start-up: the CPU of the processes the launch started, by the first frame
        // (GStreamer's plugin scanner on a first launch), and how many runs were first launches.
        auto ec = pick(b.engineRuns, "children_cpu_ms"), pc = pick(b.peerRuns, "children_cpu_ms");
        if (b.metric == "cpu_ms" && !ec.empty() && !pc.empty()) {
            note("child processes " + fmt(median(ec)) + " / " + fmt(median(pc)) + " ms of it");
        }
        auto running = pick(b.engineRuns, "children_running");
        if (!running.empty() && median(running) > 0) note("a child still running at the first frame");
        auto built = pick(b.engineRuns, "registry_built");
        if (!built.empty()) {
            note("first launch (GStreamer registry built) in " +
                 std::to_string(std::count(built.begin(), built.end(), 1.0)) + " of " +
                 std::to_string(built.size()) + " runs");
        }
        std::printf("%-30s %-14s %12s %12s %7s %8s   %s%s%s\n", b.name.c_str(), b.unit.c_str(), fmt(em).c_str(),
                    fmt(pm).c_str(), fmt(ratio).c_str(), target.c_str(), verdict.c_str(),
                    notes.empty() || verdict.empty() ? "" : "; ", notes.c_str());
        // The launch's whole CPU: its processes to their end, when the work it began
        // beside itself (GStreamer's start) is done.
        auto el = pick(b.engineRuns, "launch_cpu_ms"), pl = pick(b.peerRuns, "launch_cpu_ms");
        if (!el.empty() && !pl.empty()) {
            const double launchRatio = median(pl) > 0 ? median(el) / median(pl) : 0;
            std::printf("%-30s %-14s %12s %12s %7s %8s   %s\n", "  the launch to its end", "ms CPU",
                        fmt(median(el)).c_str(), fmt(median(pl)).c_str(), fmt(launchRatio).c_str(), "-",
                        ("child processes " + fmt(median(pick(b.engineRuns, "launch_children_cpu_ms"))) + " / " +
                         fmt(median(pick(b.peerRuns, "launch_children_cpu_ms"))) + " ms of it")
                            .c_str());
        }
    }

    // Memory at the peak of each run (/proc/PID/smaps_rollup): resident counts the
    // shared libraries' pages (llvmpipe's alone are tens of MB, the same in the
    // peer), proportional shares them out among the processes that map them,
    // private is what the process alone has written (see memoryNow).
    // The processes a program started count too: "children MB" is their part of
    // the private figure at the peak.
    std::map<std::string, double> privateMb;
    std::printf("\nMemory at the peak, medians       %12s %12s %12s %12s\n", "resident MB", "proport. MB", "private MB",
                "children MB");
    for (Benchmark& b : benchmarks) {
        for (int side = 0; side < 2; ++side) {
            const std::string& row = side == 0 ? b.engineMemory : b.peerMemory;
            const std::vector<Figures>& runs = side == 0 ? b.engineRuns : b.peerRuns;
            if (row.empty()) continue;
            auto rss = pick(runs, "rss_mb"), pss = pick(runs, "pss_mb"), own = pick(runs, "private_mb"),
                 children = pick(runs, "children_private_mb");
            if (own.empty()) {
                std::printf("%-34s %12s\n", row.c_str(), "failed");
                continue;
            }
            privateMb[row] = median(own);
            std::printf("%-34s %12s %12s %12s %12s\n", row.c_str(), fmt(median(rss), "%.1f").c_str(),
                        fmt(median(pss), "%.1f").c_str(), fmt(median(own), "%.1f").c_str(),
                        fmt(median(children), "%.1f").c_str());
        }
    }

    // The targets, each figure beside its own.
    std::printf("\nTargets                                                        figure      target\n");
    auto line = [&missed](const std::string& what, const std::string& figure, const std::string& target, bool met) {
        std::printf("%-58s %12s %11s   %s\n", what.c_str(), figure.c_str(), target.c_str(), met ? "met" : "NOT MET");
        if (!met) missed = true;
    };
    auto missing = [](const std::string& what, const std::string& why) {
        std::printf("%-58s %12s   %s\n", what.c_str(), "-", why.c_str());
    };
    const char* notRun = "not run (--only)";
    // A benchmark's ratio against the target it was run with.
    auto ratioLine = [&](const std::string& what, const std::string& name) {
        auto found = ratios.find(name);
        if (found == ratios.end()) {
            missing(what, notRun);
            return;
        }
        const auto [ratio, target] = found->second;
        line(what, fmt(ratio) + " x", "<= " + fmt(target) + " x", ratio <= target);
    };
    ratioLine("frame CPU during stage 1 play, recorder on vs off", "stage 1 play: recorder on/off");
    if (privateMb.count("stage 1 played, recorder on") && privateMb.count("stage 1 played, recorder off")) {
        const double added = privateMb["stage 1 played, recorder on"] - privateMb["stage 1 played, recorder off"];
        line("private memory the recorder adds (stage 1 played)", fmt(added, "%.1f") + " MB", "<= 15 MB", added <= 15);
    } else {
        missing("private memory the recorder adds (stage 1 played)", notRun);
    }
    missing("frames kept in a 60 Hz window with a core to spare",
            "not measured here: the recording benchmark (benchmarks/recording)");
    missing("decoded recording vs the game's frames (PSNR)",
            "not measured here: the recording benchmark (benchmarks/recording)");
    for (const char* stage : {"1", "7"}) {
        ratioLine(std::string("stage ") + stage + " during play, recorder on, vs the peer at 1k sprites",
                  std::string("stage ") + stage + " play vs 1k sprites");
    }
    if (privateMb.count("stage 1 played, recorder off")) {
        const double own = privateMb["stage 1 played, recorder off"];
        line("private memory of a played stage 1, recorder off", fmt(own, "%.1f") + " MB", "<= 100 MB", own <= 100);
    } else {
        missing("private memory of a played stage 1, recorder off", notRun);
    }
    if (missed) std::fprintf(stderr, "engine_benchmarks: a target was not met\n");
    return failures || missed ? 1 : 0;
}
