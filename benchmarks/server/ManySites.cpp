/*
 * Measures the game server, an optional earlier build and a peer server under load from many
 * loopback source addresses at once, on SQLite and, when given, PostgreSQL. runManySites registers
 * users for each contender with prepare, launches it with start, then for each address count and
 * workload runs several rounds. Each round calls fromManySites once per running server,
 * alternating their order between rounds. fromManySites opens sites x kEach keep-alive
 * connections, one thread each, and returns per-kind Figures. printBlock then prints medians,
 * spreads and per-round ratios; the returned outcome is marked failed only when the game server
 * itself could not be set up or started.
 */
#include "ManySites.h"

#include "LoadClients.h"
#include "ManyNetworks.h"
#include "NormalClient.h"
#include "OpenDatabase.h"
#include "PeerServer.h"
#include "Program.h"
#include "UsersWithGifts.h"

#include <httplib.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velloria::bench {

namespace {

// With two kinds, kindOf gives connections 0 and 1 of each address the first kind and 2 and 3 the
// second.
constexpr int kEach = 4;                        // keep-alive connections from each address
// runManySites clamps the address count to 1..254, so the last octet stays within that range.
const char* const kSiteFormat = "127.0.50.%d";  // from 1 to the number of addresses
// How long each load runs before its requests count: connections are made
// and a PostgreSQL pool fills.
constexpr double kUnmeasuredSeconds = 0.5;

// One kind of request, as one server is asked it.
struct Request {
    // Printed in each round's line, and paired with the figures of the same index.
    const char* name;
    // For the peer this is "/constant" whatever the kind.
    std::string path;
    // Given the shared request counter; gift checks use it to pick a user modulo the user count,
    // registrations ignore it.
    std::function<std::string(long n)> body;
};

// The kinds of request the connections send: with two, the first half of
// each address's connections send the first, the others the second.
struct Workload {
    const char* name;
    // Each value indexes kKindNames and chooses the Request that runManySites builds for that
    // kind.
    std::vector<int> kinds;  // 0: gift check, 1: registration
};

// Each of these runs for every address count on every store.
const Workload kWorkloads[] = {
    {"gift checks", {0}},
    {"registrations", {1}},
    {"gift checks and registrations together", {0, 1}},
};
// Indexed by the numbers in Workload::kinds.
const char* const kKindNames[] = {"gift check", "registration"};

// One server of the comparison, in a process of its own.
struct Contender {
    std::string name;     // "game", "baseline", "peer"
    std::string program;  // empty for the peer
    std::string database;
    // On PostgreSQL the baseline copies the game's tag and users instead of registering its own.
    long run = 0;  // the tag of its users' UUIDs
    std::vector<int64_t> users;
    // At most one of process and peer is set: process for a program, peer when program is empty.
    std::unique_ptr<test::Program> process;
    std::unique_ptr<PeerProcess> peer;
    // Greater than zero only after start succeeded.
    int port = 0;
    std::string why;  // it could not be set up or did not start
};

// Returns -1 when getloadavg gives no sample; printBlock leaves negative values out of the spread.
double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The `sites` x kEach connections, each sending its kind of request as soon
// as the last was answered, for kUnmeasuredSeconds and then `seconds`: the
// figures of each kind (in the order of `kinds`) for the requests begun in
// that time.
std::vector<Figures> fromManySites(int port, const std::vector<Request>& kinds, double seconds, int sites) {
    const std::vector<std::string> from = test::numbered(kSiteFormat, sites);
    const int connections = sites * kEach;
    // One vector per connection, so threads record without locking; they are merged by kind after
    // the join.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    std::vector<long> failed(static_cast<size_t>(connections), 0);
    std::mutex mutex;
    std::condition_variable go;
    // ready and started are guarded by mutex; measureFrom and deadline are written under it before
    // started is set, so every thread reads them only after its wait sees started.
    int ready = 0;
    bool started = false;
    Clock::time_point measureFrom;
    Clock::time_point deadline;
    // Shared by all threads, so every request body gets its own n.
    std::atomic<long> counter{0};
    // With kinds.size() 2 and kEach 4: c%4 of 0 and 1 gives 0*2/4 and 1*2/4, both 0; c%4 of 2 and
    // 3 gives 4/4 and 6/4, both 1. With one kind it is always 0.
    auto kindOf = [&kinds](int c) { return static_cast<size_t>(c % kEach) * kinds.size() / kEach; };
    std::vector<std::thread> threads;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            // Connections 0..3 come from the first address, 4..7 from the second, and so on.
            const std::string& address = from[static_cast<size_t>(c / kEach)];
            const Request& request = kinds[kindOf(c)];
            httplib::Client http("127.0.0.1", port);
            http.set_socket_options([&address](int socket) {
                sockaddr_storage local{};
                const socklen_t size = test::socketAddress(address.c_str(), 0, &local);
                bind(socket, reinterpret_cast<sockaddr*>(&local), size);
            });
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_connection_timeout(30);
            http.set_read_timeout(30);
            http.set_write_timeout(30);
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(8192);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                // The same condition variable serves both directions: this notify wakes the main
                // thread counting ready, and the wait sleeps until the main thread sets started.
                go.wait(lock, [&] { return started; });
            }
            // Start is taken before each request, so a request begun just before the deadline
            // still runs and counts even if answered after it.
            for (Clock::time_point start = Clock::now(); start < deadline; start = Clock::now()) {
                const httplib::Result result =
                    http.Post(request.path, request.body(counter++), "application/x-www-form-urlencoded");
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                // No result, or any status other than 200, counts as failed.
                const bool answered = result && result->status == 200;
                // Requests begun in the unmeasured lead-in are sent but counted nowhere.
                if (start >= measureFrom) {
                    if (answered) {
                        mine.push_back(ms);
                    } else {
                        ++failed[static_cast<size_t>(c)];
                    }
                }
                // No connection: tried again a moment later, not in a spin.
                if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits until every thread has built its client and is blocked on started, so all begin at
        // the same measureFrom.
        go.wait(lock, [&] { return ready == connections; });
        measureFrom = Clock::now() +
                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kUnmeasuredSeconds));
        deadline = measureFrom + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        started = true;
    }
    // Notified after the lock is released, so woken threads need not wait for it.
    go.notify_all();
    for (std::thread& thread : threads) thread.join();

    std::vector<Figures> all;
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::vector<double> mine;
        long kindFailed = 0;
        for (int c = 0; c < connections; ++c) {
            if (kindOf(c) != k) continue;
            mine.insert(mine.end(), latencies[static_cast<size_t>(c)].begin(), latencies[static_cast<size_t>(c)].end());
            kindFailed += failed[static_cast<size_t>(c)];
        }
        // Only the measured seconds are passed, so the lead-in does not lower the rate.
        all.push_back(figuresOf(mine, kindFailed, seconds));
    }
    return all;
}

