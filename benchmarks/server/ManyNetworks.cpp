#include "ManyNetworks.h"

#include "LoadClients.h"
#include "NormalClient.h"
#include "PeerServer.h"
#include "PrivateNetwork.h"
#include "Program.h"

#include <dirent.h>
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace velloria::bench {

namespace {

// What an attacker process keeps for itself besides its connections.
constexpr int kAttackerReserve = 256;
// How long the attackers have to make their connections before the normal
// client starts.
constexpr auto kWarmUp = std::chrono::seconds(5);
// The server's memory at its peak during an attack, and how long a stop may
// take during one: the write limit (5 s) and a little more.
constexpr double kTargetPeakMb = 80;
constexpr double kTargetStopSeconds = 6.5;

// Requests for the credit page that a client that never reads sends at once,
// and again every second.
constexpr int kNeverReadRequests = 12;

enum class Behaviour {
    NeverRead,  // sends requests for the credit page and never reads
    Trickle,    // sends a request head one byte a second
    KeepAlive,  // asks for the clock every second on a kept-alive connection, and reads
};

struct NetworkAttack {
    const char* name;  // for --only and for the attacker processes
    const char* what;
    bool ipv6;  // the server on ::, else on 127.0.0.1
    std::vector<std::string> (*from)();
    int each;  // connections from each address
    Behaviour behaviour;
    const char* normal;  // the normal client's address
    // Once the server listens, its descriptor limit is lowered to this (0: kept).
    int lowerLimitTo;
    // The share of the normal client's requests that may fail.
    double mayFail;
    int intervalMs = 1000;  // KeepAlive: between a connection's requests
};

// 40 /48s, each with 16 /64s: 2001:db8:S:C::1.
std::vector<std::string> sites() {
    std::vector<std::string> addresses;
    for (int s = 1; s <= 40; ++s) {
        for (int c = 1; c <= 16; ++c) {
            char text[64];
            std::snprintf(text, sizeof text, "2001:db8:%x:%x::1", 0x100 + s, c);
            addresses.emplace_back(text);
        }
    }
    return addresses;
}

// `count` addresses from 127.0.`firstSubnet`.1 onwards, 250 to a /24.
std::vector<std::string> ipv4(int count, int firstSubnet) {
    std::vector<std::string> addresses;
    for (int i = 0; i < count; ++i) {
        addresses.push_back("127.0." + std::to_string(firstSubnet + i / 250) + "." + std::to_string(1 + i % 250));
    }
    return addresses;
}

std::vector<std::string> trickling() {
    return ipv4(320, 10);
}

std::vector<std::string> keptAlive() {
    return ipv4(16, 20);
}

std::vector<std::string> atTheLimit() {
    return ipv4(320, 10);
}

const NetworkAttack kAttacks[] = {
    {"sites", "40 /48s x 16 /64s x 64, never reading", true, sites, 64, Behaviour::NeverRead, "2001:db8:ff::1", 0,
     0},
    {"trickle", "320 IPv4 x 64, 1 byte a second", false, trickling, 64, Behaviour::Trickle, "127.0.0.2", 0, 0.01},
    {"no-descriptor", "16 IPv4 x 64 kept alive, limit 300", false, keptAlive, 64, Behaviour::KeepAlive, "127.0.0.2",
     300, 0},
};

// Keep-alive clients beyond the budget at the usual limit (the load
// benchmark's own part, on the machine's network): 320 addresses x 64, each
// asking every 4 s.
const NetworkAttack kAtTheLimit = {"at-the-limit", "320 IPv4 x 64 kept alive", false, atTheLimit, 64,
                                   Behaviour::KeepAlive, "127.0.0.2", 0, 0, 4000};

const NetworkAttack* findAttack(const std::string& name) {
    for (const NetworkAttack& attack : kAttacks) {
        if (name == attack.name) return &attack;
    }
    return name == kAtTheLimit.name ? &kAtTheLimit : nullptr;
}

struct Contender {
    std::string name;     // "game SQLite", "earlier SQLite", "peer"
    std::string program;  // empty for the peer
    std::string database;
};

struct Result {
    const NetworkAttack* attack;
    std::string server;
    bool judged;
    Figures figures;
    double peakMb = 0;
    double stopSeconds = -1;  // -1: not stopped by a signal (the peer)
    std::string attackers;
    std::string why;  // the server could not be started
};

bool met(const Result& result) {
    const long asked = result.figures.done + result.figures.failed;
    return result.why.empty() && result.figures.done > 0 &&
           static_cast<double>(result.figures.failed) <= result.attack->mayFail * static_cast<double>(asked) &&
           result.figures.p99 <= kTargetP99Ms && result.peakMb > 0 && result.peakMb <= kTargetPeakMb &&
           result.stopSeconds <= kTargetStopSeconds;
}

Result runOne(const NetworkAttack& attack, const Contender& contender, double seconds) {
    Result result{&attack, contender.name, !contender.program.empty() && contender.name.rfind("game", 0) == 0,
                  {}, 0, -1, "", ""};
    const std::string host = attack.ipv6 ? "::1" : "127.0.0.1";
    std::unique_ptr<test::Program> program;
    std::unique_ptr<PeerProcess> peer;
    int port = 0;
    pid_t pid = -1;
    if (!contender.program.empty()) {
        program = std::make_unique<test::Program>(
            contender.program,
            std::vector<std::string>{"serve", "--database", contender.database, "--port", "0", "--listen",
                                     attack.ipv6 ? "::" : "127.0.0.1"},
            kDescriptorLimit);
        port = test::listeningOn(program->readLine()).port;
        if (port <= 0) {
            result.why = "did not start";
            return result;
        }
        pid = program->pid();
    } else {
        peer = std::make_unique<PeerProcess>(kDescriptorLimit, attack.ipv6 ? "::" : "127.0.0.1");
        port = peer->port();
        pid = peer->pid();
    }
    if (attack.lowerLimitTo > 0) {
        const rlimit lower{static_cast<rlim_t>(attack.lowerLimitTo), static_cast<rlim_t>(attack.lowerLimitTo)};
        prlimit(pid, RLIMIT_NOFILE, &lower, nullptr);
    }
    AttackerProcesses attackers(attack.name, port);
    if (!attackers.waitConnected()) result.attackers = "(not all connected) ";
    const Endpoint clock = {"gettime", false, contender.program.empty() ? "/constant" : "/api/gettime.php", nullptr};
    result.figures = normalClient(port, {clock}, seconds, attack.normal, host)[0];
    // 0 when the server is gone and its peak cannot be read.
    result.peakMb = static_cast<double>(test::statusBytes(pid, "VmHWM")) / (1 << 20);
    if (program) {
        // A stop while the attack goes on.
        const Clock::time_point signalled = Clock::now();
        program->signalAndWait(SIGTERM);
        result.stopSeconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    }
    result.attackers += attackers.stop();
    return result;
}

// ---- writes after a descriptor shortage ----

// The part's name for --only.
const char* const kWritesAfterShortage = "writes-after-shortage";
// Writers at once, each a player at an address of its own (127.0.30.1 onwards).
constexpr int kWriters = 32;
// The server's soft descriptor limit during the shortage, while the keep-alive
// clients of the "no-descriptor" attack press.
constexpr int kShortageLimit = 300;
// After the shortage, the limit back and this long after it: half of the
// writes registrations, half gift receipts.
constexpr auto kSettle = std::chrono::seconds(3);
constexpr long kWritesAfter = 1280;
// Users registered before the run, each handed one gift: the first half
// receive it during the shortage, the others after it.
constexpr long kUsersDuring = 640;
constexpr long kUsersAfter = kWritesAfter / 2;

// One write: where it goes and what it sends.
struct Write {
    const char* path;
    std::string body;
};

// Writers at once, each from an address of its own on a connection it keeps
// (made again when the server ends it), taking the writes `write(n)` in turn:
// `count` of them, or as many as they make before `until` when `count` is 0.
// A write is done when answered 200; its reply's body goes to `replies[n]`
// when given (sized `count`). The latencies are those of the writes done.
Figures writeAll(int port, long count, Clock::time_point until, const std::function<Write(long n)>& write,
                 std::vector<std::string>* replies = nullptr) {
    std::atomic<long> next{0};
    std::atomic<long> failed{0};
    std::vector<std::vector<double>> latencies(kWriters);
    const std::vector<std::string> from = ipv4(kWriters, 30);
    const Clock::time_point begin = Clock::now();
    std::vector<std::thread> writers;
    for (size_t w = 0; w < from.size(); ++w) {
        writers.emplace_back([&, w] {
            httplib::Client http("127.0.0.1", port);
            http.set_socket_options([&from, w](int socket) {
                sockaddr_storage local{};
                const socklen_t size = test::socketAddress(from[w].c_str(), 0, &local);
                bind(socket, reinterpret_cast<sockaddr*>(&local), size);
            });
            http.set_keep_alive(true);
            http.set_connection_timeout(5);
            http.set_read_timeout(5);
            http.set_write_timeout(5);
            for (;;) {
                const long n = next++;
                if (count > 0 ? n >= count : Clock::now() >= until) break;
                const Write one = write(n);
                const Clock::time_point start = Clock::now();
                const httplib::Result result = http.Post(one.path, one.body, "application/x-www-form-urlencoded");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!result || result->status != 200) {
                    ++failed;
                    // Tried again a moment later, as a game would, not in a spin.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                latencies[w].push_back(ms);
                if (replies) (*replies)[static_cast<size_t>(n)] = result->body;
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    std::vector<double> all;
    for (const std::vector<double>& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    return figuresOf(all, failed, std::chrono::duration<double>(Clock::now() - begin).count());
}

// A UUID of this run's own: `tag` tells this run and contender apart from
// others that wrote to the same database before.
std::string uuid(unsigned tag, long n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-5EED-4000-8000-%012lX", tag, n);
    return text;
}

// The server program serving `database` on 127.0.0.1 in a process of its own
// at the usual limit, its log (standard error) going to the file `log`: a pipe
// that nobody reads until the end would fill with the lines of failed writes,
// and the server would wait on it.
std::unique_ptr<test::Program> startLogged(const std::string& program, const std::string& database,
                                           const std::string& log) {
    return std::make_unique<test::Program>(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$@\" 2>\"$0\"", log, program, "serve", "--database", database, "--port",
                                 "0", "--listen", "127.0.0.1"},
        kDescriptorLimit);
}

// The lines of the log file `log` that name a read-only database, before and
// from the byte `from`.
std::pair<long, long> readonlyLines(const std::string& log, std::streamoff from) {
    std::ifstream file(log);
    std::pair<long, long> lines{0, 0};
    std::string line;
    for (std::streamoff at = 0; std::getline(file, line); at = file.tellg()) {
        if (line.find("readonly") == std::string::npos) continue;
        ++(at < from ? lines.first : lines.second);
    }
    return lines;
}

// What process `pid` holds of the SQLite file `path`, its write-ahead log and
// its shared memory: how many descriptors, how many of them read-only (as a
// connection opened when no descriptor was left to it for reading and writing
// may hold them), and of which files.
struct DatabaseDescriptors {
    int open = -1;  // -1: none looked at (PostgreSQL, the peer)
    int readOnly = 0;
    std::string which;  // the read-only ones by file, e.g. "2 db, 1 wal"
};

DatabaseDescriptors databaseDescriptors(pid_t pid, const std::string& path) {
    std::error_code error;
    const std::string file = std::filesystem::weakly_canonical(path, error).string();
    const std::pair<std::string, const char*> names[] = {{file, "db"}, {file + "-wal", "wal"}, {file + "-shm", "shm"}};
    int readOnly[std::size(names)] = {};
    DatabaseDescriptors found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* descriptors = opendir(folder.c_str());
    if (!descriptors) return found;
    found.open = 0;
    while (const dirent* entry = readdir(descriptors)) {
        char target[4096];
        const ssize_t size = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (size <= 0) continue;
        const std::string name(target, static_cast<size_t>(size));
        const auto* known = std::find_if(std::begin(names), std::end(names),
                                         [&name](const auto& candidate) { return candidate.first == name; });
        if (known == std::end(names)) continue;
        ++found.open;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        std::string line;
        while (std::getline(info, line)) {
            if (line.rfind("flags:", 0) != 0) continue;
            if ((std::stoul(line.substr(6), nullptr, 8) & O_ACCMODE) == O_RDONLY) {
                ++found.readOnly;
                ++readOnly[known - std::begin(names)];
            }
            break;
        }
    }
    closedir(descriptors);
    for (size_t k = 0; k < std::size(names); ++k) {
        if (readOnly[k] == 0) continue;
        found.which += (found.which.empty() ? "" : ", ") + std::to_string(readOnly[k]) + " " + names[k].second;
    }
    return found;
}

struct WritesResult {
    std::string server;
    bool judged;
    Figures during;            // the writes during the shortage
    Figures after;             // the writes after it
    long readonlyDuring = -1;  // lines of the server's log naming a read-only database; -1: no log (the peer)
    long readonlyAfter = -1;
    DatabaseDescriptors files;  // after the writes
    std::string attackers;
    std::string why;  // the part could not run
};

bool met(const WritesResult& result) {
    return result.why.empty() && result.during.done > 0 && result.after.done == kWritesAfter &&
           result.after.failed == 0 && result.files.readOnly == 0;
}

// Registers the users (their numbers and UUIDs in `users`) on the server
// program serving `database` in a process of its own, hands each a gift with
// the program's operator command and tells that gift's number; empty, with
// `why` set, when that fails.
std::string prepareUsers(const Contender& contender, const std::string& log, unsigned tag,
                         std::vector<std::pair<std::string, std::string>>* users, std::string* why) {
    std::unique_ptr<test::Program> program = startLogged(contender.program, contender.database, log);
    const int port = test::listeningOn(program->readLine()).port;
    if (port <= 0) {
        *why = "did not start";
        return "";
    }
    const long count = kUsersDuring + kUsersAfter;
    std::vector<std::string> numbers(static_cast<size_t>(count));
    const Figures registered = writeAll(
        port, count, Clock::time_point(),
        [tag](long n) {
            return Write{"/api/create_user.php", "uuid=" + uuid(tag, n)};
        },
        &numbers);
    if (registered.failed > 0) {
        *why = "registrations failed before the run";
        return "";
    }
    for (long n = 0; n < count; ++n) users->emplace_back(numbers[static_cast<size_t>(n)], uuid(tag, n));
    test::Program gift(
        contender.program,
        {"gift", "--database", contender.database, "--coins", "1", "--title", "t", "--message", "m", "--all"}, 0);
    if (gift.wait() != 0) {
        *why = "the gift command failed";
        return "";
    }
    // The gift a user registered just now has waiting is the one handed out above.
    httplib::Client http("127.0.0.1", port);
    const httplib::Result check =
        http.Post("/api/getowabi.php", "uno=" + users->front().first + "&uuid=" + users->front().second,
                  "application/x-www-form-urlencoded");
    const std::string field = "\"owabi_no\":\"";
    const size_t at = check ? check->body.find(field) : std::string::npos;
    program->signalAndWait(SIGTERM);
    if (at == std::string::npos) {
        *why = "no gift waiting after the gift command";
        return "";
    }
    return std::to_string(std::atol(check->body.c_str() + at + field.size()));
}

WritesResult writesAfterShortage(const Contender& contender, int index, const std::string& folder, double seconds) {
    const bool peer = contender.program.empty();
    WritesResult result{contender.name, !peer && contender.name.rfind("game", 0) == 0, {}, {}, -1, -1, {}, "", ""};
    const unsigned tag = static_cast<unsigned>(std::time(nullptr)) ^ (static_cast<unsigned>(getpid()) << 8) ^
                         static_cast<unsigned>(index);
    const std::string log = folder + "/server-" + std::to_string(index) + ".log";
    std::vector<std::pair<std::string, std::string>> users;  // number, UUID
    std::string gift = "1";
    if (peer) {
        for (long n = 0; n < kUsersDuring + kUsersAfter; ++n) users.emplace_back(std::to_string(n + 1), uuid(tag, n));
    } else {
        gift = prepareUsers(contender, folder + "/prepare-" + std::to_string(index) + ".log", tag, &users, &result.why);
        if (gift.empty()) return result;
    }
    auto receipt = [&](long user) {
        const auto& [number, id] = users[static_cast<size_t>(user)];
        return Write{peer ? "/constant" : "/api/retowabi.php", "uno=" + number + "&ono=" + gift + "&uuid=" + id};
    };
    auto registration = [&](long n) {
        return Write{peer ? "/constant" : "/api/create_user.php", "uuid=" + uuid(tag, n)};
    };

    std::unique_ptr<test::Program> program;
    std::unique_ptr<PeerProcess> peerProcess;
    int port = 0;
    pid_t pid = -1;
    if (peer) {
        peerProcess = std::make_unique<PeerProcess>(kDescriptorLimit, "127.0.0.1");
        port = peerProcess->port();
        pid = peerProcess->pid();
    } else {
        program = startLogged(contender.program, contender.database, log);
        port = test::listeningOn(program->readLine()).port;
        pid = program->pid();
    }
    if (port <= 0) {
        result.why = "did not start";
        return result;
    }
    // The shortage: the soft limit lowered once the server listens, the hard
    // one kept, while the keep-alive clients press and the writers write.
    const rlimit shortage{kShortageLimit, kDescriptorLimit};
    prlimit(pid, RLIMIT_NOFILE, &shortage, nullptr);
    {
        AttackerProcesses attackers("no-descriptor", port);
        if (!attackers.waitConnected()) result.attackers = "(not all connected) ";
        const Clock::time_point end =
            Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        result.during = writeAll(port, 0, end, [&](long n) {
            return n % 2 == 0 ? registration(1000000 + n) : receipt(n / 2 % kUsersDuring);
        });
        result.attackers += attackers.stop();
    }
    const rlimit usual{kDescriptorLimit, kDescriptorLimit};
    prlimit(pid, RLIMIT_NOFILE, &usual, nullptr);
    std::this_thread::sleep_for(kSettle);
    std::error_code error;
    const auto logged = static_cast<std::streamoff>(peer ? 0 : std::filesystem::file_size(log, error));
    result.after = writeAll(port, kWritesAfter, Clock::time_point(), [&](long n) {
        return n % 2 == 0 ? registration(2000000 + n) : receipt(kUsersDuring + n / 2);
    });
    if (!peer && contender.database.rfind("postgres", 0) != 0) {
        result.files = databaseDescriptors(pid, contender.database);
    }
    if (program) {
        program->signalAndWait(SIGTERM);
        std::tie(result.readonlyDuring, result.readonlyAfter) = readonlyLines(log, logged);
    }
    return result;
}

void printWrites(const std::vector<WritesResult>& results, double seconds) {
    std::printf("\nwrites after a descriptor shortage: each server in a process of its own at a limit of %d "
                "descriptors, its users registered and handed a gift (the operator command) before it starts; "
                "once it listens its soft limit is lowered to %d while 16 IPv4 x 64 kept-alive clients press and "
                "%d writers (each from an address of its own, on a kept connection) register users and receive "
                "gifts for %.0f s; then the attack ends, the limit goes back to %d, and %lld s later the %d writers "
                "make %ld registrations and %ld gift receipts at once. \"readonly\": lines of the server's log "
                "naming a read-only database; \"db fds\": the server's descriptors of the SQLite file, its "
                "write-ahead log and shared memory after the writes, how many of them are read-only, and which\n",
                kDescriptorLimit, kShortageLimit, kWriters, seconds, kDescriptorLimit,
                static_cast<long long>(kSettle.count()), kWriters, kWritesAfter - kUsersAfter, kUsersAfter);
    std::printf("target: no write after the shortage fails and no database file is held read-only; during it "
                "writes may fail, but some are answered\n\n");
    std::printf("%-16s | %7s %7s %8s | %6s %6s %8s %9s %9s %9s | %-22s | %-28s | %s\n", "server", "during", "failed",
                "readonly", "after", "failed", "readonly", "writes/s", "p50 ms", "p99 ms", "db fds", "target",
                "attackers");
    for (const WritesResult& result : results) {
        if (!result.why.empty()) {
            std::printf("%-16s | %s\n", result.server.c_str(), result.why.c_str());
            continue;
        }
        auto lines = [](long count) { return count >= 0 ? std::to_string(count) : std::string("-"); };
        std::string files = "-";
        if (result.files.open >= 0) {
            files = std::to_string(result.files.open) + ", " + std::to_string(result.files.readOnly) + " ro";
            if (!result.files.which.empty()) files += " (" + result.files.which + ")";
        }
        std::printf("%-16s | %7ld %7ld %8s | %6ld %6ld %8s %9.0f %s | %-22s | %-28s | %s\n", result.server.c_str(),
                    result.during.done, result.during.failed, lines(result.readonlyDuring).c_str(), result.after.done,
                    result.after.failed, lines(result.readonlyAfter).c_str(), result.after.perSecond,
                    latencyColumns(result.after).c_str(), files.c_str(), verdict(result.judged, met(result)),
                    result.attackers.c_str());
    }
    std::fflush(stdout);
}

void print(const std::vector<Result>& results, double seconds) {
    std::printf("\nmany networks together: each server in a process of its own at a limit of %d descriptors, in a "
                "network whose loopback has MTU 1500; the attackers in processes of their own, each connection "
                "made again as soon as the server ends it; a normal client, one request for the clock per "
                "connection, %.0f s under each attack (after %lld s for the attackers to connect), then SIGTERM "
                "to the server with the attack still on\n",
                kDescriptorLimit, seconds, static_cast<long long>(kWarmUp.count()));
    std::printf("target: no failure (at most 1 %% while trickling), p99 <= %.0f ms, the server's peak memory <= "
                "%.0f MB, and the stop within %.1f s\n\n",
                kTargetP99Ms, kTargetPeakMb, kTargetStopSeconds);
    std::printf("%-38s %-16s | %6s %6s %9s %9s | %8s %6s | %-28s | %s\n", "attack", "server", "done", "failed",
                "p50 ms", "p99 ms", "peak MB", "stop s", "target", "attackers");
    for (const Result& result : results) {
        if (!result.why.empty()) {
            std::printf("%-38s %-16s | %s\n", result.attack->what, result.server.c_str(), result.why.c_str());
            continue;
        }
        char stop[16] = "-";
        if (result.stopSeconds >= 0) std::snprintf(stop, sizeof stop, "%.2f", result.stopSeconds);
        char peak[16] = "-";
        if (result.peakMb > 0) std::snprintf(peak, sizeof peak, "%.1f", result.peakMb);
        std::printf("%-38s %-16s | %6ld %6ld %s | %8s %6s | %-28s | %s\n", result.attack->what,
                    result.server.c_str(), result.figures.done, result.figures.failed,
                    latencyColumns(result.figures).c_str(), peak, stop, verdict(result.judged, met(result)),
                    result.attackers.c_str());
    }
    std::fflush(stdout);
}

// The verdict on one part's rows, when any of them has a target: `metLine`
// when every one met it, `missedLine` otherwise.
template <class Rows>
void judge(const Rows& rows, const std::string& metLine, const std::string& missedLine,
           std::vector<ManyNetworksVerdict>& verdicts) {
    bool judged = false;
    bool allMet = true;
    for (const auto& row : rows) {
        if (!row.judged) continue;
        judged = true;
        allMet = allMet && met(row);
    }
    if (judged) verdicts.push_back({allMet ? metLine : missedLine, allMet});
}

}  // namespace

AttackerProcesses::AttackerProcesses(const std::string& attackName, int port) {
    const NetworkAttack* attack = findAttack(attackName);
    if (!attack) return;
    _keptAlive = attack->behaviour == Behaviour::KeepAlive;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    const int limit = static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20));
    const int perProcess = std::max(1, (limit - kAttackerReserve) / attack->each);
    const int count = static_cast<int>(attack->from().size());
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    for (int first = 0; first < count; first += perProcess) {
        _processes.push_back(std::make_unique<test::Program>(
            self,
            std::vector<std::string>{"--attacker", attack->name, std::to_string(port), std::to_string(first),
                                     std::to_string(std::min(perProcess, count - first))},
            0));
    }
}

AttackerProcesses::~AttackerProcesses() {
    stop();
}

bool AttackerProcesses::waitConnected() {
    bool all = !_processes.empty();
    for (auto& process : _processes) all = process->readLine() == "connected" && all;
    return all;
}

std::string AttackerProcesses::stop() {
    if (_processes.empty()) return "";
    long made = 0;
    long ended = 0;
    for (auto& process : _processes) {
        process->signalAndWait(SIGTERM);
        long m = 0;
        long e = 0;
        if (std::sscanf(process->out().c_str(), "%ld %ld", &m, &e) == 2) {
            made += m;
            ended += e;
        }
    }
    const size_t processes = _processes.size();
    _processes.clear();
    return std::to_string(made) + (_keptAlive ? " answered, " : " connections made, ") + std::to_string(ended) +
           " ended by the server (" + std::to_string(processes) + " processes)";
}

std::vector<ManyNetworksVerdict> runManyNetworks(const ManyNetworksOptions& options, std::string* why) {
    std::vector<Contender> contenders = {{"game SQLite", options.server, options.sqlite}};
    if (!options.postgres.empty()) contenders.push_back({"game PostgreSQL", options.server, options.postgres});
    if (!options.baseline.empty()) contenders.push_back({"earlier SQLite", options.baseline, options.sqlite + "-earlier"});
    contenders.push_back({"peer", "", ""});
    std::vector<std::string> ipv6;
    for (const NetworkAttack& attack : kAttacks) {
        if (!attack.ipv6) continue;
        ipv6 = attack.from();
        ipv6.push_back(attack.normal);
    }
    std::vector<Result> results;
    std::vector<WritesResult> writes;
    const std::string folder = std::filesystem::path(options.sqlite).parent_path().string();
    *why = test::inPrivateNetwork(ipv6, [&] {
        for (const NetworkAttack& attack : kAttacks) {
            if (!options.only.empty() && options.only != attack.name) continue;
            for (const Contender& contender : contenders) {
                results.push_back(runOne(attack, contender, options.seconds));
                const Result& last = results.back();
                if (!last.why.empty()) {
                    std::printf("  %s, %s: %s\n", attack.name, contender.name.c_str(), last.why.c_str());
                } else {
                    std::printf("  %s, %s: %ld done, %ld failed\n", attack.name, contender.name.c_str(),
                                last.figures.done, last.figures.failed);
                }
                std::fflush(stdout);
            }
        }
        if (!options.only.empty() && options.only != kWritesAfterShortage) return;
        for (size_t i = 0; i < contenders.size(); ++i) {
            // A SQLite database of its own, named as deployed.
            Contender contender = contenders[i];
            if (!contender.program.empty() && contender.database.rfind("postgres", 0) != 0) {
                contender.database = folder + "/shortage-" + std::to_string(i) + "/server.db";
            }
            writes.push_back(writesAfterShortage(contender, static_cast<int>(i), folder, options.seconds));
            const WritesResult& last = writes.back();
            if (!last.why.empty()) {
                std::printf("  %s, %s: %s\n", kWritesAfterShortage, contender.name.c_str(), last.why.c_str());
            } else {
                std::printf("  %s, %s: during the shortage %ld done, %ld failed; after it %ld done, %ld failed\n",
                            kWritesAfterShortage, contender.name.c_str(), last.during.done, last.during.failed,
                            last.after.done, last.after.failed);
            }
            std::fflush(stdout);
        }
    });
    if (!why->empty()) return {};
    if (!results.empty()) print(results, options.seconds);
    if (!writes.empty()) printWrites(writes, options.seconds);
    // Only what ran is judged: a part that --only left out has no verdict.
    const std::string on = options.postgres.empty() ? "on SQLite" : "on both databases";
    std::vector<ManyNetworksVerdict> verdicts;
    // The attack that ran, by name, when --only chose one.
    std::string attacks;
    for (const NetworkAttack& attack : kAttacks) {
        if (options.only == attack.name) attacks = std::string(" (only the attack ") + attack.name + ")";
    }
    judge(results, "the targets for many networks together were met" + attacks + " " + on,
          "FAILED: a target for many networks together was missed" + attacks, verdicts);
    judge(writes, "the target for writes after a descriptor shortage was met " + on,
          "FAILED: the target for writes after a descriptor shortage was missed", verdicts);
    return verdicts;
}

std::vector<std::string> manyNetworksParts() {
    std::vector<std::string> names;
    for (const NetworkAttack& attack : kAttacks) names.emplace_back(attack.name);
    names.emplace_back(kWritesAfterShortage);
    return names;
}

int attackerMain(int argc, char** argv) {
    if (argc < 4) return 2;
    const NetworkAttack* attack = findAttack(argv[0]);
    if (!attack) return 2;
    const int port = std::atoi(argv[1]);
    const size_t first = std::strtoul(argv[2], nullptr, 10);
    const size_t count = std::strtoul(argv[3], nullptr, 10);
    std::vector<std::string> all = attack->from();
    if (first >= all.size()) return 2;
    std::vector<std::string> mine(all.begin() + static_cast<std::ptrdiff_t>(first),
                                  all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), first + count)));
    // Only sigwait takes the signal that ends the attack.
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &end, nullptr);
    const std::string host = attack->ipv6 ? "::1" : "127.0.0.1";
    long made = 0;
    long ended = 0;
    int received = 0;
    // Says once every connection has been made (within a bound), then goes
    // on until the signal.
    auto connected = [](const auto& ready) {
        for (int i = 0; i < 1200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::printf("connected\n");
        std::fflush(stdout);
    };
    if (attack->behaviour == Behaviour::KeepAlive) {
        test::KeepAliveClients clients(port, mine, attack->each, std::chrono::milliseconds(attack->intervalMs),
                                       host.c_str());
        connected([&] { return clients.allStarted(); });
        sigwait(&end, &received);
        made = clients.answered();
        ended = clients.closed();
    } else {
        const bool trickle = attack->behaviour == Behaviour::Trickle;
        std::string request = "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\n\r\n";
        if (!trickle) {
            request.clear();
            for (int k = 0; k < kNeverReadRequests; ++k) request += "GET /support/credit.html HTTP/1.1\r\nHost: x\r\n\r\n";
        }
        test::AttackClients clients(port, host, mine, attack->each, request,
                                    std::chrono::milliseconds(trickle ? 1000 : 0),
                                    std::chrono::milliseconds(trickle ? 0 : 1000));
        connected([&] { return clients.allMade(); });
        sigwait(&end, &received);
        made = clients.made();
        ended = clients.ended();
    }
    std::printf("%ld %ld\n", made, ended);
    std::fflush(stdout);
    return 0;
}

}  // namespace velloria::bench
