#include "IntegratedServer.h"

#include "Server.h"
#include "SqliteDatabase.h"
#include "foundation/Log.h"
#include "platform/FileUtils.h"

#include <memory>

namespace {

// One player's requests: a few at a time at most.
constexpr int kWorkerThreads = 4;
constexpr size_t kConnections = 4;

struct Running {
    std::unique_ptr<velloria::Database> database;
    std::unique_ptr<velloria::Server> server;
};

std::unique_ptr<Running>& running() {
    static std::unique_ptr<Running> instance;
    return instance;
}

}  // namespace

bool IntegratedServer::start() {
    if (running()) return true;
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

bool IntegratedServer::isRunning() {
    return running() != nullptr;
}

std::string IntegratedServer::url() {
    return running() ? running()->server->url() : "";
}

std::string IntegratedServer::databasePath() {
    return ge::FileUtils::getInstance()->getWritablePath() + "server.db";
}
