// A connection the server ends while its client still sends: every reply sent
// before the close reaches the client whole, and the connection ends with a
// FIN, not a reset that would drop what the client has not read yet. On a
// network that buffers as a real link (a private network whose loopback has
// MTU 1500), with a client that reads as a phone on a slow link would: much of
// the replies still waits in the server's socket when it closes.
#include "Pages.h"
#include "server/PrivateNetwork.h"
#include "server/ServerFixture.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace velloria::test {
namespace {

using ServerCloseTest = BackendTest;

// `text` `times` times over.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

// Sends `requests` at once on a new connection and reads what comes, a little
// at a time, until the server ends it: the bytes, and the error the connection
// ended with (0 for a FIN).
std::string readToTheEnd(int port, const std::string& requests, int* error) {
    *error = -1;
    int fd = connectFrom(port, "127.0.0.1", 4096, 30);
    if (fd < 0) return "";
    std::string received;
    if (send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(requests.size())) {
        char buffer[2048];
        for (;;) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                *error = got == 0 ? 0 : errno;
                break;
            }
            received.append(buffer, static_cast<size_t>(got));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    close(fd);
    return received;
}

// What came is `replies` credit pages whole, ending with a FIN (`error` 0).
void check(const char* what, std::string received, int error, int replies) {
    EXPECT_EQ(error, 0) << what << ": the connection ended with " << std::strerror(error) << " after "
                        << received.size() << " bytes";
    int whole = 0;
    for (;;) {
        size_t size = 0;
        ParsedReply reply = parseReply(received, &size);
        if (size == 0) break;
        EXPECT_EQ(reply.status, 200) << what << ", reply " << whole;
        EXPECT_EQ(reply.body, pages::credit()) << what << ", reply " << whole;
        received.erase(0, size);
        ++whole;
    }
    EXPECT_EQ(whole, replies) << what;
    EXPECT_EQ(received, "") << what << ": part of a reply";
}

TEST_P(ServerCloseTest, EveryReplySentBeforeACloseArrivesWholeAndTheCloseIsNoReset) {
    const std::string page = "GET /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string closing = "GET /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const struct {
        const char* what;
        std::string requests;
        int replies;
    } cases[] = {
        {"600 requests on a connection that answers 100", repeated(page, 600), Server::kMaxRequestsPerConnection},
        // More than the server reads ahead of the request it answers.
        {"300 requests more after one that closes", repeated(page, 29) + closing + repeated(page, 300), 30},
    };
    std::string why = inPrivateNetwork({}, [&] {
        startServer();
        for (const auto& c : cases) {
            int error = 0;
            std::string received = readToTheEnd(port, c.requests, &error);
            check(c.what, std::move(received), error, c.replies);
        }
        server->stop();
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerCloseTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace velloria::test
