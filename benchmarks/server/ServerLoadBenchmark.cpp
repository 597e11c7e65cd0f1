// Load on the game server over loopback: each endpoint with 1, 64 and 512
// concurrent connections for a few seconds, on SQLite and on PostgreSQL,
// reporting requests per second and the median and 99th-percentile latency.
//
// Peer: a bare cpp-httplib server in this process that answers every request
// with a constant, with the same worker threads, timeouts and listening queue as
// the game server, loaded by the same client with the same method and body right
// before each figure of the game server. The ratio shows what the game server's
// own work (form checks, database, JSON, pages) costs on top of the HTTP library
// and the client.
//
//   server_load_benchmark [--seconds N] [--postgres URI]
// Without --postgres it starts a throwaway cluster (scripts/postgres-cluster.sh,
// with fsync on). The exit status is 1 when any request at 512 connections failed.
#include "Database.h"
#include "OpenDatabase.h"
#include "Server.h"

#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUsers = 2000;
constexpr int kGiftsPerUser = 20;
const int kConcurrency[] = {1, 64, 512};

struct Figures {
    double perSecond = 0;
    double p50 = 0;  // milliseconds
    double p99 = 0;
    long failed = 0;
    long done = 0;
};

// What one request of an endpoint sends; `n` numbers the request across threads.
struct Endpoint {
    const char* name;
    bool post;
    std::string path;
    std::function<std::string(long n)> body;
};

std::string uuidFor(long run, long n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-BE4C-4000-8000-%012lX", run, n);
    return text;
}

