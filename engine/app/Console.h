#pragma once

#include "foundation/Ref.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ge {

// The engine's debug console: a table of text commands that inspect or drive the
// running engine, answering on a client descriptor, and a list of log-line copies
// for a remote listener. It opens no socket and accepts no connection, so at run
// time nothing reaches the commands and forwarding of log lines stays off.
class Console : public Ref {
  public:
    struct Command {
        std::string name;
        std::string help;
        // Client descriptor and the argument text after the command name.
        std::function<void(int, const std::string&)> callback;
    };

    Console();
    ~Console() override;

    // Keeps a copy of the text when forwarding is on. Callable from any thread.
    void log(const char* text);

    void setSendDebugStrings(bool send);
    bool isSendDebugStrings() const { return _sendDebugStrings.load(); }
    std::vector<std::string> takeDebugStrings();

    // The command table, ordered by name.
    const std::map<std::string, Command>& getCommands() const { return _commands; }

    // Offers a log line to the console that is currently installed, if any. Never
    // creates a console or a director; safe from any thread.
    static void logToInstalled(const char* text);
    // The director installs its console for log copies and removes it before deleting it.
    static void install(Console* console);
    static void uninstall(Console* console);

  private:
    void addCommand(const std::string& name, const std::string& help,
                    std::function<void(int, const std::string&)> callback);

    void commandAllocator(int fd, const std::string& args);
    void commandConfig(int fd, const std::string& args);
    void commandDebugMsg(int fd, const std::string& args);
    void commandExit(int fd, const std::string& args);
    void commandFileUtils(int fd, const std::string& args);
    void commandFps(int fd, const std::string& args);
    void commandHelp(int fd, const std::string& args);
    void commandProjection(int fd, const std::string& args);
    void commandResolution(int fd, const std::string& args);
    void commandSceneGraph(int fd, const std::string& args);
    void commandTextures(int fd, const std::string& args);
    void commandDirector(int fd, const std::string& args);
    void commandTouch(int fd, const std::string& args);
    void commandUpload(int fd, const std::string& args);
    void commandVersion(int fd, const std::string& args);

    int _listenfd = -1;
    int _maxfd = -1;
    std::vector<int> _fds;
    std::thread _thread;
    std::set<int> _readSet;
    bool _running = false;
    bool _endThread = false;
    std::string _writablePath;
    std::map<std::string, Command> _commands;

    std::atomic<bool> _sendDebugStrings{false};
    std::mutex _debugStringsMutex;
    std::vector<std::string> _debugStrings;

    intptr_t _touchId = 0;
    std::string _bindAddress;
};

}  // namespace ge
