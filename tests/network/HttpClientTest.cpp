/*
 * Tests the HTTP client against a local test server while the test drives a scheduler by hand.
 * Requests go to a worker thread that talks to the server, and finished responses wait until the
 * test calls the scheduler's update, where the callbacks run on the test's thread. The fixture
 * gives each test its own scheduler and sets it on the client before any send; send() builds a
 * request with a recording callback, and runFramesUntil() turns the scheduler until the expected
 * deliveries have arrived. Beyond order and threading, the tests cover status versus transport
 * failure, the response size bound, how method, body and headers are sent, timeouts, refused
 * headers, selector callbacks, shutdown, and the director's scheduler as the default.
 */
#include "app/Director.h"
#include "foundation/Scheduler.h"
#include "network/HttpClient.h"
#include "network/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using ge::network::HttpClient;
using ge::network::HttpRequest;
using ge::network::HttpResponse;
using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

namespace {

// What one callback saw, copied into plain values so the checks can run after the callback has
// returned without touching the response.
struct Delivery {
    std::string tag;
    bool succeeded = false;
    long code = 0;
    std::string body;
    std::string header;
    std::string error;
    bool insideUpdate = false;
    bool onMainThread = false;
};

class HttpClientTest : public testing::Test {
  protected:
    // The scheduler belongs to the test, not to a director, so nothing is delivered except inside
    // this test's own update() calls.
    void SetUp() override {
        scheduler = new ge::Scheduler();
        client = HttpClient::getInstance();
        client->setScheduler(scheduler);
        client->setTimeoutForConnect(10);
    }
    // The client is destroyed first, while the scheduler it posts to still exists; only then is
    // the scheduler released.
    void TearDown() override {
        HttpClient::destroyInstance();
        scheduler->release();
    }

    // Sends a request whose callback records what arrived; the test's own
    // reference is released at once, as the game does.
    void send(HttpRequest::Type type, const std::string& url, const std::string& tag,
              const std::vector<std::string>& headers = {}, const std::string& data = "") {
        auto* request = new HttpRequest();
        request->setRequestType(type);
        request->setUrl(url);
        request->setTag(tag);
        request->setHeaders(headers);
        // Empty data calls nothing, so a request given "" carries no body data at all.
        if (!data.empty()) request->setRequestData(data.data(), data.size());
        if (maxResponseBytes) request->setMaxResponseDataSize(maxResponseBytes);
        // insideUpdate and the thread id record where the callback ran, so the tests can check
        // that it ran inside update() on the thread that built the fixture.
        request->setResponseCallback([this](HttpClient* from, HttpResponse* response) {
            EXPECT_EQ(from, client);
            Delivery delivery;
            delivery.tag = response->getHttpRequest()->getTag();
            delivery.succeeded = response->isSucceed();
            delivery.code = response->getResponseCode();
            delivery.body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
            delivery.header.assign(response->getResponseHeader()->begin(), response->getResponseHeader()->end());
            delivery.error = response->getErrorBuffer();
            delivery.insideUpdate = insideUpdate;
            delivery.onMainThread = std::this_thread::get_id() == mainThread;
            deliveries.push_back(delivery);
        });
        client->send(request);
        request->release();
    }

    // Runs frames until count deliveries arrived or a generous bound passed.
    void runFramesUntil(size_t count) {
        // The bound is on the real clock because the worker and server run in real time; the 2 ms
        // sleep lets them make progress between updates.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (deliveries.size() < count && std::chrono::steady_clock::now() < until) {
            insideUpdate = true;
            scheduler->update(1.0f / 60);
            insideUpdate = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Equality, not at least: an update that delivers more than expected also fails the test.
        ASSERT_EQ(deliveries.size(), count);
    }

    ge::Scheduler* scheduler = nullptr;
    HttpClient* client = nullptr;
    std::vector<Delivery> deliveries;
    // The bound the next requests set on their responses; 0 leaves the default.
    size_t maxResponseBytes = 0;
    bool insideUpdate = false;
    // Taken when the fixture is constructed, on the thread the test body then runs on.
    std::thread::id mainThread = std::this_thread::get_id();
};

// The body names the target so each delivery can be matched to its request; X-Reply is looked for
// in the raw response header.
ServerReply echoPath(const ServerRequest& request) {
    ServerReply reply;
    reply.headers = {{"X-Reply", "yes"}};
    reply.body = "body of " + request.target;
    return reply;
}

}  // namespace

