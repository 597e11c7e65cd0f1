#include "IntegratedServer.h"

#include "Server.h"
#include "SqliteDatabase.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"

#include <dirent.h>
#include <sys/resource.h>

#include <memory>

namespace {

// One player's requests: a few at a time at most.
constexpr int kWorkerThreads = 4;
constexpr size_t kConnections = 4;

// What the server holds while it runs, at most: its database's connections
// each keep four descriptors aside from the start (the file, its write-ahead
// log, its shared memory and, for a sync, the folder), its gate the listening
// socket and one kept for a newcomer, each of its connection loops (one for
// two cores, four at most) an epoll set and a wake-up; and it holds the
// game's connections: the game sends one request at a time, and one may
// still be closing as the next comes. 28.
constexpr size_t kServerDescriptors = kConnections * 4 + 2 + 4 * 2 + 2;
// What the game opens at once beyond what it has open when it starts its
// server, measured headless from the launch through stage 1 (every
// descriptor made and closed, traced): 8 at most, at the stage's end, with
// the stage's music (read as it plays), the recording (its file, twice, and
// a socket pair), and app.db, its journal and its folder (which SQLite syncs)
// for the result. A request to the server takes 3 while it lasts (the
// connection and the HTTP client's wake-up pair), and a sound or a picture
// read meanwhile 1: room for those coming together too. Without it, the
// server's descriptors leave the game's own files refused: the sprite sheets
// and the alerts' frame, the sounds, app.db and the stage's result.
constexpr size_t kGameDescriptors = 8 + 3 + 1;

// The limit the last start wanted and did not find; 0 when it found it.
size_t& wanted() {
    static size_t limit = 0;
    return limit;
}

// Whether the limit of open files leaves the game room for its own files
// beside its server; logs why not, and keeps the limit that would do.
bool leavesRoomForTheGame() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return true;
    const size_t limit = static_cast<size_t>(files.rlim_cur);
    // 0 when they cannot be read: the limit alone then decides.
    const size_t open = IntegratedServer::descriptorsOpen();
    const size_t needed = open + kServerDescriptors + kGameDescriptors;
    if (limit >= needed) return true;
    wanted() = needed;
    ge::log("IntegratedServer: start: not started: the descriptor limit (%zu) would leave the game too few "
            "descriptors for its own files beside its server (%zu open, up to %zu for the server and %zu for the "
            "game's files at once); the game goes on without it: raise the limit (ulimit -n) to %zu or more to "
            "play against it",
            limit, open, kServerDescriptors, kGameDescriptors, needed);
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

bool IntegratedServer::start() {
    if (running()) return true;
    wanted() = 0;
    if (!leavesRoomForTheGame()) return false;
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
