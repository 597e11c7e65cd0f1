#pragma once

// A normal client under load, as the server benchmark measures it: each
// request on a new connection, at a player's pace, with its latency and
// whether it was answered.
#include "LoadClients.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velloria::bench {

using Clock = std::chrono::steady_clock;

struct Figures {
    double perSecond = 0;
    double p50 = 0;  // milliseconds
    double p99 = 0;
    long failed = 0;
    long done = 0;
};

// The figures of the requests answered in `seconds`, from their latencies in
// milliseconds (sorted here), and of those that failed.
inline Figures figuresOf(std::vector<double>& latencies, long failed, double seconds) {
    std::sort(latencies.begin(), latencies.end());
    Figures figures;
    figures.done = static_cast<long>(latencies.size());
    figures.failed = failed;
    figures.perSecond = static_cast<double>(latencies.size()) / seconds;
    if (!latencies.empty()) {
        figures.p50 = latencies[latencies.size() / 2];
        figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    }
    return figures;
}

// What one request of an endpoint sends; `n` numbers the request across threads.
struct Endpoint {
    const char* name;
    bool post;
    std::string path;
    std::function<std::string(long n)> body;
};

constexpr double kTargetP99Ms = 1000;

// One request of a normal client: when it ended, and whether it was answered
// (200) within kTargetP99Ms.
struct Outcome {
    Clock::time_point end;
    bool good;
};

// A normal client's requests under the hostile load, each on a new connection
// from the address `from` to the server on `host`, for `seconds`: figures for
// each of the endpoints, in turn; each request's outcome in `outcomes` when given.
inline std::vector<Figures> normalClient(int port, const std::vector<Endpoint>& endpoints, double seconds,
                                  const std::string& from = "127.0.0.1", const std::string& host = "127.0.0.1",
                                  std::vector<Outcome>* outcomes = nullptr) {
    std::vector<std::vector<double>> latencies(endpoints.size());
    std::vector<long> failed(endpoints.size(), 0);
    Clock::time_point begin = Clock::now();
    Clock::time_point end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (long n = 0; Clock::now() < end; ++n) {
        size_t which = static_cast<size_t>(n) % endpoints.size();
        const Endpoint& endpoint = endpoints[which];
        httplib::Client http(host, port);
        http.set_socket_options([&from](int socket) {
            sockaddr_storage local{};
            socklen_t size = velloria::test::socketAddress(from.c_str(), 0, &local);
            bind(socket, reinterpret_cast<sockaddr*>(&local), size);
        });
        http.set_connection_timeout(5);
        http.set_read_timeout(5);
        http.set_write_timeout(5);
        Clock::time_point start = Clock::now();
        httplib::Result result = endpoint.post
                                     ? http.Post(endpoint.path, endpoint.body(n), "application/x-www-form-urlencoded")
                                     : http.Get(endpoint.path);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const bool answered = result && result->status == 200;
        if (!answered) {
            ++failed[which];
        } else {
            latencies[which].push_back(ms);
        }
        if (outcomes) outcomes->push_back({Clock::now(), answered && ms <= kTargetP99Ms});
        // A player's pace, not a load test: a request every 20 ms at most.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::vector<Figures> all;
    for (size_t i = 0; i < endpoints.size(); ++i) all.push_back(figuresOf(latencies[i], failed[i], elapsed));
    return all;
}

inline bool metTarget(const Figures& figures) {
    return figures.failed == 0 && figures.done > 0 && figures.p99 <= kTargetP99Ms;
}

// A row's target column: whether the target was met, or that the row has none.
inline const char* verdict(bool judged, bool met) {
    return !judged ? "(no target: for comparison)" : met ? "met" : "MISSED";
}

// A row's median and 99th-percentile columns, each `width` wide; across both,
// that no request was answered when none was, since there is no latency to show.
inline std::string latencyColumns(const Figures& figures, int width = 9) {
    char text[64];
    if (figures.done == 0) {
        std::snprintf(text, sizeof text, "%*s", 2 * width + 1, "none answered");
    } else {
        std::snprintf(text, sizeof text, "%*.2f %*.2f", width, figures.p50, width, figures.p99);
    }
    return text;
}

}  // namespace velloria::bench
