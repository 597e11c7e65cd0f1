/*
 * Tests HttpAsynConnection against a local test server. In the first test the server answers with
 * the status code named in the request path, so each case checks the status text, backend error
 * and body for one code. startRequest has finished by the time it returns. The second test shows
 * that certificate pinning with a missing certificate fails before anything reaches the server.
 */
#include "network/TestHttpServer.h"
#include "platform/ios/HttpAsynConnection.h"

#include <gtest/gtest.h>

#include <string>

using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

TEST(HttpAsynConnection, StatusTextAndBackendErrorFollowTheStatusCode) {
    TestHttpServer server([](const ServerRequest& request) {
        ServerReply reply;
        // The path names the code: "/404" becomes "404" and then 404.
        reply.status = std::stoi(request.target.substr(1));
        reply.reason = "Server Words";
        // A 204 reply carries no body; the others echo the requested path.
        reply.body = reply.status == 204 ? "" : "page " + request.target;
        return reply;
    });
    struct Case {
        int code;
        const char* statusString;
        bool backendError;
    } cases[] = {
        {200, "OK", false}, {204, "no content", false}, {500, "internal server error", true}, {404, "not found", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        HttpAsynConnection connection;
        ge::host::UrlRequest request;
        request.url = server.url("/" + std::to_string(c.code));
        request.timeoutSeconds = 10;
        connection.setSrcURL(request.url);
        connection.startRequest(request);
        EXPECT_TRUE(connection.getFinish());
        // HTTP-level failures leave the connection error empty and go into the response error
        // instead.
        EXPECT_EQ(connection.getConnError(), nullptr);
        EXPECT_EQ(connection.getResponseCode(), c.code);
        EXPECT_EQ(connection.getStatusString(), c.statusString);
        if (c.backendError) {
            ASSERT_NE(connection.getResponseError(), nullptr);
            EXPECT_EQ(connection.getResponseError()->domain, "GEBackendDomain");
            EXPECT_EQ(connection.getResponseError()->code, c.code);
            EXPECT_EQ(connection.getResponseError()->localizedDescription, "Bad HTTP Response Code");
        } else {
            EXPECT_EQ(connection.getResponseError(), nullptr);
        }
        std::string body(connection.getResponseData().begin(), connection.getResponseData().end());
        EXPECT_EQ(body, c.code == 204 ? "" : "page /" + std::to_string(c.code));
    }
}

TEST(HttpAsynConnection, PinningWithAMissingCertificateFailsWithoutSending) {
    TestHttpServer server([](const ServerRequest&) { return ServerReply(); });
    HttpAsynConnection connection;
    ge::host::UrlRequest request;
    request.url = server.url("/pinned");
    request.timeoutSeconds = 10;
    // Names a certificate file that does not exist.
    connection.setSslFile("no-such-certificate");
    connection.startRequest(request);
    EXPECT_TRUE(connection.getFinish());
    ASSERT_NE(connection.getConnError(), nullptr);
    // The server recorded no request, so nothing was sent.
    EXPECT_TRUE(server.requests().empty());
}