TEST_F(HttpClientTest, QueuedRequestsCallBackInOrderInsideSchedulerUpdates) {
    TestHttpServer server(echoPath);
    send(HttpRequest::Type::GET, server.url("/1"), "first");
    send(HttpRequest::Type::POST, server.url("/2"), "second", {}, "a=1");
    send(HttpRequest::Type::GET, server.url("/3"), "third");

    // All three are answered without a single frame, yet nothing is delivered.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The server seeing all three requests without any update shows that the worker runs on its
    // own.
    while (server.requests().size() < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests().size(), 3u);
    // A short grace period, so a delivery made outside update() would have time to show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(deliveries.empty());

    runFramesUntil(3);
    std::vector<std::string> served;
    for (const auto& request : server.requests()) served.push_back(request.target);
    EXPECT_EQ(served, (std::vector<std::string>{"/1", "/2", "/3"}));
    const char* tags[] = {"first", "second", "third"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].tag, tags[i]);
        EXPECT_TRUE(deliveries[i].succeeded);
        EXPECT_EQ(deliveries[i].code, 200);
        EXPECT_EQ(deliveries[i].body, "body of /" + std::to_string(i + 1));
        EXPECT_TRUE(deliveries[i].insideUpdate);
        EXPECT_TRUE(deliveries[i].onMainThread);
    }
    // rfind(..., 0) == 0 is a starts-with check: the header text opens with the status line, its
    // lines are joined by "\n", and it has no trailing newline.
    EXPECT_EQ(deliveries[0].header.rfind("HTTP/1.1 200 OK\n", 0), 0u) << deliveries[0].header;
    EXPECT_NE(deliveries[0].header.find("\nX-Reply: yes"), std::string::npos);
    EXPECT_NE(deliveries[0].header.back(), '\n');
}

TEST_F(HttpClientTest, AnyStatusSucceedsAndTransportFailuresDoNot) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.status = 404;
        reply.reason = "Nope";
        reply.body = "missing page";
        return reply;
    });
    // A 404 still counts as success because the exchange completed; the refused connection is the
    // transport failure.
    send(HttpRequest::Type::GET, server.url("/absent"), "404");
    // closedPort() supplies a port with nothing listening, so the connection is refused.
    send(HttpRequest::Type::GET, "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()) + "/", "refused");
    runFramesUntil(2);

    EXPECT_TRUE(deliveries[0].succeeded);
    EXPECT_EQ(deliveries[0].code, 404);
    EXPECT_EQ(deliveries[0].body, "missing page");
    EXPECT_EQ(deliveries[0].header.rfind("HTTP/1.1 404 not found\n", 0), 0u) << deliveries[0].header;
    EXPECT_TRUE(deliveries[0].error.empty());

    EXPECT_FALSE(deliveries[1].succeeded);
    // A transport failure reports code -1 with a non-empty error under 256 characters, and no body
    // or header.
    EXPECT_EQ(deliveries[1].code, -1);
    EXPECT_FALSE(deliveries[1].error.empty());
    EXPECT_LT(deliveries[1].error.size(), 256u);
    EXPECT_TRUE(deliveries[1].body.empty());
    EXPECT_TRUE(deliveries[1].header.empty());
}

