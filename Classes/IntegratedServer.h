#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The game's own server, run inside the game for an installation that names no
// server (the setting "server_url" is empty, as on a new installation): the same
// server as the dedicated velloria-server program, on a free port of 127.0.0.1,
// with its database "server.db" in the writable folder. The game talks to it over
// HTTP like to any other server. Main thread only.
class IntegratedServer {
  public:
    IntegratedServer() = delete;

    // Opens the database and starts answering; true when running (also when it
    // already was). A failure is logged and leaves the game without a server.
    // So does a limit of open files that would leave the game too few
    // descriptors for its own files beside the server (more where its stages
    // are recorded): the server is then not started, and the log says so,
    // with the limit that would do. Where it finds too little room, it calls
    // `waitForPassing` (when given), which waits for descriptors that are open
    // only for a while (GStreamer's plugin registry build on a first launch
    // that records) to close and tells whether they did; it then counts again.
    // A start that finds room never calls it.
    static bool start(bool recordsStages = true, const std::function<bool()>& waitForPassing = nullptr);
    // The limit of open files that the last start wanted and did not find, so
    // that it did not start the server (the limit to raise to, which a restart
    // under the same limit does not change); 0 when that start did start it,
    // or failed for another reason.
    static size_t limitWanted();
    // Stops answering and closes the database; requests in hand are finished first.
    static void stop();
    static bool isRunning();
    // The base address while running ("http://127.0.0.1:PORT"), else "".
    static std::string url();
    // Where the database lives.
    static std::string databasePath();
    // The descriptors the process has open now, which start() counts with
    // those the server takes against the limit of open files; 0 when they
    // cannot be read.
    static size_t descriptorsOpen();
};
