/*
 * Buffers log lines in a console while sending is switched on, and routes process-wide logging to
 * at most one installed console. Each console's mutex guards its buffer and flag, and the global
 * mutex guards which console is installed.
 */
#include "foundation/Console.h"

namespace ge {

namespace {
// Guards the installed console against a log line from another thread arriving
// while the director removes its console.
std::mutex installedMutex;
Console* installedConsole = nullptr;
}  // namespace

Console::Console() = default;

Console::~Console() {
    // A console being destroyed uninstalls itself, but only if it is still the installed one.
    uninstall(this);
}

void Console::log(const char* text) {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    if (_sendDebugStrings) _debugStrings.emplace_back(text);
}

void Console::setSendDebugStrings(bool send) {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    _sendDebugStrings = send;
}

std::vector<std::string> Console::takeDebugStrings() {
    std::lock_guard<std::mutex> lock(_debugStringsMutex);
    std::vector<std::string> taken;
    // The swap hands over all pending lines and leaves the buffer empty in one locked step.
    taken.swap(_debugStrings);
    return taken;
}

void Console::logToInstalled(const char* text) {
    std::lock_guard<std::mutex> lock(installedMutex);
    if (installedConsole) installedConsole->log(text);
}

void Console::install(Console* console) {
    std::lock_guard<std::mutex> lock(installedMutex);
    installedConsole = console;
}

void Console::uninstall(Console* console) {
    std::lock_guard<std::mutex> lock(installedMutex);
    if (installedConsole == console) installedConsole = nullptr;
}

}  // namespace ge