// A request that takes at most 64 KiB of response and a server sending 60 MB:
// the response fails with the bound named as soon as the body passes it (or at
// once, when the head declares the length), so the server could hand over only
// what the connection's buffers hold before the client closed, never the body.
// A body of exactly the bound is taken whole.
TEST_F(HttpClientTest, AResponseLongerThanTheRequestsBoundFailsWithoutBeingReadToTheEnd) {
    constexpr size_t kBound = 64 * 1024;
    constexpr size_t kLong = 60 * 1000 * 1000;
    const struct {
        const char* name;
        size_t bytes;
        bool declared;
    } cases[] = {
        {"60 MB, length declared", kLong, true},
        {"60 MB, length not declared", kLong, false},
        {"64 KiB, length not declared", kBound, false},
    };
    // Set before any send, because send() reads it when it builds each request.
    maxResponseBytes = kBound;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer server([&c](const ServerRequest&) {
            ServerReply reply;
            reply.fillerBytes = c.bytes;
            reply.declareLength = c.declared;
            return reply;
        });
        // Cleared for each case because runFramesUntil counts deliveries from zero.
        deliveries.clear();
        send(HttpRequest::Type::GET, server.url("/long"), "long");
        runFramesUntil(1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Waits for the server to finish its reply, so lastReplyBytesSent() is final before it is
        // compared.
        while (server.repliesEnded() < 1 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(server.repliesEnded(), 1u);
        // A body of exactly kBound, 65536 bytes, is within the bound and is delivered whole.
        if (c.bytes == kBound) {
            EXPECT_TRUE(deliveries[0].succeeded) << deliveries[0].error;
            EXPECT_EQ(deliveries[0].body, std::string(kBound, 'x'));
            continue;
        }
        EXPECT_FALSE(deliveries[0].succeeded);
        EXPECT_EQ(deliveries[0].code, -1);
        EXPECT_TRUE(deliveries[0].body.empty());
        EXPECT_NE(deliveries[0].error.find("larger than 65536 bytes"), std::string::npos) << deliveries[0].error;
        // Reading the whole body would have let all 60 MB through.
        EXPECT_LT(server.lastReplyBytesSent(), kLong / 4);
    }
}

TEST_F(HttpClientTest, MethodBodyAndHeadersReachTheServerAsGiven) {
    TestHttpServer server(echoPath);
    struct Case {
        HttpRequest::Type type;
        std::vector<std::string> headers;
        std::string data;
        std::string method;
        std::string body;
        std::string contentType;  // "" when the request must carry none
    } cases[] = {
        {HttpRequest::Type::GET, {}, "ignored", "GET", "", ""},
        {HttpRequest::Type::POST, {"Content-Type: text/plain"}, "uno=7", "POST", "uno=7", "text/plain"},
        {HttpRequest::Type::POST, {}, "uno=7&ono=2", "POST", "uno=7&ono=2", "application/x-www-form-urlencoded"},
        {HttpRequest::Type::PUT,
         {"Content-Type: text/plain"},
         "x=1",
         "PUT",
         "x=1",
         "application/x-www-form-urlencoded"},
        {HttpRequest::Type::DELETE, {}, "ignored", "DELETE", "", ""},
    };
    // All cases are queued at once; because delivery keeps the order of sending, requests[i]
    // matches cases[i].
    for (const Case& c : cases) send(c.type, server.url("/m"), c.method, c.headers, c.data);
    // "Token" has no colon and comes back as a header named Token with the value Token; of the two
    // X-Twice lines differing only in case, only the last, with value 2, is sent.
    send(HttpRequest::Type::GET, server.url("/h"), "headers", {"X-Name: value", "Token", "X-Twice: 1", "x-twice:2"});
    runFramesUntil(std::size(cases) + 1);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.method + " " + c.data);
        EXPECT_EQ(requests[i].method, c.method);
        EXPECT_EQ(requests[i].body, c.body);
        EXPECT_EQ(requests[i].header("Content-Type"), c.contentType);
        if (c.body.empty()) {
            EXPECT_FALSE(requests[i].hasHeader("Content-Type"));
        }
    }
    const ServerRequest& headers = requests.back();
    EXPECT_NE(headers.raw.find("\r\nX-Name: value\r\n"), std::string::npos) << headers.raw;
    EXPECT_EQ(headers.header("Token"), "Token");
    EXPECT_EQ(headers.header("X-Twice"), "2");
    EXPECT_EQ(headers.raw.find("X-Twice: 1"), std::string::npos);
}

// The connect timeout of 1 is set below the server's 20-second delay, so the request ends in a
// "timed out" error well within the 20-second bound of runFramesUntil.
TEST_F(HttpClientTest, SlowServerEndsInATimeout) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.delay = std::chrono::seconds(20);
        return reply;
    });
    client->setTimeoutForConnect(1);
    send(HttpRequest::Type::GET, server.url("/slow"), "slow");
    runFramesUntil(1);
    EXPECT_FALSE(deliveries[0].succeeded);
    EXPECT_EQ(deliveries[0].code, -1);
    EXPECT_NE(deliveries[0].error.find("timed out"), std::string::npos) << deliveries[0].error;
}