// Registers the users with gifts of `contender` in its database; false, with
// `why` set, when that fails.
bool prepare(Contender& contender) {
    // Any exception from opening the database or registering users is turned into why rather than
    // ending the benchmark.
    try {
        std::unique_ptr<Database> database = openDatabase(contender.database);
        contender.users = prepareUsers(*database, contender.run);
    } catch (const std::exception& error) {
        contender.why = std::string("its users could not be set up: ") + error.what();
        return false;
    }
    return true;
}

// Starts the contender's process; false, with `why` set, when it does not start.
bool start(Contender& contender, const std::string& log) {
    // An empty program means the peer, run in its own process at the same descriptor limit.
    if (contender.program.empty()) {
        contender.peer = std::make_unique<PeerProcess>(kDescriptorLimit, "127.0.0.1");
        contender.port = contender.peer->port();
    } else {
        // The server as deployed, its log (standard error) in a file: a pipe
        // that nobody reads until the end could fill and hold it up.
        contender.process = std::make_unique<test::Program>(
            "/bin/sh",
            std::vector<std::string>{"-c", "exec \"$@\" 2>\"$0\"", log, contender.program, "serve", "--database",
                                     contender.database, "--port", "0", "--listen", "127.0.0.1"},
            kDescriptorLimit);
        // The port is parsed from the first line the server writes to standard output; a port of 0
        // or less counts as not started.
        contender.port = test::listeningOn(contender.process->readLine()).port;
    }
    if (contender.port > 0) return true;
    contender.why = "did not start";
    if (contender.process) {
        // Killed before reading the log, so the log is complete and the process is gone before it
        // is dropped.
        contender.process->signalAndWait(SIGKILL);
        std::ifstream file(log);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // Only the log's first line is appended to why.
        if (!said.empty()) contender.why += ": " + said.substr(0, said.find('\n'));
    }
    // A contender that failed to start holds no process, so stop on it does nothing.
    contender.process.reset();
    contender.peer.reset();
    return false;
}

