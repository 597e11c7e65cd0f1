/*
 * Tests loadUrl against a local TestHttpServer. The body is limited by maxBodyBytes, only
 * well-formed http and https URLs load, including targets reached by redirect, and only the final
 * reply's headers are kept, with repeated names joined.
 */
#include "network/TestHttpServer.h"
#include "platform/host/UrlLoader.h"

#include <gtest/gtest.h>

#include <string>

using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

TEST(UrlLoader, BodyAboveTheCapFailsInsteadOfGrowing) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.body = std::string(5000, 'x');
        return reply;
    });
    ge::host::UrlRequest request;
    request.url = server.url("/big");
    request.timeoutSeconds = 10;
    // The 5000-byte body is over the 1000-byte cap, so the load fails with an empty body and an
    // error naming the cap.
    request.maxBodyBytes = 1000;
    ge::host::UrlReply reply = ge::host::loadUrl(request);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_NE(reply.error.find("larger than 1000 bytes"), std::string::npos) << reply.error;

    // A cap equal to the body size lets all 5000 bytes through.
    request.maxBodyBytes = 5000;
    reply = ge::host::loadUrl(request);
    EXPECT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body.size(), 5000u);
}

TEST(UrlLoader, LoadsOnlyWellFormedHttpAndHttpsUrls) {
    TestHttpServer server([](const ServerRequest&) {
        ServerReply reply;
        reply.status = 302;
        reply.reason = "Found";
        reply.headers = {{"Location", "file:///etc/hostname"}};
        return reply;
    });
    // The file, ftp and dict schemes are refused outright. A redirect to a file URL and a target
    // carrying CR LF and an extra header line are refused too, each with an error and no body.
    for (std::string url :
         {std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x"), std::string("dict://127.0.0.1/x"),
          server.url("/redirect-to-file"), server.url("/a\r\nX-Injected: 1")}) {
        ge::host::UrlRequest request;
        request.url = url;
        request.timeoutSeconds = 10;
        ge::host::UrlReply reply = ge::host::loadUrl(request);
        EXPECT_FALSE(reply.ok) << url;
        EXPECT_FALSE(reply.error.empty()) << url;
        EXPECT_TRUE(reply.body.empty()) << url;
    }
}

TEST(UrlLoader, KeepsOnlyTheFinalReplyHeadersAndJoinsRepeatedNames) {
    TestHttpServer server([](const ServerRequest& request) {
        ServerReply reply;
        if (request.target == "/first") {
            reply.status = 301;
            reply.reason = "Moved";
            reply.headers = {{"Location", "/second"}, {"X-First", "1"}};
        } else {
            // Two spellings of one name that differ only in case.
            reply.headers = {{"X-Twice", "a"}, {"x-twice", "b"}};
            reply.body = "done";
        }
        return reply;
    });
    ge::host::UrlRequest request;
    request.url = server.url("/first");
    request.timeoutSeconds = 10;
    ge::host::UrlReply reply = ge::host::loadUrl(request);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.statusCode, 200);
    EXPECT_EQ(std::string(reply.body.begin(), reply.body.end()), "done");
    bool sawFirst = false;
    std::string twice;
    for (const auto& [name, value] : reply.headerFields) {
        if (name == "X-First") sawFirst = true;
        if (name == "X-Twice") twice = value;
    }
    // X-First came with the 301 and is dropped. The two X-Twice values are joined as "a, b" in
    // order, under the first spelling.
    EXPECT_FALSE(sawFirst);
    EXPECT_EQ(twice, "a, b");
}