// Runs `clients` connections, each sending requests back to back until the time
// is up, and gathers every latency.
Figures load(int port, const Endpoint& endpoint, int clients, double seconds) {
    std::atomic<long> counter{0};
    std::atomic<long> failed{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    bool started = false;
    Clock::time_point deadline;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_connection_timeout(60);
            http.set_read_timeout(60);
            http.set_write_timeout(60);
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(4096);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                go.wait(lock, [&] { return started; });
            }
            while (Clock::now() < deadline) {
                long n = counter++;
                Clock::time_point begin = Clock::now();
                httplib::Result result = endpoint.post
                                             ? http.Post(endpoint.path, endpoint.body(n), "application/x-www-form-urlencoded")
                                             : http.Get(endpoint.path);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                if (!result || result->status != 200) {
                    ++failed;
                    continue;
                }
                mine.push_back(ms);
            }
        });
    }
    Clock::time_point begin;
    {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return ready == clients; });
        begin = Clock::now();
        deadline = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        started = true;
    }
    go.notify_all();
    for (auto& thread : threads) thread.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> all;
    for (auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.done = static_cast<long>(all.size());
    figures.failed = failed;
    figures.perSecond = static_cast<double>(all.size()) / elapsed;
    if (!all.empty()) {
        figures.p50 = all[all.size() / 2];
        figures.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

// The peer: the HTTP library alone, set up as the game server sets it up.
class ConstantServer {
  public:
    ConstantServer() {
        auto answer = [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain; charset=utf-8");
        };
        _http.Get("/constant", answer);
        _http.Post("/constant", answer);
        _http.set_payload_max_length(velloria::Server::kMaxBodyBytes);
        _http.set_read_timeout(5, 0);
        _http.set_write_timeout(5, 0);
        _http.set_keep_alive_timeout(5);
        _http.set_tcp_nodelay(true);
        const size_t threads = static_cast<size_t>(velloria::ServerOptions().threads);
        _http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        _http.set_socket_options([this](int socket) {
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            _socket = socket;
        });
        _port = _http.bind_to_any_port("127.0.0.1");
        ::listen(_socket, 1024);
        _thread = std::thread([this] { _http.listen_after_bind(); });
        while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ConstantServer() {
        _http.stop();
        _thread.join();
    }
    int port() const { return _port; }

  private:
    httplib::Server _http;
    std::thread _thread;
    int _socket = -1;
    int _port = 0;
};

// Users with gifts waiting, so that every gift check finds one and every receipt
// marks a gift that was pending.
std::vector<int64_t> prepare(velloria::Database& database, long run) {
    std::vector<int64_t> users;
    for (int i = 0; i < kUsers; ++i) users.push_back(database.registerUser(uuidFor(run, 900000000 + i)));
    for (int g = 0; g < kGiftsPerUser; ++g) database.addGift({"Sorry", "For the wait", 50, 0});
    return users;
}

void printRow(const char* endpoint, const char* store, int clients, const Figures& ours, const Figures& peer) {
    std::printf("%-13s %-10s %5d | %9.0f %8.2f %8.2f %6ld | %9.0f %8.2f %8.2f | %6.3f %7.2f %7.2f\n", endpoint, store,
                clients, ours.perSecond, ours.p50, ours.p99, ours.failed, peer.perSecond, peer.p50, peer.p99,
                ours.perSecond / std::max(peer.perSecond, 1e-9), ours.p50 / std::max(peer.p50, 1e-9),
                ours.p99 / std::max(peer.p99, 1e-9));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    std::string postgres;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i];
        if (name == "--seconds") seconds = std::atof(argv[i + 1]);
        if (name == "--postgres") postgres = argv[i + 1];
    }
    // Both ends of 512 connections, and the server's database files, in one process.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const std::string cluster = "/tmp/velloria-bench-pg-" + std::to_string(getpid());
    if (postgres.empty()) {
        std::string start = std::string("bash ") + VELLORIA_CLUSTER_SCRIPT + " start " + cluster + " --durable";
        if (std::system(start.c_str()) != 0) {
            std::fprintf(stderr, "server_load_benchmark: no PostgreSQL cluster; give --postgres URI\n");
            return 2;
        }
        postgres = "postgresql:///postgres?host=" + cluster + "&user=postgres";
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velloria-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    std::printf("game server load, %.1f s per figure, %u hardware threads, server workers %d\n", seconds,
                std::thread::hardware_concurrency(), velloria::ServerOptions().threads);
    std::printf("peer: bare cpp-httplib server answering a constant, same settings, same client\n");
    std::printf("ratio: game server / peer (req/s: higher is better; latency: lower is better)\n\n");
    std::printf("%-13s %-10s %5s | %9s %8s %8s %6s | %9s %8s %8s | %6s %7s %7s\n", "endpoint", "database", "conns",
                "req/s", "p50 ms", "p99 ms", "failed", "peer req/s", "p50 ms", "p99 ms", "req/s", "p50", "p99");

    int failedAt512 = 0;
    {
        ConstantServer peerServer;

        struct Store {
            const char* name;
            std::string address;
        };
        const Store stores[] = {{"SQLite", (folder / "server.db").string()}, {"PostgreSQL", postgres}};
        long run = 1;
        for (const Store& store : stores) {
            std::unique_ptr<velloria::Database> database = velloria::openDatabase(store.address);
            std::vector<int64_t> users = prepare(*database, run);
            const int64_t firstGift = database->oldestPendingGift(users.front())->number;
            velloria::Server server(*database);
            if (!server.start()) return 2;

            std::atomic<long> receipt{0};
            const long receipts = static_cast<long>(users.size()) * kGiftsPerUser;
            const Endpoint endpoints[] = {
                {"create_user", true, "/api/create_user.php",
                 [run](long n) { return "uuid=" + uuidFor(run, n); }},
                {"getowabi", true, "/api/getowabi.php",
                 [&](long n) { return "uno=" + std::to_string(users[static_cast<size_t>(n) % users.size()]); }},
                {"retowabi", true, "/api/retowabi.php",
                 [&](long) {
                     long k = receipt++ % receipts;
                     int64_t user = users[static_cast<size_t>(k) % users.size()];
                     int64_t gift = firstGift + k / static_cast<long>(users.size());
                     return "uno=" + std::to_string(user) + "&ono=" + std::to_string(gift);
                 }},
                {"gettime", false, "/api/gettime.php", nullptr},
                {"support", false, "/support/support.php?lang=ja", nullptr},
            };
            for (const Endpoint& endpoint : endpoints) {
                Endpoint constant = endpoint;
                constant.path = "/constant";
                for (int clients : kConcurrency) {
                    Figures peer = load(peerServer.port(), constant, clients, seconds);
                    Figures ours = load(server.port(), endpoint, clients, seconds);
                    printRow(endpoint.name, store.name, clients, ours, peer);
                    if (clients == 512) failedAt512 += static_cast<int>(ours.failed);
                }
            }
            server.stop();
            ++run;
        }
    }
    std::filesystem::remove_all(folder);
    if (postgres.find(cluster) != std::string::npos) {
        std::string stop = std::string("bash ") + VELLORIA_CLUSTER_SCRIPT + " stop " + cluster;
        std::system(stop.c_str());
    }
    if (failedAt512 > 0) {
        std::printf("FAILED: %d requests failed at 512 connections\n", failedAt512);
        return 1;
    }
    std::printf("no request failed at 512 connections\n");
    return 0;
}
