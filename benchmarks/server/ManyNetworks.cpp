#include "ManyNetworks.h"

#include "LoadClients.h"
#include "NormalClient.h"
#include "PeerServer.h"
#include "PrivateNetwork.h"
#include "Program.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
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
           result.figures.p99 <= kTargetP99Ms && result.peakMb <= kTargetPeakMb &&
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
        char stop[16] = "-";
        if (result.stopSeconds >= 0) std::snprintf(stop, sizeof stop, "%.2f", result.stopSeconds);
        std::printf("%-38s %-16s | %6ld %6ld %9.2f %9.2f | %8.1f %6s | %-28s | %s\n", result.attack->what,
                    result.server.c_str(), result.figures.done, result.figures.failed, result.figures.p50,
                    result.figures.p99, result.peakMb, stop,
                    !result.why.empty() ? result.why.c_str() : verdict(result.judged, met(result)),
                    result.attackers.c_str());
    }
    std::fflush(stdout);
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

bool runManyNetworks(const ManyNetworksOptions& options, std::string* why) {
    std::vector<Contender> contenders = {{"game SQLite", test::serverProgram(), options.sqlite}};
    if (!options.postgres.empty()) contenders.push_back({"game PostgreSQL", test::serverProgram(), options.postgres});
    if (!options.baseline.empty()) contenders.push_back({"earlier SQLite", options.baseline, options.sqlite + "-earlier"});
    contenders.push_back({"peer", "", ""});
    std::vector<std::string> ipv6;
    for (const NetworkAttack& attack : kAttacks) {
        if (!attack.ipv6) continue;
        ipv6 = attack.from();
        ipv6.push_back(attack.normal);
    }
    std::vector<Result> results;
    *why = test::inPrivateNetwork(ipv6, [&] {
        for (const NetworkAttack& attack : kAttacks) {
            if (!options.only.empty() && options.only != attack.name) continue;
            for (const Contender& contender : contenders) {
                results.push_back(runOne(attack, contender, options.seconds));
                std::printf("  %s, %s: %ld done, %ld failed\n", attack.name, contender.name.c_str(),
                            results.back().figures.done, results.back().figures.failed);
                std::fflush(stdout);
            }
        }
    });
    if (!why->empty()) return true;
    print(results, options.seconds);
    bool all = true;
    for (const Result& result : results) {
        if (result.judged) all = all && met(result);
    }
    return all;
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
