#include "app/Console.h"
#include "integration/RunningEngine.h"
#include "network/HttpClient.h"
#include "network/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ge::test {
namespace {

using network::HttpClient;
using network::HttpRequest;
using network::HttpResponse;

ServerReply answer(const ServerRequest& request) {
    ServerReply reply;
    reply.body = "answer to " + request.target;
    if (request.target == "/slow") reply.delay = std::chrono::milliseconds(300);
    return reply;
}

class HttpFramePathTest : public RunningEngine {
  protected:
    void TearDown() override {
        HttpClient::destroyInstance();
        RunningEngine::TearDown();
    }

    void send(const std::string& url, const std::string& tag) {
        auto* request = new HttpRequest();
        request->setRequestType(HttpRequest::Type::GET);
        request->setUrl(url);
        request->setTag(tag);
        request->setResponseCallback([this](HttpClient*, HttpResponse* response) {
            EXPECT_TRUE(insideFrame) << "callback outside the director's frame";
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_TRUE(response->isSucceed());
            const std::vector<char>* data = response->getResponseData();
            bodies.emplace_back(response->getHttpRequest()->getTag() + ": " + std::string(data->begin(), data->end()));
            framesAtCallback.push_back(director->getTotalFrames());
        });
        HttpClient::getInstance()->send(request);
        request->release();
    }

    // Turns the host's run loop (virtual clock) until the callbacks have come, with a bound.
    void framesUntil(size_t count) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (bodies.size() < count && std::chrono::steady_clock::now() < until) {
            insideFrame = true;
            tick();
            insideFrame = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::thread::id mainThread = std::this_thread::get_id();
    bool insideFrame = false;
    std::vector<std::string> bodies;
    std::vector<unsigned int> framesAtCallback;
};

// The client left on its default scheduler (the director's) calls back inside
// the director's frames, driven by the display link, in the order of sending;
// the worker's log lines reach the director's console from the worker thread.
TEST_F(HttpFramePathTest, ResponsesCallBackDuringTheDirectorsFrames) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    director->getConsole()->setSendDebugStrings(true);
    TestHttpServer server(answer);
    send(server.url("/one"), "one");
    send(server.url("/two"), "two");
    send(server.url("/three"), "three");
    framesUntil(3);
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[0], "one: answer to /one");
    EXPECT_EQ(bodies[1], "two: answer to /two");
    EXPECT_EQ(bodies[2], "three: answer to /three");
    EXPECT_TRUE(std::is_sorted(framesAtCallback.begin(), framesAtCallback.end()));

    std::vector<std::string> lines = director->getConsole()->takeDebugStrings();
    const std::string started = "Starting to load " + server.url("/two");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(started) != std::string::npos; }));
}

// When the game ends while a request is out, the worker goes on and logs its next
// request; neither its log lines nor its finished replies bring a director back.
TEST_F(HttpFramePathTest, WorkerLogAfterTheDirectorEndedCreatesNoDirector) {
    start(320, 480, ResolutionPolicy::SHOW_ALL);
    TestHttpServer server(answer);
    send(server.url("/first"), "first");
    framesUntil(1);
    ASSERT_EQ(bodies.size(), 1u);

    send(server.url("/slow"), "slow");
    send(server.url("/after"), "after");
    director->end();
    tick();
    ASSERT_EQ(Director::getInstanceIfExists(), nullptr);

    // The worker starts (and logs) the last request only once the slow one is answered.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.requests().size() < 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server.requests().size(), 3u);
    // Give the worker time to log the reply and post it to the old scheduler.
    for (int i = 0; i < 50 && Director::getInstanceIfExists() == nullptr; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Director::getInstanceIfExists(), nullptr);
    EXPECT_EQ(bodies.size(), 1u);
}

}  // namespace
}  // namespace ge::test