TEST_F(HttpClientTest, HeaderWithALineBreakIsRefusedUnsent) {
    TestHttpServer server(echoPath);
    // The value holds CR LF; the request fails before anything is sent, and the queue goes on with
    // the next one.
    send(HttpRequest::Type::GET, server.url("/evil"), "evil", {"X-Note: a\r\nX-Injected: b"});
    send(HttpRequest::Type::GET, server.url("/fine"), "fine", {"X-Note: a"});
    runFramesUntil(2);
    EXPECT_FALSE(deliveries[0].succeeded);
    EXPECT_EQ(deliveries[0].code, -1);
    EXPECT_NE(deliveries[0].error.find("line break"), std::string::npos);
    EXPECT_TRUE(deliveries[1].succeeded);
    auto requests = server.requests();
    // Only /fine reaches the server, so no part of the refused request was written.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/fine");
}

namespace {
// A Ref subclass whose member function serves as the target-and-selector form of callback.
class Receiver : public ge::Ref {
  public:
    void onResponse(HttpClient*, HttpResponse* response) { codes.push_back(response->getResponseCode()); }
    std::vector<long> codes;
};
}  // namespace

// Three requests are queued: one with a selector callback, one with no callback, and one with the
// recording lambda.
TEST_F(HttpClientTest, TargetAndSelectorCallbackAndRequestsWithoutCallback) {
    TestHttpServer server(echoPath);
    auto* receiver = new Receiver();
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(server.url("/selector"));
    request->setResponseCallback(receiver, httpresponse_selector(Receiver::onResponse));
    client->send(request);
    request->release();
    auto* silent = new HttpRequest();
    silent->setRequestType(HttpRequest::Type::GET);
    silent->setUrl(server.url("/silent"));
    client->send(silent);
    silent->release();
    send(HttpRequest::Type::GET, server.url("/last"), "last");
    // Waiting for the last delivery is enough, since deliveries keep the order of sending, so the
    // selector has already run.
    runFramesUntil(1);
    EXPECT_EQ(receiver->codes, std::vector<long>{200});
    EXPECT_EQ(server.requests().size(), 3u);
    // Back to the test's single reference: the client holds nothing of the receiver once delivery
    // is done.
    EXPECT_EQ(receiver->getReferenceCount(), 1u);
    receiver->release();
}

TEST_F(HttpClientTest, ShutdownStopsTheWorkerMidRequestWithoutCallbacks) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.delay = std::chrono::seconds(20);
        return reply;
    });
    send(HttpRequest::Type::GET, server.url("/hang"), "hang");
    send(HttpRequest::Type::GET, server.url("/queued"), "queued");
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Destroyed while /hang is still being served and /queued waits behind it.
    HttpClient::destroyInstance();
    for (int frame = 0; frame < 5; ++frame) scheduler->update(1.0f / 60);
    EXPECT_TRUE(deliveries.empty());
    // The queued request never reached the server, and the later updates delivered nothing.
    EXPECT_EQ(server.requests().size(), 1u);
    // A new client works after the old one is gone.
    client = HttpClient::getInstance();
    // The new instance needs the scheduler set again; it does not inherit the old one's.
    client->setScheduler(scheduler);
    TestHttpServer quick(echoPath);
    send(HttpRequest::Type::GET, quick.url("/again"), "again");
    runFramesUntil(1);
    EXPECT_EQ(deliveries[0].tag, "again");
}

// No fixture here: the client keeps its default scheduler, which this test expects to be the
// director's, and it delivers when the test updates that scheduler directly.
TEST(HttpClientDefaults, DeliversThroughTheDirectorsScheduler) {
    TestHttpServer server(echoPath);
    ge::Scheduler* scheduler = ge::Director::getInstance()->getScheduler();
    std::string body;
    auto* request = new HttpRequest();
    request->setRequestType(HttpRequest::Type::GET);
    request->setUrl(server.url("/director"));
    request->setResponseCallback([&body](HttpClient*, HttpResponse* response) {
        body.assign(response->getResponseData()->begin(), response->getResponseData()->end());
    });
    HttpClient::getInstance()->send(request);
    request->release();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (body.empty() && std::chrono::steady_clock::now() < until) {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(body, "body of /director");
    HttpClient::destroyInstance();
}
