#pragma once

// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on a port the system
// picks, answers one request per connection from a handler on its own thread,
// records every raw request, and stops by itself after a bounded lifetime or
// when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ge::test {

struct ServerRequest {
    std::string method;
    std::string target;
    std::string raw;   // everything received, head and body
    std::string body;  // the body alone

    // The value of a header (name compared without case), or "" when absent.
    std::string header(const std::string& name) const {
        size_t lineStart = raw.find("\r\n");
        while (lineStart != std::string::npos) {
            lineStart += 2;
            size_t lineEnd = raw.find("\r\n", lineStart);
            if (lineEnd == std::string::npos || lineEnd == lineStart) break;
            std::string line = raw.substr(lineStart, lineEnd - lineStart);
            size_t colon = line.find(':');
            if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
                size_t begin = line.find_first_not_of(' ', colon + 1);
                return begin == std::string::npos ? "" : line.substr(begin);
            }
            lineStart = lineEnd;
        }
        return "";
    }
    bool hasHeader(const std::string& name) const {
        std::string lower = raw;
        for (auto& c : lower) c = (char)tolower((unsigned char)c);
        std::string needle = "\r\n" + name + ":";
        for (auto& c : needle) c = (char)tolower((unsigned char)c);
        return lower.find(needle) != std::string::npos;
    }
};

struct ServerReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Wait this long before answering (cut short when the server stops).
    std::chrono::milliseconds delay{0};
    // That many more bytes ('x') after the body, made while they are sent rather than held.
    size_t fillerBytes = 0;
    // Whether the head declares the body's length; without it the body ends with the connection.
    bool declareLength = true;
};

class TestHttpServer {
  public:
    using Handler = std::function<ServerReply(const ServerRequest&)>;

    explicit TestHttpServer(Handler handler, std::chrono::seconds lifetime = std::chrono::seconds(30))
        : handler_(std::move(handler)), deadline_(std::chrono::steady_clock::now() + lifetime) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }

    ~TestHttpServer() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    std::vector<ServerRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    // Replies the server has stopped sending (all sent, or the client went away),
    // and the bytes of the last of them that the client's side took, head included.
    size_t repliesEnded() const { return repliesEnded_.load(); }
    size_t lastReplyBytesSent() const { return lastReplyBytesSent_.load(); }

    // A port on which nothing listens (bound, then closed at once).
    static int closedPort() {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }

  private:
    bool running() const { return !stop_ && std::chrono::steady_clock::now() < deadline_; }

    void run() {
        while (running()) {
            pollfd entry{listener_, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            serve(client);
            close(client);
        }
    }

    // Reads until the head and the announced body have arrived; false when the
    // peer went away or the server is stopping.
    bool readRequest(int client, ServerRequest& request) {
        std::string data;
        size_t headEnd = std::string::npos;
        size_t wanted = 0;
        char buffer[4096];
        while (running()) {
            if (headEnd != std::string::npos && data.size() >= headEnd + 4 + wanted) break;
            pollfd entry{client, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return false;
            data.append(buffer, static_cast<size_t>(got));
            if (headEnd == std::string::npos) {
                headEnd = data.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    request.raw = data.substr(0, headEnd + 4);
                    std::string length = request.header("Content-Length");
                    wanted = length.empty() ? 0 : std::stoul(length);
                }
            }
        }
        if (headEnd == std::string::npos) return false;
        request.raw = data;
        request.body = data.substr(headEnd + 4);
        size_t space = data.find(' ');
        size_t space2 = data.find(' ', space + 1);
        request.method = data.substr(0, space);
        request.target = data.substr(space + 1, space2 - space - 1);
        return true;
    }

    void serve(int client) {
        ServerRequest request;
        if (!readRequest(client, request)) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        ServerReply reply = handler_(request);
        auto until = std::chrono::steady_clock::now() + reply.delay;
        while (running() && std::chrono::steady_clock::now() < until) {
            // Stop waiting as soon as the client gives up.
            pollfd entry{client, POLLIN, 0};
            if (poll(&entry, 1, 20) > 0) {
                char probe;
                if (recv(client, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
            }
        }
        if (!running()) return;
        std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
        if (reply.declareLength) {
            text += "Content-Length: " + std::to_string(reply.body.size() + reply.fillerBytes) + "\r\n";
        }
        text += "Connection: close\r\n\r\n";
        text += reply.body;
        size_t sent = 0;
        const size_t total = text.size() + reply.fillerBytes;
        const std::string filler(64 * 1024, 'x');
        while (sent < total && running()) {
            // Waits in small steps, so that a client that stops reading cannot hold up the server's end.
            pollfd entry{client, POLLOUT, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            const char* from = nullptr;
            size_t length = 0;
            if (sent < text.size()) {
                from = text.data() + sent;
                length = text.size() - sent;
            } else {
                from = filler.data();
                length = std::min(filler.size(), total - sent);
            }
            ssize_t done = send(client, from, length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            if (done <= 0) break;
            sent += static_cast<size_t>(done);
        }
        lastReplyBytesSent_ = sent;
        ++repliesEnded_;
    }

    Handler handler_;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<ServerRequest> requests_;
    std::atomic<size_t> repliesEnded_{0};
    std::atomic<size_t> lastReplyBytesSent_{0};
    std::thread thread_;
};

}  // namespace ge::test
