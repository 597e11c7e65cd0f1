// stage-driver: plays the game's stages headless in the real engine.
#include "PlayerPolicy.h"
#include "StageDriver.h"
#include "TapSchedule.h"

#include <fcntl.h>
#include <picojson.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace stagedriver;

namespace {

// Printed to standard output for --help, and to the error stream with exit status 2 when the
// command or its arguments do not fit.
const char* const kUsage =
    "usage: stage-driver [--resources DIR] [--maps DIR]... [--jobs N] [--verbose] COMMAND\n"
    "  play STAGE START [TAPS] [--seed N]  plays a tap schedule (START: 0 the start, N checkpoint N);\n"
    "                                      exit status 0 when the stage is cleared\n"
    "  check TAPS...                       plays schedules named stageNN-start.taps or\n"
    "                                      stageNN-checkpointK.taps (or a recorded play,\n"
    "                                      stageNN-start-seedS.taps); exit status 0 when all clear\n"
    "  windows STAGE START TAPS [--reach N]  the frames of room each tap has\n"
    "  fit STAGE START TAPS [--reach N] [--min-window N]\n"
    "                                      moves each tap to the middle of its room and prints\n"
    "                                      the schedule\n"
    "  wind STAGE START|all (--seeds FIRST COUNT | --seed-list S,S,.. | --patterns N|auto)\n"
    "       [--record DIR]                 (--record writes every play as a schedule with its seed)\n"
    "                                      plays with a player-like policy under the gusts of\n"
    "                                      each seed (or of one seed for every pattern of gusts\n"
    "                                      at the first N chances; auto: at every chance the\n"
    "                                      slowest play meets); exit status 0 when all clear\n"
    "  serve                               answers requests (one JSON object a line) on standard input\n"
    "The resources default to $GE_SOURCE_DIR/Resources; --verbose shows the engine's log.\n";

// Settings and the user database go to a private folder that is removed at the end.
std::filesystem::path isolate() {
    // mkdtemp replaces the six X's in the buffer with a unique name and creates the folder; on
    // failure an empty path is returned and no variable is set.
    std::string pattern = (std::filesystem::temp_directory_path() / "stage-driver-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    std::filesystem::path root = pattern;
    for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(root / sub);
    // Pointing HOME and the XDG folders at the private root keeps the settings and user database
    // of every run apart from the user's own and from other runs.
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    // These three are set without overwriting, so a caller's own choice of audio and video driver
    // wins; the ones below are forced.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Ended by a signal like any command-line program.
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    // One thread, so that trials can be forked from a play in progress: the software
    // renderer draws on the calling thread and keeps no shader cache thread.
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    return root;
}

// Accepts only a whole string that is one integer: stoll skips leading spaces and throws on no
// digits or overflow, and the used count rejects trailing text, so "12x" and "" both give false.
bool number(const std::string& text, long long& value) {
    try {
        size_t used = 0;
        value = std::stoll(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

// "stage06-checkpoint2.taps": stage 6 from checkpoint 2.
bool startOfFile(const std::string& path, int& stage, int& checkpoint) {
    // regex_match must match the whole file name; group 3 holds the checkpoint number only in the
    // checkpoint form, and a -seedS suffix is accepted but not read here.
    static const std::regex name(R"(stage(\d+)-(start|checkpoint(\d+))(-seed\d+)?\.taps)");
    std::smatch match;
    const std::string file = std::filesystem::path(path).filename().string();
    if (!std::regex_match(file, match, name)) return false;
    stage = std::stoi(match[1]);
    // "stage03-start.taps" leaves group 3 unmatched and gives checkpoint 0;
    // "stage06-checkpoint2.taps" gives 2.
    checkpoint = match[3].matched ? std::stoi(match[3]) : 0;
    return true;
}

// Each tap as [frame, hold], the same pair form a request's "taps" takes, so a fitted schedule can
// be sent back as it is; x and y are left out.
picojson::value tapsJson(const TapSchedule& schedule) {
    picojson::array taps;
    for (const Tap& tap : schedule.taps) {
        taps.emplace_back(picojson::array{picojson::value(static_cast<double>(tap.frame)),
                                          picojson::value(static_cast<double>(tap.hold))});
    }
    return picojson::value(taps);
}

// The fields a serve client reads from a play: gust frames, losses with side, cause, x and frame,
// the x at each tap, and the trace as [x, upperY, lowerY] triples, empty unless the play asked for
// a trace.
picojson::object outcomeJson(const Outcome& outcome) {
    picojson::object out;
    out["cleared"] = picojson::value(outcome.cleared);
    out["frames"] = picojson::value(static_cast<double>(outcome.frames));
    out["describe"] = picojson::value(outcome.describe());
    out["reached"] = picojson::value(static_cast<double>(outcome.reached));
    picojson::array gusts;
    for (int frame : outcome.gustFrames) gusts.emplace_back(static_cast<double>(frame));
    out["gusts"] = picojson::value(gusts);
    picojson::array losses;
    for (const Loss& loss : outcome.losses) {
        picojson::object l;
        l["upper"] = picojson::value(loss.upper);
        l["cause"] = picojson::value(loss.cause);
        l["x"] = picojson::value(static_cast<double>(loss.x));
        l["frame"] = picojson::value(static_cast<double>(loss.frame));
        losses.emplace_back(l);
    }
    out["losses"] = picojson::value(losses);
    picojson::array tapX;
    for (float x : outcome.tapX) tapX.emplace_back(static_cast<double>(x));
    out["tapX"] = picojson::value(tapX);
    picojson::array trace;
    for (const TracePoint& p : outcome.trace) {
        trace.emplace_back(picojson::array{picojson::value(static_cast<double>(p.x)),
                                           picojson::value(static_cast<double>(p.upperY)),
                                           picojson::value(static_cast<double>(p.lowerY))});
    }
    out["trace"] = picojson::value(trace);
    return out;
}

// For every pattern of gusts at the first `chances` chances (a gust at chance k
// when the k-th number drawn is odd), the smallest seed that makes it.
std::vector<uint32_t> seedsForPatterns(int chances) {
    // One bit per chance, so chances must stay below 32; callers give 1 to 16, e.g. 2 chances make
    // 4 patterns, 00 to 11.
    const uint32_t patterns = 1u << chances;
    std::vector<uint32_t> seeds(patterns, 0);
    std::vector<bool> found(patterns, false);
    uint32_t left = patterns;
    // Seeds are tried upward from 0 until every pattern has one, so each entry is the smallest
    // seed that makes it; 16 chances need all 65536 patterns found.
    for (uint32_t seed = 0; left > 0; ++seed) {
        std::mt19937 engine(seed);
        uint32_t pattern = 0;
        // Bit k is the low bit of the k-th draw of a generator seeded with the seed; e.g. draws
        // odd then even give pattern 1.
        for (int k = 0; k < chances; ++k) pattern |= (engine() & 1u) << k;
        if (!found[pattern]) {
            found[pattern] = true;
            seeds[pattern] = seed;
            --left;
        }
    }
    return seeds;
}

// One play of the player-like policy under the gusts of a seed.
struct WindPlay {
    uint32_t seed = 0;
    bool cleared = false;
    int gusts = 0;
    int frames = 0;
    std::string how;
    // The play as a schedule with its seed: replayed, it gives the same play.
    std::string schedule;
};

// Plays the stage from the start point once per seed, each in a child process of
// the driver as it is now when it can.
std::vector<WindPlay> windPlays(StageDriver& driver, int stage, int startPoint, const std::vector<uint32_t>& seeds) {
    const std::string here = "stage " + std::to_string(stage) + " from " + startName(startPoint);
    // Each call makes its own Play and PlayerPolicy, so a call run in a forked child shares no
    // policy state with the others; the result is text because branch returns each job's answer as
    // a string.
    auto playOne = [&](size_t i) {
        Play windy;
        windy.stage = stage;
        windy.checkpoint = startPoint;
        windy.windSeed = seeds[i];
        PlayerPolicy policy;
        windy.policy = &policy;
        const Outcome outcome = driver.play(windy);
        // "<1 when cleared> <gusts> <frames>\n<how it ended>\n<the play as a schedule>"
        return (outcome.cleared ? "1 " : "0 ") + std::to_string(outcome.gusts) + " " + std::to_string(outcome.frames) +
               "\n" + outcome.describe() + "\n" + outcome.played.format({here + ", played by the player-like policy"});
    };
    std::vector<std::string> answers;
    // When forking is not possible, the same job runs for each seed one after another in this
    // process.
    if (StageDriver::canBranch()) {
        answers = driver.branch(seeds.size(), playOne);
    } else {
        for (size_t i = 0; i < seeds.size(); ++i) answers.push_back(playOne(i));
    }
    std::vector<WindPlay> plays;
    for (size_t i = 0; i < seeds.size(); ++i) {
        WindPlay p;
        p.seed = seeds[i];
        const std::string& answer = answers[i];
        const size_t eol = answer.find('\n');
        const size_t eol2 = eol == std::string::npos ? eol : answer.find('\n', eol + 1);
        // A valid answer has two line breaks; a failed child's "!" has none and is reported as a
        // failed play with cleared false and no schedule.
        if (eol2 == std::string::npos) {
            p.how = "the play failed";
        } else {
            p.cleared = answer[0] == '1';
            // The gust count and frame count follow the two-character "1 " or "0 " prefix.
            std::sscanf(answer.c_str() + 2, "%d %d", &p.gusts, &p.frames);
            p.how = answer.substr(eol + 1, eol2 - eol - 1);
            // Everything after the second line break is the schedule text, which itself spans many
            // lines.
            p.schedule = answer.substr(eol2 + 1);
        }
        plays.push_back(p);
    }
    return plays;
}

// The chances of a gust that a play from the start point meets at most: those of
// the slowest play, the one with a gust at every chance.
int chancesOf(StageDriver& driver, int stage, int startPoint) {
    const std::vector<uint32_t> everyChance = {10535};  // odd at the first 16 draws
    const std::vector<WindPlay> slowest = windPlays(driver, stage, startPoint, everyChance);
    // A play that reports no frames counts as 3600 frames (60 * 60).
    const int frames = slowest.front().frames > 0 ? slowest.front().frames : 60 * 60;
    // The result is clamped to 1..16, the range seedsForPatterns is given; e.g. 2231 frames give
    // (2231 + 180) / 181 = 13 chances, and the 3600 fallback gives 20, clamped to 16.
    return std::max(1, std::min(16, (frames + 180) / 181));
}

// One request of the generator: {"do": "fit" | "play" | "windows", "stage": N,
// "checkpoint": N, "seed": N, "taps": [[frame, hold], ...], "reach": N,
// "minWindow": N, "maps": DIR}. The answer is one JSON object.
picojson::object answer(StageDriver& driver, const picojson::value& request, const DriverOptions& options) {
    picojson::object out;
    if (!request.is<picojson::object>()) {
        out["error"] = picojson::value("a request is a JSON object");
        return out;
    }
    const picojson::object& r = request.get<picojson::object>();
    // A missing or non-numeric field gives the fallback; numbers are truncated toward zero, so 8.9
    // reads as 8.
    auto integer = [&](const char* key, int fallback) {
        auto it = r.find(key);
        return it != r.end() && it->second.is<double>() ? static_cast<int>(it->second.get<double>()) : fallback;
    };
    auto it = r.find("do");
    const std::string what = it != r.end() && it->second.is<std::string>() ? it->second.get<std::string>() : "";
    Play play;
    play.stage = integer("stage", 1);
    play.checkpoint = integer("checkpoint", 0);
    play.windSeed = static_cast<uint32_t>(integer("seed", 1));
    // The request's seed is marked as named by the schedule, so it is the seed the play uses; with
    // no "seed" field that is seed 1.
    play.schedule.hasWindSeed = true;
    play.schedule.windSeed = play.windSeed;
    auto taps = r.find("taps");
    if (taps != r.end() && taps->second.is<picojson::array>()) {
        for (const picojson::value& t : taps->second.get<picojson::array>()) {
            // Entries that are not two-element arrays are skipped; x and y keep the Tap defaults,
            // the point 160, 284.
            if (!t.is<picojson::array>() || t.get<picojson::array>().size() != 2) continue;
            Tap tap;
            tap.frame = static_cast<int>(t.get<picojson::array>()[0].get<double>());
            tap.hold = static_cast<int>(t.get<picojson::array>()[1].get<double>());
            play.schedule.taps.push_back(tap);
        }
    }
    std::vector<std::string> folders;
    auto maps = r.find("maps");
    if (maps != r.end() && maps->second.is<std::string>()) folders.push_back(maps->second.get<std::string>());
    // A request's "maps" folder applies to this request alone: a later request without one goes
    // back to the folders given on the command line.
    driver.useMapFolders(folders.empty() ? options.mapFolders : folders);
    if (what == "play") {
        // Only plays asked for by a request record a trace, which the JSON then carries frame by
        // frame.
        play.trace = true;
        out = outcomeJson(driver.play(play));
    } else if (what == "windows") {
        picojson::array windows;
        for (int w : driver.tapWindows(play, integer("reach", 8))) windows.emplace_back(static_cast<double>(w));
        out["windows"] = picojson::value(windows);
    } else if (what == "wind") {
        // Every pattern of gusts the rule can make during a play, from every start point.
        picojson::array starts;
        // Start points run from 0, the start, through the last checkpoint, so a stage with count
        // checkpoints is played from count + 1 points.
        const int count = driver.checkpointCount(play.stage);
        for (int startPoint = 0; startPoint <= count; ++startPoint) {
            const int chances = chancesOf(driver, play.stage, startPoint);
            const std::vector<WindPlay> plays = windPlays(driver, play.stage, startPoint, seedsForPatterns(chances));
            picojson::object one;
            int cleared = 0;
            picojson::array failures;
            for (const WindPlay& p : plays) {
                if (p.cleared) {
                    ++cleared;
                } else if (failures.size() < 5) {
                    picojson::object f;
                    f["seed"] = picojson::value(static_cast<double>(p.seed));
                    f["describe"] = picojson::value(p.how);
                    failures.emplace_back(f);
                }
            }
            one["checkpoint"] = picojson::value(static_cast<double>(startPoint));
            one["chances"] = picojson::value(static_cast<double>(chances));
            one["plays"] = picojson::value(static_cast<double>(plays.size()));
            one["cleared"] = picojson::value(static_cast<double>(cleared));
            one["failures"] = picojson::value(failures);
            starts.emplace_back(one);
        }
        out["starts"] = picojson::value(starts);
    } else if (what == "fit") {
        FitOptions fitOptions;
        fitOptions.reach = integer("reach", fitOptions.reach);
        fitOptions.minWindow = integer("minWindow", fitOptions.minWindow);
        auto anchors = r.find("anchors");
        if (anchors != r.end() && anchors->second.is<picojson::array>()) {
            for (const picojson::value& a : anchors->second.get<picojson::array>()) {
                if (a.is<double>()) fitOptions.anchors.push_back(static_cast<float>(a.get<double>()));
            }
        }
        const Fitting fitting = driver.fit(play, fitOptions);
        // The fitted outcome's fields come first; ok, failure, taps and windows are added beside
        // them.
        out = outcomeJson(fitting.outcome);
        out["ok"] = picojson::value(fitting.ok);
        out["failure"] = picojson::value(fitting.failure);
        out["taps"] = tapsJson(fitting.schedule);
        picojson::array windows;
        for (int w : fitting.windows) windows.emplace_back(static_cast<double>(w));
        out["windows"] = picojson::value(windows);
    } else {
        out["error"] = picojson::value("unknown request \"" + what + "\"");
    }
    return out;
}

// Each non-empty line gets exactly one reply line, error objects included, flushed at once so a
// client reading the pipe can wait for one line per request.
int serve(StageDriver& driver, const DriverOptions& options, FILE* replies) {
    std::string line;
    // Runs until standard input ends; the exit status is then 0 whatever the replies held.
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        picojson::value request;
        const std::string error = picojson::parse(request, line);
        picojson::object out;
        if (!error.empty()) {
            out["error"] = picojson::value("not JSON: " + error);
        } else {
            out = answer(driver, request, options);
        }
        const std::string text = picojson::value(out).serialize() + "\n";
        std::fputs(text.c_str(), replies);
        std::fflush(replies);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    DriverOptions options;
    // A --resources argument given later overrides this default.
    if (const char* source = std::getenv("GE_SOURCE_DIR")) options.resources = std::string(source) + "/Resources";
    std::vector<std::string> rest;
    // --seeds also sets seed, to its first seed; the range checks below keep every seed within 32
    // bits.
    long long seed = 1, reach = 8, minWindow = 3, jobs = 1, seedCount = 0, patterns = 0;
    std::string record;
    bool autoPatterns = false;
    std::vector<uint32_t> seedList;
    bool seedGiven = false;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but is the last argument is not consumed as an option and
        // falls through to the positional arguments below.
        const bool hasValue = i + 1 < argc;
        if (arg == "--resources" && hasValue) {
            options.resources = argv[++i];
        } else if (arg == "--maps" && hasValue) {
            options.mapFolders.push_back(argv[++i]);
        } else if ((arg == "--seed" || arg == "--reach" || arg == "--min-window" || arg == "--jobs") && hasValue) {
            long long value = 0;
            // Values must be whole numbers from 0 to 4294967295, the uint32_t range of a seed, for
            // all four options.
            if (!number(argv[++i], value) || value < 0 || value > 0xFFFFFFFFLL) {
                std::fprintf(stderr, "stage-driver: %s needs a number\n", arg.c_str());
                return 2;
            }
            if (arg == "--seed") {
                seed = value;
                seedGiven = true;
            } else if (arg == "--reach") {
                reach = value;
            } else if (arg == "--min-window") {
                minWindow = value;
            } else {
                jobs = value;
            }
        } else if (arg == "--seeds" && i + 2 < argc) {
            if (!number(argv[i + 1], seed) || !number(argv[i + 2], seedCount) || seed < 0 || seed > 0xFFFFFFFFLL ||
                seedCount < 1) {
                std::fprintf(stderr, "stage-driver: --seeds needs the first seed and a count\n");
                return 2;
            }
            i += 2;
        } else if (arg == "--seed-list" && hasValue) {
            std::string list = argv[++i];
            // start <= size lets the item after the last comma be read, and an empty item, as from
            // "3,,7" or a trailing comma, fails the number check; e.g. "3,7" reads 3 with the
            // comma at 1, then 7 with the comma clamped to 3, then stops at start 4.
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                long long value = 0;
                if (!number(list.substr(start, comma - start), value) || value < 0 || value > 0xFFFFFFFFLL) {
                    std::fprintf(stderr, "stage-driver: --seed-list needs seeds separated by commas\n");
                    return 2;
                }
                seedList.push_back(static_cast<uint32_t>(value));
                start = comma + 1;
            }
        } else if (arg == "--patterns" && hasValue && std::string(argv[i + 1]) == "auto") {
            autoPatterns = true;
            ++i;
        } else if (arg == "--patterns" && hasValue) {
            if (!number(argv[++i], patterns) || patterns < 1 || patterns > 16) {
                std::fprintf(stderr, "stage-driver: --patterns needs a number from 1 to 16\n");
                return 2;
            }
        } else if (arg == "--record" && hasValue) {
            record = argv[++i];
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            rest.push_back(arg);
        }
    }
    const std::string command = rest.empty() ? "" : rest[0];
    // play needs a stage and a start, its schedule being optional; windows and fit need exactly
    // all three; wind needs a stage, a start or "all", and one source of seeds.
    const bool known = command == "serve" || (command == "check" && rest.size() >= 2) ||
                       ((command == "play" && rest.size() >= 3) || (command == "windows" && rest.size() == 4) ||
                        (command == "fit" && rest.size() == 4) ||
                        (command == "wind" && rest.size() == 3 &&
                         (seedCount > 0 || patterns > 0 || autoPatterns || !seedList.empty())));
    if (!known) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.resources.empty()) {
        std::fprintf(stderr, "stage-driver: give --resources or set GE_SOURCE_DIR\n");
        return 2;
    }
    // --jobs 0 means one job per hardware thread, and 1 when that count is unknown.
    options.jobs = static_cast<int>(jobs ? jobs : std::max(1u, std::thread::hardware_concurrency()));

    // The engine logs to standard output: its lines go to the error stream (or
    // nowhere, unless --verbose), the driver's own to the original standard output.
    std::fflush(stdout);
    // The original standard output is kept as a new descriptor before descriptor 1 is redirected;
    // the flush before it sends anything already buffered to the original.
    const int results = ::dup(1);
    const int quiet = verbose ? ::dup(2) : ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::close(quiet);
    // The driver's results are written through this stream, never through stdout, which now
    // reaches the engine's log destination.
    FILE* out = ::fdopen(results, "w");

    // The environment is isolated before the driver opens, so the engine finds the private folders
    // from its start.
    const std::filesystem::path root = isolate();
    std::string error;
    auto driver = StageDriver::open(options, error);
    if (!driver) {
        std::fprintf(stderr, "stage-driver: %s\n", error.c_str());
        return 2;
    }
    int status = 0;
    if (command == "serve") {
        status = serve(*driver, options, out);
    } else if (command == "check") {
        for (size_t i = 1; i < rest.size(); ++i) {
            Play play;
            // Each failing file sets status 1 and the remaining files are still played.
            if (!startOfFile(rest[i], play.stage, play.checkpoint)) {
                std::fprintf(out, "%s: not named stageNN-start.taps or stageNN-checkpointK.taps\n", rest[i].c_str());
                status = 1;
                continue;
            }
            // A schedule naming no seed plays with Play's default seed 1.
            if (!play.schedule.parseFile(rest[i], error)) {
                std::fprintf(out, "%s\n", error.c_str());
                status = 1;
                continue;
            }
            const Outcome outcome = driver->play(play);
            std::fprintf(out, "stage %d from %s (%s): %s\n", play.stage, startName(play.checkpoint).c_str(),
                         std::filesystem::path(rest[i]).filename().c_str(), outcome.describe().c_str());
            if (!outcome.cleared) status = 1;
        }
    } else {
        long long stage = 0, checkpoint = 0;
        // With "all" the start is not parsed, checkpoint stays 0, and every start point is played
        // below.
        const bool allStarts = command == "wind" && rest[2] == "all";
        if (!number(rest[1], stage) || (!allStarts && !number(rest[2], checkpoint)) || stage < 0 || checkpoint < 0) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        Play play;
        play.stage = static_cast<int>(stage);
        play.checkpoint = static_cast<int>(checkpoint);
        play.windSeed = static_cast<uint32_t>(seed);
        // Only play may leave TAPS out; windows and fit always have it, and wind never does here.
        if (rest.size() > 3 && !play.schedule.parseFile(rest[3], error)) {
            std::fprintf(stderr, "stage-driver: %s\n", error.c_str());
            return 2;
        }
        // --seed overrides the schedule's own seed: with the flag cleared the play uses
        // play.windSeed.
        if (seedGiven) play.schedule.hasWindSeed = false;
        const std::string where = "stage " + std::to_string(stage) + " from " + startName(play.checkpoint);
        if (command == "wind") {
            std::vector<int> startPoints{play.checkpoint};
            if (allStarts) {
                startPoints.clear();
                for (int k = 0; k <= driver->checkpointCount(play.stage); ++k) startPoints.push_back(k);
            }
            for (int startPoint : startPoints) {
                const std::string here = "stage " + std::to_string(stage) + " from " + startName(startPoint);
                std::vector<uint32_t> seeds;
                // Sources of seeds take precedence in this order: a fixed count of patterns, auto
                // patterns, a seed list, then a run of seedCount seeds from seed.
                if (patterns > 0) {
                    seeds = seedsForPatterns(static_cast<int>(patterns));
                } else if (autoPatterns) {
                    seeds = seedsForPatterns(chancesOf(*driver, play.stage, startPoint));
                } else if (!seedList.empty()) {
                    seeds = seedList;
                } else {
                    for (long long k = 0; k < seedCount; ++k) seeds.push_back(static_cast<uint32_t>(seed + k));
                }
                const std::vector<WindPlay> plays = windPlays(*driver, play.stage, startPoint, seeds);
                int cleared = 0, gusts = 0;
                for (const WindPlay& p : plays) {
                    gusts += p.gusts;
                    if (p.cleared) ++cleared;
                    if (!p.cleared) status = 1;
                    // Failures are always printed; with --record every play is, so each written
                    // file has a line.
                    if (!p.cleared || !record.empty()) {
                        std::fprintf(out, "%s, seed %u: %s\n", here.c_str(), p.seed, p.how.c_str());
                    }
                    if (!record.empty()) {
                        std::filesystem::create_directories(record);
                        char name[96];
                        // File names follow the pattern check accepts, e.g. stage 6, start point 2
                        // and seed 41 give stage06-checkpoint2-seed41.taps, so recorded plays can
                        // be replayed with check.
                        std::snprintf(name, sizeof name, "/stage%02d-%s-seed%u.taps", static_cast<int>(stage),
                                      startPoint ? ("checkpoint" + std::to_string(startPoint)).c_str() : "start",
                                      p.seed);
                        // A file that cannot be opened is skipped without changing the status.
                        if (FILE* f = std::fopen((record + name).c_str(), "w")) {
                            std::fputs(p.schedule.c_str(), f);
                            std::fclose(f);
                        }
                    }
                }
                std::fprintf(out, "%s: the player-like policy cleared %d of %zu plays (%d gusts in all)\n",
                             here.c_str(), cleared, plays.size(), gusts);
            }
        } else if (command == "play") {
            const Outcome outcome = driver->play(play);
            std::fprintf(out, "%s: %s\n", where.c_str(), outcome.describe().c_str());
            status = outcome.cleared ? 0 : 1;
        } else if (command == "windows") {
            const std::vector<int> windows = driver->tapWindows(play, static_cast<int>(reach));
            for (size_t k = 0; k < windows.size(); ++k) {
                std::fprintf(out, "tap %zu at frame %d: %d frames\n", k + 1, play.schedule.taps[k].frame, windows[k]);
                // Any tap with less room than --min-window (default 3) makes the exit status 1,
                // though every window is still printed.
                if (windows[k] < minWindow) status = 1;
            }
        } else {
            FitOptions fitOptions;
            fitOptions.reach = static_cast<int>(reach);
            fitOptions.minWindow = static_cast<int>(minWindow);
            const Fitting fitting = driver->fit(play, fitOptions);
            // The fitted schedule is printed after two lines starting with "#", holding the
            // outcome and the windows.
            std::fprintf(out, "# %s: %s\n", where.c_str(), fitting.ok ? "fitted" : fitting.failure.c_str());
            std::string windows;
            for (int w : fitting.windows) windows += " " + std::to_string(w);
            std::fprintf(out, "# windows:%s\n%s", windows.c_str(), fitting.schedule.format().c_str());
            status = fitting.ok ? 0 : 1;
        }
    }
    std::fflush(out);
    // The driver is closed before its private folder is removed, and errors in removing it are
    // ignored so they cannot change the exit status.
    driver.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