void stop(Contender& contender) {
    // Does nothing for a contender that never started; runManySites calls it on all of them.
    if (contender.process) contender.process->signalAndWait(SIGTERM);
    contender.process.reset();
    contender.peer.reset();
}

// Takes a copy so sorting leaves the caller's order alone; expects at least one value, which
// spread guarantees. For {1, 3, 5, 7}: (3 + 5) / 2 = 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of `values` and their spread, e.g. "4123 (3900-4400)"; "-" when
// there is none.
std::string spread(const std::vector<double>& values, int decimals) {
    if (values.empty()) return "-";
    char text[80];
    const auto [least, most] = std::minmax_element(values.begin(), values.end());
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, median(values), decimals, *least, decimals, *most);
    return text;
}

// The figures of one server (rounds x kinds).
using Rounds = std::vector<std::vector<Figures>>;

// figures is indexed like contenders; each round holds one Figures per kind of the workload.
void printBlock(const char* store, int sites, const Workload& workload, const std::vector<const Contender*>& contenders,
                const std::vector<Rounds>& figures, const std::vector<double>& loads) {
    std::vector<double> known;
    for (double load : loads) {
        if (load >= 0) known.push_back(load);
    }
    std::printf(
        "\n%s, %d addresses, %s: the median of %zu rounds (least-most); load average (1 min) at the rounds' "
        "start %s\n",
        store, sites, workload.name, loads.size(), spread(known, 1).c_str());
    std::printf("%-30s | %22s | %24s | %24s | %6s\n", "server, request", "req/s", "p50 ms", "p99 ms", "failed");
    for (size_t c = 0; c < contenders.size(); ++c) {
        for (size_t k = 0; k < workload.kinds.size(); ++k) {
            std::vector<double> perSecond;
            std::vector<double> p50;
            std::vector<double> p99;
            long failed = 0;
            for (const std::vector<Figures>& round : figures[c]) {
                const Figures& one = round[k];
                failed += one.failed;
                perSecond.push_back(one.perSecond);
                // A round with no answered request still adds its rate and failures, but no
                // latencies.
                if (one.done == 0) continue;
                p50.push_back(one.p50);
                p99.push_back(one.p99);
            }
            const std::string label = contenders[c]->name + ", " + kKindNames[workload.kinds[k]];
            std::printf("%-30s | %22s | %24s | %24s | %6ld\n", label.c_str(), spread(perSecond, 0).c_str(),
                        spread(p50, 2).c_str(), spread(p99, 2).c_str(), failed);
        }
    }
    // Each ratio is taken within a round, where both servers met the same
    // load on the machine, then the median of the rounds.
    std::printf("%-30s | %22s | %24s | %24s |\n", "ratio, request", "req/s", "p50", "p99");
    // A rate ratio needs requests done by the divisor; latency ratios need both sides to have
    // some. Latencies below 1e-9 ms are floored there to avoid division by zero.
    auto ratios = [&](size_t a, size_t b) {
        for (size_t k = 0; k < workload.kinds.size(); ++k) {
            std::vector<double> perSecond;
            std::vector<double> p50;
            std::vector<double> p99;
            for (size_t r = 0; r < figures[a].size(); ++r) {
                const Figures& x = figures[a][r][k];
                const Figures& y = figures[b][r][k];
                if (y.done > 0) perSecond.push_back(x.perSecond / y.perSecond);
                if (x.done == 0 || y.done == 0) continue;
                p50.push_back(x.p50 / std::max(y.p50, 1e-9));
                p99.push_back(x.p99 / std::max(y.p99, 1e-9));
            }
            const std::string label =
                contenders[a]->name + " / " + contenders[b]->name + ", " + kKindNames[workload.kinds[k]];
            std::printf("%-30s | %22s | %24s | %24s |\n", label.c_str(), spread(perSecond, 3).c_str(),
                        spread(p50, 2).c_str(), spread(p99, 2).c_str());
        }
    };
    // The peer is last; with a baseline, the game and the baseline are first.
    const size_t peer = contenders.size() - 1;
    // With game, baseline and peer this prints game/peer, baseline/peer and then game/baseline;
    // with two running servers only the first over the last.
    for (size_t c = 0; c < peer; ++c) ratios(c, peer);
    if (peer == 2) ratios(0, 1);
    std::fflush(stdout);
}

}  // namespace

