#pragma once

#include "foundation/Ref.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace ge {

// The engine's debug console. It opens no socket; it keeps copies of log lines
// only while forwarding of debug messages is on (never switched on by the game).
class Console : public Ref {
  public:
    Console();
    ~Console() override;

    // Keeps a copy of the text when forwarding is on. Callable from any thread.
    void log(const char* text);

    void setSendDebugStrings(bool send);
    bool isSendDebugStrings() const { return _sendDebugStrings.load(); }
    std::vector<std::string> takeDebugStrings();

    // Offers a log line to the console that is currently installed, if any. Never
    // creates a console or a director; safe from any thread.
    static void logToInstalled(const char* text);
    // The director installs its console for log copies and removes it before deleting it.
    static void install(Console* console);
    static void uninstall(Console* console);

  private:
    std::atomic<bool> _sendDebugStrings{false};
    std::mutex _debugStringsMutex;
    std::vector<std::string> _debugStrings;
};

}  // namespace ge
