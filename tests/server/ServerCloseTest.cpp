// A connection the server ends while its client still sends: every reply sent
// before the close reaches the client whole, and the connection ends with a
// FIN, not a reset that would drop what the client has not read yet.
#include "Pages.h"
#include "server/ServerFixture.h"

#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace velloria::test {
namespace {

using ServerCloseTest = BackendTest;

// `text` `times` times over.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

TEST_P(ServerCloseTest, EveryReplySentBeforeACloseArrivesWholeAndTheCloseIsNoReset) {
    startServer();
    const std::string page = "GET /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string closing = "GET /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const struct {
        const char* what;
        std::string requests;
        int replies;
    } cases[] = {
        {"600 requests on a connection that answers 100", repeated(page, 600), Server::kMaxRequestsPerConnection},
        {"30 requests more after one that closes", repeated(page, 29) + closing + repeated(page, 30), 30},
    };
    for (const auto& c : cases) {
        // A small receive buffer: most of the replies still wait in the
        // server's socket when it closes.
        int fd = connectFrom(port, "127.0.0.1", 4096, 30);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, c.requests.data(), c.requests.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.requests.size()))
            << c.what;
        std::string received;
        int error = 0;
        char buffer[4096];
        for (;;) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got > 0) {
                received.append(buffer, static_cast<size_t>(got));
                continue;
            }
            error = got == 0 ? 0 : errno;
            break;
        }
        close(fd);
        EXPECT_EQ(error, 0) << c.what << ": the connection ended with " << std::strerror(error) << " after "
                            << received.size() << " bytes";
        int whole = 0;
        for (;;) {
            size_t size = 0;
            ParsedReply reply = parseReply(received, &size);
            if (size == 0) break;
            EXPECT_EQ(reply.status, 200) << c.what << ", reply " << whole;
            EXPECT_EQ(reply.body, pages::credit()) << c.what << ", reply " << whole;
            received.erase(0, size);
            ++whole;
        }
        EXPECT_EQ(whole, c.replies) << c.what;
        EXPECT_EQ(received, "") << c.what << ": part of a reply";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerCloseTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace velloria::test