ManySitesOutcome runManySites(const ManySitesOptions& options) {
    // At least one round, even when zero or a negative number is asked for.
    const int rounds = std::max(1, options.rounds);
    std::vector<int> addresses;
    for (int sites : options.addresses) addresses.push_back(std::clamp(sites, 1, 254));
    // Defaults to 64 addresses when none are given.
    if (addresses.empty()) addresses.push_back(64);
    std::string counts;
    for (size_t i = 0; i < addresses.size(); ++i) counts += (i == 0 ? "" : ", ") + std::to_string(addresses[i]);
    std::printf(
        "\nmany sites at once: %s loopback addresses (from 127.0.50.1) x %d keep-alive connections, each "
        "request sent as soon as the last is answered: gift checks (of %d registered users with %d gifts "
        "each), registrations (a fresh UUID each), and both together (half of each address's connections "
        "each); each server in a process of its own at a limit of %d descriptors (the game server as "
        "deployed: its cap per address on, so that each address holds at most its fair share of the "
        "workers), the peer answering a constant to the same requests; %d rounds of %.1f s for each figure "
        "(after %.1f s unmeasured), the servers' order reversed every other round\n",
        counts.c_str(), kEach, kUsers, kGiftsPerUser, kDescriptorLimit, rounds, options.seconds, kUnmeasuredSeconds);
    std::printf("game: %s\n", options.program.c_str());
    if (!options.baseline.empty()) std::printf("baseline: %s\n", options.baseline.c_str());
    std::fflush(stdout);

    // This run's own UUIDs, also in a database that earlier runs wrote to.
    const long tag = static_cast<long>(
        (static_cast<unsigned long>(std::time(nullptr)) ^ (static_cast<unsigned long>(getpid()) << 8)) & 0x3fffffff);
    // Registrations stay fresh across servers that share a database.
    std::atomic<long> registration{0};
    struct Store {
        const char* name;
        bool postgres;
    };
    std::vector<Store> stores = {{"SQLite", false}};
    if (!options.postgres.empty()) stores.push_back({"PostgreSQL", true});
    std::vector<std::string> measured;
    std::vector<std::string> problems;
    bool failed = false;
    // Each contender that registers its own users takes the next tag after the registration tag.
    long run = tag + 1;
    for (const Store& store : stores) {
        // Two contenders without a baseline, three with one; the peer is always last.
        std::vector<Contender> contenders(options.baseline.empty() ? 2 : 3);
        contenders[0].name = "game";
        contenders[0].program = options.program;
        if (!options.baseline.empty()) {
            contenders[1].name = "baseline";
            contenders[1].program = options.baseline;
        }
        contenders.back().name = "peer";
        // Leaves out the peer, which has no database to prepare.
        for (size_t c = 0; c + 1 < contenders.size(); ++c) {
            Contender& contender = contenders[c];
            // On SQLite a database of its own for each program, set up alike;
            // on PostgreSQL one for both.
            contender.database =
                store.postgres ? options.postgres : options.folder + "/many-sites-" + contender.name + ".db";
            // On PostgreSQL the baseline shares the game's database, so it reuses the game's users
            // and copies its failure instead of registering again.
            if (store.postgres && c > 0) {
                contender.run = contenders[0].run;
                contender.users = contenders[0].users;
                contender.why = contenders[0].why;
            } else {
                contender.run = run++;
                prepare(contender);
            }
        }
        // The peer is sent the game's requests.
        contenders.back().run = contenders[0].run;
        contenders.back().users = contenders[0].users;
        for (Contender& contender : contenders) {
            // Only contenders whose users were prepared are started; any remaining why is
            // reported, and the game's makes the whole outcome failed.
            if (contender.why.empty()) {
                start(contender, options.folder + "/many-sites-" + contender.name + "-" + store.name + ".log");
            }
            if (!contender.why.empty()) {
                std::printf("  %s, %s: %s\n", store.name, contender.name.c_str(), contender.why.c_str());
                problems.push_back(contender.name + " on " + store.name + ": " + contender.why);
                if (contender.name == "game") failed = true;
            }
        }
        std::vector<const Contender*> running;
        for (const Contender& contender : contenders) {
            if (contender.why.empty()) running.push_back(&contender);
        }
        // A comparison needs the game and at least one other server; otherwise this store is
        // stopped and not listed as measured.
        if (running.size() < 2 || running.front()->name != "game") {
            for (Contender& contender : contenders) stop(contender);
            continue;
        }
        for (int sites : addresses) {
            for (const Workload& workload : kWorkloads) {
                std::vector<Rounds> figures(running.size());
                std::vector<double> loads;
                for (int r = 0; r < rounds; ++r) {
                    loads.push_back(loadAverage());
                    for (size_t turn = 0; turn < running.size(); ++turn) {
                        // With three servers, even rounds run 0, 1, 2 and odd rounds 2, 1, 0, so
                        // no server always runs first.
                        const size_t c = r % 2 == 0 ? turn : running.size() - 1 - turn;
                        const Contender& contender = *running[c];
                        const bool peer = contender.program.empty();
                        std::vector<Request> kinds;
                        for (int kind : workload.kinds) {
                            if (kind == 0) {
                                kinds.push_back(
                                    {kKindNames[kind], peer ? "/constant" : "/api/getowabi.php", [&contender](long n) {
                                         return giftCheckOf(contender.users, contender.run,
                                                            static_cast<size_t>(n) % contender.users.size());
                                     }});
                            } else {
                                kinds.push_back(
                                    {kKindNames[kind], peer ? "/constant" : "/api/create_user.php",
                                     [&registration, tag](long) { return "uuid=" + uuidFor(tag, registration++); }});
                            }
                        }
                        // Figures are stored under the server's index c, not its turn, so
                        // printBlock pairs rounds by server.
                        figures[c].push_back(fromManySites(contender.port, kinds, options.seconds, sites));
                        std::string line;
                        for (size_t k = 0; k < kinds.size(); ++k) {
                            const Figures& one = figures[c].back()[k];
                            char text[160];
                            std::snprintf(text, sizeof text, "%s%s %.0f/s, p50 %.2f ms, p99 %.2f ms, %ld failed",
                                          k == 0 ? "" : "; ", kinds[k].name, one.perSecond, one.p50, one.p99,
                                          one.failed);
                            line += text;
                        }
                        std::printf("  %s, %d addresses, %s, round %d, %s: %s (load average %.1f)\n", store.name, sites,
                                    workload.name, r + 1, contender.name.c_str(), line.c_str(), loadAverage());
                        std::fflush(stdout);
                    }
                }
                // One block per address count and workload, after all of its rounds.
                printBlock(store.name, sites, workload, running, figures, loads);
            }
        }
        for (Contender& contender : contenders) stop(contender);
        // Reached only when the comparison ran; the store's name then appears in the outcome line.
        measured.push_back(store.name);
    }

    ManySitesOutcome outcome;
    outcome.failed = failed;
    std::string on;
    for (size_t i = 0; i < measured.size(); ++i) on += (i == 0 ? "" : " and ") + measured[i];
    // The failed prefix is used only when the game could not be set up or started on some store;
    // the other servers' problems are appended either way.
    outcome.line = failed ? "FAILED: many sites at once:" : "many sites at once (figures for comparison, no target):";
    outcome.line += measured.empty() ? " not measured" : " measured on " + on;
    for (const std::string& problem : problems) outcome.line += "; " + problem;
    return outcome;
}

}  // namespace velloria::bench
