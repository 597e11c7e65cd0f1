#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace velloria::test {

// The dedicated server program built beside the tests.
inline std::string serverProgram() {
    return VELLORIA_SERVER_PROGRAM;
}

// A child process running the server program (or another), its standard
// output on a pipe.
class Program {
  public:
    // `descriptorLimit` above 0 is the program's limit of open files, soft and hard.
    explicit Program(const std::vector<std::string>& args, int descriptorLimit = 0)
        : Program(serverProgram(), args, descriptorLimit) {}
    Program(const std::string& path, const std::vector<std::string>& args, int descriptorLimit) {
        int out[2];
        int err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        std::vector<std::string> all{path};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : all) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (descriptorLimit > 0) {
            // Only what is safe between fork and exec in a process with threads.
            const rlimit files{static_cast<rlim_t>(descriptorLimit), static_cast<rlim_t>(descriptorLimit)};
            _pid = fork();
            if (_pid == 0) {
                if (setrlimit(RLIMIT_NOFILE, &files) != 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0) _exit(127);
                execve(argv[0], argv.data(), environ);
                _exit(127);
            }
        } else {
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
            posix_spawn_file_actions_adddup2(&actions, err[1], 2);
            if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
            posix_spawn_file_actions_destroy(&actions);
        }
        close(out[1]);
        close(err[1]);
        _out = out[0];
        _err = err[0];
    }
    ~Program() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_out >= 0) close(_out);
        if (_err >= 0) close(_err);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return _pid > 0; }
    pid_t pid() const { return _pid; }

    // The next line of standard output; empty when the program ended first or
    // nothing came within the (generous) bound.
    std::string readLine() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            size_t end = _outText.find('\n');
            if (end != std::string::npos) {
                std::string line = _outText.substr(0, end);
                _outText.erase(0, end + 1);
                return line;
            }
            pollfd wait{_out, POLLIN, 0};
            if (poll(&wait, 1, 100) <= 0) continue;
            char buffer[512];
            ssize_t got = read(_out, buffer, sizeof buffer);
            if (got <= 0) return "";
            _outText.append(buffer, static_cast<size_t>(got));
        }
        return "";
    }

    // Sends a signal and waits for the end; the exit status, or 128 + the signal
    // that ended it.
    int signalAndWait(int signal) {
        kill(_pid, signal);
        return wait();
    }

    // Waits for the end and collects what it printed.
    int wait() {
        drain(_out, &_outText);
        drain(_err, &_errText);
        int status = 0;
        waitpid(_pid, &status, 0);
        _pid = -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return -1;
    }

    const std::string& out() const { return _outText; }
    const std::string& err() const { return _errText; }

  private:
    static void drain(int fd, std::string* into) {
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) > 0) into->append(buffer, static_cast<size_t>(got));
    }

    pid_t _pid = -1;
    int _out = -1;
    int _err = -1;
    std::string _outText;
    std::string _errText;
};

// Where the server program says it listens, in its first line
// ("velloria-server: listening on http://HOST:PORT with ..."; an IPv6 HOST in
// brackets); a port of 0 when the line is not that one.
struct Listening {
    std::string host;
    int port = 0;
};

inline Listening listeningOn(const std::string& line) {
    const std::string listening = "listening on http://";
    size_t at = line.find(listening);
    if (at == std::string::npos) return {};
    at += listening.size();
    const bool bracketed = line.compare(at, 1, "[") == 0;
    const size_t end = bracketed ? line.find("]:", at) : line.find(':', at);
    if (end == std::string::npos) return {};
    const size_t colon = bracketed ? end + 1 : end;
    return {line.substr(at, colon - at), std::atoi(line.c_str() + colon + 1)};
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the server program to its end.
inline Outcome run(const std::vector<std::string>& args) {
    Program program(args);
    Outcome outcome;
    if (!program.started()) return outcome;
    outcome.status = program.wait();
    outcome.out = program.out();
    outcome.err = program.err();
    return outcome;
}

}  // namespace velloria::test
