#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace ge::test {

// Whether a program of that name is on the PATH.
bool programOnPath(const std::string& name);

// Starts a program (looked up on the PATH) with its standard output and error in
// the file and exactly the given environment; keepFd, when given, becomes its
// descriptor 3. The process id, or -1 when it could not start.
pid_t spawnProgram(const std::vector<std::string>& args, const std::filesystem::path& output,
                   const std::vector<std::string>& env, int keepFd = -1);

// This process's environment without the given variables.
std::vector<std::string> environmentWithout(std::initializer_list<const char*> names);

// The environment of a child that opens a window on an X server: the leak
// checker unwinds every allocation's stack in full there, so that what the
// system's display drivers keep (loaded by the window and unloaded as it
// closes, before the check) is still named by their callers, which the
// suppressions know; unwound by frame pointers alone, the stack ends in the
// unloaded driver, an unknown module no suppression can name. Every
// allocation costs many times more so: for a child that draws little.
std::vector<std::string> withFullLeakStacks(std::vector<std::string> env);

// Waits for a child within a generous bound: its exit status, 128 + the signal
// that ended it, or -1 when it had to be killed.
int waitForExit(pid_t pid, std::chrono::seconds bound);

// The whole content of a file ("" when it cannot be read).
std::string readWholeFile(const std::filesystem::path& path);

// Runs the test being run again, alone, in a new process of this program with
// exactly the given environment (without the shard variables, which would filter
// it out) and its output in the file, and expects it to pass within the bound:
// for a test whose second half must run where the first half set things up (a
// display, a locale). The child tells itself apart by a variable of the caller's.
void expectThisTestPassesInAChild(const std::vector<std::string>& env, const std::filesystem::path& output,
                                  std::chrono::seconds bound);

// A virtual X server (Xvfb) of its own, on the first free display number, for
// tests that need a real window. Ended with the object.
class VirtualDisplay {
  public:
    struct Options {
        std::string screen = "240x320x24";
        // By default Xvfb starts afresh (its keyboard map back to the default)
        // whenever its last client leaves; a display set up by one client for
        // another keeps its state with this.
        bool keepStateWithoutClients = false;
    };

    VirtualDisplay() = default;
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts the server and waits (generously) until it takes clients. False,
    // with Xvfb's output in error, when it does not.
    bool start(const Options& options, std::string& error);
    bool start(std::string& error) { return start(Options(), error); }
    // Ends the server, waiting for it to go.
    void stop();

    // ":N", the value for DISPLAY.
    const std::string& name() const { return name_; }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace ge::test
