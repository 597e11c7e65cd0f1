#include "IntegratedServer.h"

#include "Server.h"
#include "SqliteDatabase.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace {

// One player's requests: a few at a time at most.
constexpr int kWorkerThreads = 4;
constexpr size_t kConnections = 4;

// The descriptors below were measured from a new installation's first launch
// through stage 1 cleared with tests/game/taps/clear-stage1.taps, and from a
// returning player's, with recording on (on a first launch, and with
// GStreamer's registry already built) and off: release build on 8 cores (so
// four connection loops), /proc/PID/fd sampled every 0.1 ms, headless (100
// runs) and in a window on Xvfb (30), and every descriptor made and closed
// traced with strace (4 headless runs).
//
// What the server holds while it runs, at most: its database's connections
// each keep four descriptors aside from the start (the file, its write-ahead
// log, its shared memory and, for a sync, the folder), its gate the listening
// socket and one kept for a newcomer, each of its connection loops (one for
// two cores, four at most, as the server makes them) an epoll set and a
// wake-up: 26 as it starts on 8 cores, as measured. And the game's connection
// to it: the game sends one request at a time, and no two connections were
// ever open at once, but the last one may still be open well into a stage.
// 27 on 4 cores or more.
size_t serverDescriptors() {
    const size_t loops = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    return kConnections * 4 + 2 + loops * 2 + 1;
}
// What the game opens at once beside the server, beyond what it has open when
// it starts it. At the title, the menu music and a request's connection and
// the HTTP client's wake-up pair (4), with a file that something opens for a
// moment beside them (the clock's /etc/localtime, Mesa's shader-cache thread
// writing a new shader: seen at the peaks): 5. At a stage's end the stage's
// music with app.db, its journal and its folder (which SQLite syncs) for the
// result: 4.
constexpr size_t kGameDescriptors = 5;
// And where stages are recorded, the recording's file (twice) and its socket
// pair beside those at a stage's end: 8 then, 3 more. So 35 in all headless
// without recording, where every registration and stage result succeeded
// with the check taken out, and below which the server answered 503; 38 with
// recording. The peaks were 34 to 36 without recording and 36 to 37 with it
// (in a window, which has 5 open at the start: 36 to 37, and 38 to 39). On a
// first launch that records, GStreamer's registry build holds 4 more for
// seconds (a socket pair and two pipes to its plugin scanner), which the
// start found open: it asked 42. A start that finds too little room while
// they are open waits for the build to end and counts again, so that it asks
// 38 there too, and the title is not shared with the build. A launch whose
// count at the start holds Mesa's writing asks one more. Without this room
// the server's descriptors leave the game's own files refused: the sounds,
// the recording, app.db and the stage's result.
constexpr size_t kRecordingDescriptors = 3;

// The limit the last start wanted and did not find; 0 when it found it.
size_t& wanted() {
    static size_t limit = 0;
    return limit;
}

// Whether the limit of open files leaves the game room for its own files
// beside its server, once the descriptors open for a while have closed where
// they are what stands in the way; logs why not, and keeps the limit that
// would do.
bool leavesRoomForTheGame(bool recordsStages, const std::function<bool()>& waitForPassing) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return true;
    const size_t limit = static_cast<size_t>(files.rlim_cur);
    // 0 when they cannot be read: the limit alone then decides.
    size_t open = IntegratedServer::descriptorsOpen();
    const size_t server = serverDescriptors();
    const size_t game = kGameDescriptors + (recordsStages ? kRecordingDescriptors : 0);
    size_t needed = open + server + game;
    if (limit >= needed) return true;
    if (waitForPassing && waitForPassing()) {
        const size_t before = open;
        open = IntegratedServer::descriptorsOpen();
        needed = open + server + game;
        ge::log("IntegratedServer: start: %zu descriptors open, %zu once those open for a while had closed", before,
                open);
        if (limit >= needed) return true;
    }
    wanted() = needed;
    ge::log("IntegratedServer: start: not started: the descriptor limit (%zu) would leave the game too few "
            "descriptors for its own files beside its server (%zu open, up to %zu for the server and %zu for the "
            "game's files at once); the game goes on without it: raise the limit (ulimit -n) to %zu or more to "
            "play against it",
            limit, open, server, game, needed);
    return false;
}

struct Running {
    std::unique_ptr<velloria::Database> database;
    std::unique_ptr<velloria::Server> server;
};

std::unique_ptr<Running>& running() {
    static std::unique_ptr<Running> instance;
    return instance;
}

}  // namespace

size_t IntegratedServer::descriptorsOpen() {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return 0;
    size_t open = 0;
    while (const dirent* entry = readdir(folder)) {
        if (entry->d_name[0] != '.') ++open;
    }
    closedir(folder);
    return open > 0 ? open - 1 : 0;  // less the one that read them
}

bool IntegratedServer::start(bool recordsStages, const std::function<bool()>& waitForPassing) {
    if (running()) return true;
    wanted() = 0;
    if (!leavesRoomForTheGame(recordsStages, waitForPassing)) return false;
    auto started = std::make_unique<Running>();
    const std::string path = databasePath();
    try {
        started->database = std::make_unique<velloria::SqliteDatabase>(path, kConnections);
    } catch (const velloria::DatabaseError& error) {
        ge::log("IntegratedServer: start: %s", error.what());
        return false;
    }
    velloria::ServerOptions options;
    options.threads = kWorkerThreads;
    options.log = [](const std::string& line) { ge::log("IntegratedServer: %s", line.c_str()); };
    started->server = std::make_unique<velloria::Server>(*started->database, options);
    // The server has logged why (no port to listen on, or no descriptor left
    // for its connections).
    if (!started->server->start()) {
        ge::log("IntegratedServer: start: the server did not start; the game goes on without it");
        return false;
    }
    ge::log("IntegratedServer: answering on %s with %s", started->server->url().c_str(), path.c_str());
    running() = std::move(started);
    return true;
}

void IntegratedServer::stop() {
    if (!running()) return;
    running()->server->stop();
    running().reset();
    ge::log("IntegratedServer: stopped");
}

size_t IntegratedServer::limitWanted() {
    return wanted();
}

bool IntegratedServer::isRunning() {
    return running() != nullptr;
}

std::string IntegratedServer::url() {
    return running() ? running()->server->url() : "";
}

std::string IntegratedServer::databasePath() {
    return ge::FileUtils::getInstance()->getWritablePath() + "server.db";
}
