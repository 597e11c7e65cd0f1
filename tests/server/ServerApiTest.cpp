/*
 * Exercises the game backend's HTTP API end to end, once against each database backend. Each test
 * starts a server in SetUp, talks to it through the fixture's post/get helpers or through raw
 * sockets, and then checks both the replies and the stored state through `database`. The tests
 * cover registration, gift checks and receipts, the clock, the support pages, strict HTTP parsing,
 * connection keep-alive and closing, size limits and maintenance mode. Assertions that the first
 * registration gets number 1 rely on each test starting with no users.
 */
#include "server/ServerFixture.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace velloria::test {
namespace {

// The main installation's UUID, in upper case and 36 characters long. Tests also send it in lower
// case and percent-encoded, and expect those forms to reach the same user.
const std::string kUuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// Adds two things to the backend fixture: a server started per test, and a registration helper
// that returns the new user number.
class ServerApiTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        // When the base SetUp has skipped the test, for example because its backend is
        // unavailable, no server is started.
        if (IsSkipped()) return;
        startServer();
    }
    // Registers a UUID and reads the reply body as a decimal user number. atoll yields 0 for a
    // body that does not start with digits, so a failed registration shows up as 0 besides the
    // failed status check.
    int64_t registerUser(const std::string& uuid) {
        Reply reply = post("/api/create_user.php", "uuid=" + uuid);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return std::atoll(reply.body.c_str());
    }
};

TEST_P(ServerApiTest, RegistrationGivesOneNumberPerInstallation) {
    Reply first = post("/api/create_user.php", "uuid=" + kUuid);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "1");  // plain decimal text, no line feed
    // A retried registration, in either letter case, is the same installation.
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + kUuid).body, "1");
    // The lower-case spelling of kUuid.
    EXPECT_EQ(post("/api/create_user.php", "uuid=0a1b2c3d-4e5f-6789-abcd-ef0123456789").body, "1");
    // %30 decodes to the character '0', so this body is kUuid with its first character
    // percent-encoded. It must be decoded before the UUID is compared.
    EXPECT_EQ(post("/api/create_user.php", "uuid=%30A1B2C3D-4E5F-6789-ABCD-EF0123456789").body, "1");
    // A different installation gets the next number, 2.
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "2");
    EXPECT_EQ(database->findUser(kUuid), 1);
}

// Each body breaks exactly one rule: missing or empty value, wrong length, a non-hex character, a
// broken or invalid percent escape, a repeated or extra field, a trailing '&', a field name in the
// wrong case, no '=', an empty name, or trailing text. The last body decodes to 36 characters
// beginning with a NUL.
TEST_P(ServerApiTest, MalformedRegistrationsAreRefusedAndMakeNoUser) {
    const char* const bodies[] = {
        "",
        "uuid=",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF012345678",    // 35 characters
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF01234567890",  // 37
        "uuid=0A1B2C3D04E5F-6789-ABCD-EF0123456789",   // a digit where a dash belongs
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF012345678G",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF01234567%",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF01234567%4",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF01234567%zz",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789&uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789&name=x",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789&",
        "UUID=0A1B2C3D-4E5F-6789-ABCD-EF0123456789",
        "uuid",
        "=0A1B2C3D-4E5F-6789-ABCD-EF0123456789",
        "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789'); DROP TABLE users; --",
        "uuid=%00A1B2C3D-4E5F-6789-ABCD-EF012345678",
    };
    for (const char* body : bodies) {
        Reply reply = post("/api/create_user.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 400) << body;
        // Not a user number, so the game reads it as a failed registration.
        EXPECT_EQ(reply.body.find_first_not_of("-0123456789 \t"), 0u) << body;
    }
    // No number was used up: the first real registration gets 1.
    EXPECT_EQ(registerUser(kUuid), 1);
}

TEST_P(ServerApiTest, AGiftCheckAnswersTheOldestGiftNotYetReceived) {
    const std::string otherUuid = "11111111-2222-3333-4444-555555555555";
    int64_t uno = registerUser(kUuid);
    int64_t other = registerUser(otherUuid);
    const std::string mine = "uno=" + std::to_string(uno) + "&uuid=" + kUuid;
    const std::string theirs = "uno=" + std::to_string(other) + "&uuid=" + otherUuid;
    // A user with no pending gifts gets an empty JSON array, not an empty body.
    EXPECT_EQ(post("/api/getowabi.php", mine).body, "[]");

    // The message holds a double quote and a newline, so the check at the message member below
    // shows that both survive JSON escaping.
    ASSERT_EQ(database->addGift({"Sorry", "For the \"long\" wait\nThank you", 50, uno}), 1);
    // This gift targets user 0. Later checks find it still pending for the other user, who was
    // never named, so 0 addresses every user.
    ASSERT_EQ(database->addGift({"お詫び", "メンテナンス", 100, 0}), 2);
    // Two gifts are pending, but the reply array holds only one: the lowest-numbered gift.
    Reply reply = post("/api/getowabi.php", mine);
    EXPECT_EQ(reply.status, 200);
    picojson::value parsed;
    ASSERT_EQ(picojson::parse(parsed, reply.body), "") << reply.body;
    ASSERT_TRUE(parsed.is<picojson::array>());
    ASSERT_EQ(parsed.get<picojson::array>().size(), 1u);
    const picojson::value& gift = parsed.get<picojson::array>()[0];
    // Four members, every one a JSON string.
    ASSERT_TRUE(gift.is<picojson::object>());
    EXPECT_EQ(gift.get<picojson::object>().size(), 4u);
    // Numeric values such as owabi_no and addpoint come back as JSON strings, not JSON numbers.
    EXPECT_EQ(gift.get("owabi_no").get<std::string>(), "1");
    EXPECT_EQ(gift.get("title").get<std::string>(), "Sorry");
    EXPECT_EQ(gift.get("message").get<std::string>(), "For the \"long\" wait\nThank you");
    EXPECT_EQ(gift.get("addpoint").get<std::string>(), "50");

    // Receiving it brings the next one; receiving it again changes nothing.
    for (int repeat = 0; repeat < 2; ++repeat) {
        // The same receipt is sent on both passes of the loop. Each pass must answer "ok" and
        // leave gift 2 as the next gift, so a repeated receipt is accepted and has no further
        // effect.
        Reply ack = post("/api/retowabi.php", "uno=" + std::to_string(uno) + "&ono=1&uuid=" + kUuid);
        EXPECT_EQ(ack.status, 200);
        EXPECT_EQ(ack.body, "ok");
        ASSERT_EQ(picojson::parse(parsed, post("/api/getowabi.php", mine).body), "");
        const picojson::value& next = parsed.get<picojson::array>().at(0);
        EXPECT_EQ(next.get("owabi_no").get<std::string>(), "2");
        EXPECT_EQ(next.get("title").get<std::string>(), "お詫び");
        EXPECT_EQ(next.get("addpoint").get<std::string>(), "100");
    }
    EXPECT_TRUE(database->isGiftReceived(uno, 1));
    EXPECT_FALSE(database->isGiftReceived(uno, 2));
    // Another user's receipt of a gift that user never had is refused and changes nothing.
    Reply never = post("/api/retowabi.php", "uno=" + std::to_string(other) + "&ono=1&uuid=" + otherUuid);
    EXPECT_EQ(never.status, 403);
    EXPECT_NE(never.body, "ok");
    EXPECT_FALSE(database->isGiftReceived(other, 1));
    // Receiving gift 2, the gift for everyone, empties this user's list. It does not touch the
    // other user's copy.
    EXPECT_EQ(post("/api/retowabi.php", "uno=" + std::to_string(uno) + "&ono=2&uuid=" + kUuid).status, 200);
    EXPECT_EQ(post("/api/getowabi.php", mine).body, "[]");
    // The other user still has the gift handed to everyone.
    EXPECT_NE(post("/api/getowabi.php", theirs).body, "[]");
    // An unknown user has no gifts.
    EXPECT_EQ(post("/api/getowabi.php", "uno=999&uuid=" + kUuid).body, "[]");
}

// User numbers are handed out in order, so the number alone proves nothing: a
// gift is given, and taken, only with the UUID that registered the number.
TEST_P(ServerApiTest, AGiftGoesOnlyToTheInstallationThatRegisteredTheNumber) {
    // Registered second, so the thief's number is the owner's number plus one.
    const std::string thiefUuid = "11111111-2222-3333-4444-555555555555";
    int64_t owner = registerUser(kUuid);
    int64_t thief = registerUser(thiefUuid);
    ASSERT_EQ(database->addGift({"Sorry", "m", 50, owner}), 1);
    ASSERT_EQ(database->addGift({"Hello", "m", 20, thief}), 1);
    const std::string uno = "uno=" + std::to_string(owner);

    // Each entry pairs a gift-check body with whether gift 1 must appear in its reply.
    const struct {
        std::string body;
        bool gift;
    } checks[] = {
        {uno + "&uuid=" + kUuid, true},
        {uno + "&uuid=0a1b2c3d-4e5f-6789-abcd-ef0123456789", true},  // the same UUID in lower case
        {"uuid=" + kUuid + "&" + uno, true},                          // fields in either order
        {uno + "&uuid=" + thiefUuid, false},                          // another player's UUID
        {uno + "&uuid=99999999-2222-3333-4444-555555555555", false},  // a UUID never registered
        {"uno=" + std::to_string(thief + 1) + "&uuid=" + kUuid, false},
    };
    for (const auto& c : checks) {
        Reply reply = post("/api/getowabi.php", c.body);
        ASSERT_TRUE(reply.ok) << c.body;
        EXPECT_EQ(reply.status, 200) << c.body;
        if (c.gift) {
            // Only the presence of gift 1's number is checked. Its other members are covered by
            // the earlier gift test.
            EXPECT_NE(reply.body.find("\"owabi_no\":\"1\""), std::string::npos) << c.body << " -> " << reply.body;
        } else {
            EXPECT_EQ(reply.body, "[]") << c.body;
        }
    }
    // Without a UUID there is no gift either: the request is malformed.
    Reply bare = post("/api/getowabi.php", uno);
    EXPECT_EQ(bare.status, 400);
    EXPECT_EQ(bare.body.find("owabi_no"), std::string::npos);

    // Acknowledging someone else's gift is refused and changes nothing: with the
    // owner's number and another UUID, without a UUID, or with one's own number.
    const std::string refused[] = {
        uno + "&ono=1&uuid=" + thiefUuid,
        uno + "&ono=1&uuid=99999999-2222-3333-4444-555555555555",
        "uno=" + std::to_string(thief) + "&ono=1&uuid=" + thiefUuid,
        "uno=" + std::to_string(owner) + "&ono=2&uuid=" + kUuid,  // the other player's gift
        "uno=" + std::to_string(owner) + "&ono=99&uuid=" + kUuid,  // a gift that does not exist
    };
    for (const std::string& body : refused) {
        Reply reply = post("/api/retowabi.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 403) << body;
        EXPECT_NE(reply.body, "ok") << body;
    }
    // Leaving out the UUID makes the request malformed, so the answer is 400 rather than 403.
    EXPECT_EQ(post("/api/retowabi.php", uno + "&ono=1").status, 400);
    EXPECT_FALSE(database->isGiftReceived(owner, 1));
    EXPECT_FALSE(database->isGiftReceived(thief, 1));
    EXPECT_FALSE(database->isGiftReceived(thief, 2));
    // Both gifts are still pending for their owners, so none of the refused receipts above changed
    // anything.
    EXPECT_EQ(database->oldestPendingGift(owner)->number, 1);
    EXPECT_EQ(database->oldestPendingGift(thief)->number, 2);

    // The owner receives it.
    Reply ack = post("/api/retowabi.php", uno + "&ono=1&uuid=" + kUuid);
    EXPECT_EQ(ack.status, 200);
    EXPECT_EQ(ack.body, "ok");
    EXPECT_TRUE(database->isGiftReceived(owner, 1));
    EXPECT_EQ(post("/api/getowabi.php", uno + "&uuid=" + kUuid).body, "[]");
}

TEST_P(ServerApiTest, MalformedGiftRequestsAreRefusedAndChangeNothing) {
    // The fresh database gives this user number 1, and the body strings below depend on that.
    int64_t uno = registerUser(kUuid);
    ASSERT_EQ(uno, 1);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    const std::string u = "&uuid=" + kUuid;
    // User numbers must be plain positive decimals with no sign, leading zero, fraction, blank or
    // escape. 2147483648 is one past the largest 32-bit signed value and is refused. Every body
    // also needs exactly one uno and exactly one well-formed uuid, with no other field.
    const std::string checks[] = {
        "", "uno=" + u, "uno=0" + u, "uno=-1" + u, "uno=01" + u, "uno=1.0" + u, "uno=abc" + u,
        "uno=2147483648" + u, "uno=99999999999" + u, "uno=1&uno=1" + u, "uno=1&x=2" + u, "uno= 1" + u,
        "uno=1%20" + u, "no=1" + u, "uno=1 OR 1=1" + u, "uno=1", "uno=1&uuid=", "uno=1&uuid=x",
        "uno=1" + u + u, "uno=1&uuid=" + kUuid.substr(1), "uno=1&uuid=" + kUuid + "'--",
    };
    for (const std::string& body : checks) {
        Reply reply = post("/api/getowabi.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 400) << body;
        picojson::value parsed;
        // Error replies must not parse as JSON, so a client cannot mistake one for a gift list.
        EXPECT_NE(picojson::parse(parsed, reply.body), "") << "an error reply is no JSON: " << body;
    }
    // Receipts follow the same rules, plus a positive ono field. A ';' does not separate fields,
    // and "1abc" is not a number.
    const std::string acks[] = {
        "", "uno=1" + u, "ono=1" + u, "uno=1&ono=0" + u, "uno=0&ono=1" + u, "uno=1&ono=-1" + u,
        "uno=1&ono=2147483648" + u, "uno=1&ono=1&ono=1" + u, "uno=1&ono=1&x=1" + u, "uno=1;ono=1" + u,
        "uno=1&ono=1abc" + u, "uno=1&ono=1", "uno=1&ono=1&uuid=", "uno=1&ono=1&uuid=x", "uno=1&ono=1" + u + u,
    };
    for (const std::string& body : acks) {
        Reply reply = post("/api/retowabi.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 400) << body;
    }
    // The gift from this test's setup is untouched by all the refused requests.
    EXPECT_FALSE(database->isGiftReceived(uno, 1));
    EXPECT_EQ(database->oldestPendingGift(uno)->number, 1);
}

TEST_P(ServerApiTest, TheClockIsGivenInGmt) {
    // Local time far from GMT, so that a local answer would show.
    const char* oldZone = std::getenv("TZ");
    std::string saved = oldZone ? oldZone : "";
    // TZ is process-wide and is read again by tzset. It is set only around the one request and
    // then restored exactly, including being unset again when it was absent before.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    Reply reply = get("/api/gettime.php");
    if (oldZone) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    ASSERT_EQ(reply.status, 200);
    std::tm server{};
    char rest = 0;
    // Exactly six conversions must succeed. A seventh, into `rest`, would mean text follows the
    // seconds. Together with the size check that follows, this fixes the shape "YYYY-MM-DD
    // HH:MM:SS": 4+1+2+1+2+1+2+1+2+1+2 = 19 characters.
    ASSERT_EQ(std::sscanf(reply.body.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &server.tm_year, &server.tm_mon,
                          &server.tm_mday, &server.tm_hour, &server.tm_min, &server.tm_sec, &rest),
              6)
        << reply.body;
    EXPECT_EQ(reply.body.size(), 19u) << reply.body;
    // The reply's year and 1-based month are converted to tm's conventions, years since 1900 and
    // months 0 to 11, before timegm reads the fields as UTC.
    server.tm_year -= 1900;
    server.tm_mon -= 1;
    // Within an hour of the GMT clock: far closer than any time zone but GMT's own.
    EXPECT_LT(std::llabs(static_cast<long long>(timegm(&server)) - static_cast<long long>(std::time(nullptr))), 3600)
        << reply.body;
}

// Only the six exact lang values map to their own pages. An unknown code, no query, a path-like
// value and a wrong-case code all get the English page.
TEST_P(ServerApiTest, SupportPagesComeInTheGameLanguagesAndEnglishOtherwise) {
    const struct {
        const char* query;
        const char* htmlLang;
    } cases[] = {
        {"?lang=en", "en"},   {"?lang=ja", "ja"},   {"?lang=han", "zh-Hant"}, {"?lang=cns", "zh-Hans"},
        {"?lang=kr", "ko"},   {"?lang=th", "th"},   {"?lang=fr", "en"},       {"", "en"},
        {"?lang=../credit", "en"}, {"?lang=JA", "en"},
    };
    for (const auto& c : cases) {
        // A fresh client per case, so no state carries over from one request to the next.
        httplib::Client http = client(port);
        auto result = http.Get(std::string("/support/support.php") + c.query);
        ASSERT_TRUE(result) << c.query;
        EXPECT_EQ(result->status, 200) << c.query;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
        // Each page must declare its language in the html tag and must contain server_url.
        EXPECT_NE(result->body.find(std::string("<html lang=\"") + c.htmlLang + "\">"), std::string::npos) << c.query;
        EXPECT_NE(result->body.find("server_url"), std::string::npos) << c.query;
    }
    Reply credit = get("/support/credit.html");
    EXPECT_EQ(credit.status, 200);
    // The credit page must name each of these.
    for (const char* name : {"Roboto Condensed", "Noto Sans CJK", "SQLite", "Box2D", "cpp-httplib", "Apache License"}) {
        EXPECT_NE(credit.body.find(name), std::string::npos) << name;
    }
}

// Each row is either a wrong method on a known path, or a path that differs from a known one by
// case, suffix, a missing extension or a dot segment.
TEST_P(ServerApiTest, UnknownPathsAndMethodsGetNotFound) {
    const struct {
        const char* method;
        const char* path;
    } cases[] = {
        {"GET", "/"},
        {"GET", "/api/"},
        {"POST", "/api/create_user"},
        {"POST", "/api/create_userXphp"},
        {"POST", "/api/create_user.php/x"},
        {"POST", "/API/create_user.php"},
        {"GET", "/api/create_user.php"},
        {"GET", "/api/getowabi.php"},
        {"POST", "/api/gettime.php"},
        {"POST", "/support/credit.html"},
        {"GET", "/support/credit.htm"},
        {"GET", "/support/../api/gettime.phpx"},
        {"DELETE", "/api/retowabi.php"},
    };
    for (const auto& c : cases) {
        httplib::Client http = client(port);
        // POST rows send a valid registration body. The final check that kUuid has no user then
        // shows that no row reached the registration handler.
        httplib::Result result = std::string(c.method) == "GET"    ? http.Get(c.path)
                                 : std::string(c.method) == "POST" ? http.Post(c.path, "uuid=" + kUuid, "text/plain")
                                                                   : http.Delete(c.path);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, 404) << c.method << " " << c.path;
    }
    EXPECT_FALSE(database->findUser(kUuid).has_value());
}

TEST_P(ServerApiTest, BodiesAboveFourKilobytesAreRefused) {
    // The padding alone is kMaxBodyBytes long, so with the uuid and pad fields added the body goes
    // past the limit.
    std::string padding(Server::kMaxBodyBytes, 'a');
    Reply big = post("/api/create_user.php", "uuid=" + kUuid + "&pad=" + padding);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.status, 413);
    EXPECT_FALSE(database->findUser(kUuid).has_value());
    // The limit is on the body: one of exactly 4 KiB is read and judged on its fields.
    std::string exact = "uuid=" + kUuid + "&pad=";
    // Padding is sized so the whole body is exactly kMaxBodyBytes. The request is then read and
    // refused with 400 only for its extra pad field.
    exact += std::string(Server::kMaxBodyBytes - exact.size(), 'a');
    EXPECT_EQ(post("/api/create_user.php", exact).status, 400);
}

// Requests that two HTTP readers could split differently (a proxy in front and
// this server) are refused, and the connection closed, before anything is done.
TEST_P(ServerApiTest, AmbiguousRequestsAreRefusedAndTheConnectionClosed) {
    // 5 + 36 = 41 bytes, so the Content-Length below is 41.
    const std::string body = "uuid=" + kUuid;
    const std::string length = std::to_string(body.size());
    const std::string line = "POST /api/create_user.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string form = "Content-Type: application/x-www-form-urlencoded\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"Content-Length twice, the same",
         line + form + "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"Content-Length twice, different",
         line + form + "Content-Length: " + length + "\r\nContent-Length: 5\r\n\r\n" + body, 400},
        {"Content-Length with two values", line + form + "Content-Length: " + length + ", " + length + "\r\n\r\n" + body,
         400},
        {"Content-Length not a number", line + form + "Content-Length: +" + length + "\r\n\r\n" + body, 400},
        {"Content-Length with Transfer-Encoding",
         line + form + "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + body, 400},
        {"Transfer-Encoding before Content-Length",
         line + form + "Transfer-Encoding: chunked\r\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"a header line without a colon", line + form + "X-Note hello\r\nContent-Length: " + length + "\r\n\r\n" + body,
         400},
        {"a blank before the colon", line + form + "Content-Length : " + length + "\r\n\r\n" + body, 400},
        {"a bare LF ending a header line",
         line + form + "X-Note: a\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"bare LFs only", "POST /api/create_user.php HTTP/1.1\nHost: x\nContent-Length: " + length + "\n\n" + body, 400},
        {"a bare CR inside a header value",
         line + form + "X-Note: a\rb\r\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"a bare CR in the request line",
         "POST /api/create_user.php\rX HTTP/1.1\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"a folded header line",
         line + form + "X-Note: a\r\n b\r\nContent-Length: " + length + "\r\n\r\n" + body, 400},
        {"a folded Content-Length", line + form + "Content-Length:\r\n " + length + "\r\n\r\n" + body, 400},
        {"chunked without a length", line + form + "Transfer-Encoding: chunked\r\n\r\n" +
                                         [&] {
                                             char size[16];
                                             // The chunk size is written in hex: 41 bytes is "29".
                                             // The chunked body is then a single chunk followed by
                                             // the zero-length last chunk.
                                             std::snprintf(size, sizeof size, "%zx", body.size());
                                             return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
                                         }(),
         411},
    };
    for (const auto& c : cases) {
        // The server must both answer with the expected status and close the connection, so no
        // bytes after the head are read as a new request.
        RawReply reply = sendRaw(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.what << "\n" << reply.text;
        EXPECT_TRUE(reply.closed) << c.what;
        // No case may register the user, not even when the body itself is valid.
        EXPECT_FALSE(database->findUser(kUuid).has_value()) << c.what;
    }
    // The same request written plainly is taken.
    RawReply plain =
        sendRaw(port, line + form + "Content-Length: " + length + "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(plain.status, 200) << plain.text;
    EXPECT_EQ(database->findUser(kUuid), 1);
}

// A request line the server cannot read, and a Host that is missing from an
// HTTP/1.1 request or given twice, get 400 and end the connection: a request
// sent right behind on the same connection is never answered.
TEST_P(ServerApiTest, UnreadableRequestLinesAndHostsAreRefusedAndTheConnectionClosed) {
    const std::string host = "Host: 127.0.0.1\r\n";
    const struct {
        const char* what;
        std::string head;
    } cases[] = {
        {"HTTP/2.0", "GET /api/gettime.php HTTP/2.0\r\n" + host},
        {"HTTP/1.2", "GET /api/gettime.php HTTP/1.2\r\n" + host},
        {"HTTP/1.1 in lower case", "GET /api/gettime.php http/1.1\r\n" + host},
        {"a lower-case method", "get /api/gettime.php HTTP/1.1\r\n" + host},
        {"a method the server does not know", "FETCH /api/gettime.php HTTP/1.1\r\n" + host},
        {"TRACE", "TRACE /api/gettime.php HTTP/1.1\r\n" + host},
        {"CONNECT", "CONNECT 127.0.0.1:80 HTTP/1.1\r\n" + host},
        {"PRI of HTTP/1.1", "PRI * HTTP/1.1\r\n" + host},
        {"the HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n"},
        {"a NUL in the request line", std::string("GET /api/get") + '\0' + "time.php HTTP/1.1\r\n" + host},
        {"a tab in the request line", "GET\t/api/gettime.php HTTP/1.1\r\n" + host},
        {"no version", "GET /api/gettime.php\r\n" + host},
        {"no target", "GET  HTTP/1.1\r\n" + host},
        {"two question marks", "GET /api/gettime.php?a=1?b=2 HTTP/1.1\r\n" + host},
        {"no Host in HTTP/1.1", "GET /api/gettime.php HTTP/1.1\r\n"},
        {"Host twice", "GET /api/gettime.php HTTP/1.1\r\n" + host + host},
        {"Host twice, different", "GET /api/gettime.php HTTP/1.1\r\n" + host + "host: example.com\r\n"},
        {"Host twice in HTTP/1.0", "GET /api/gettime.php HTTP/1.0\r\nConnection: keep-alive\r\n" + host + host},
    };
    // This request is sent right behind every bad head. A 200 anywhere in the reply would mean the
    // connection stayed open and this request was answered.
    const std::string next = "GET /api/gettime.php HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    for (const auto& c : cases) {
        // c.head ends with its last header line, and the extra CRLF ends the head.
        RawReply reply = sendRaw(port, c.head + "\r\n" + next);
        EXPECT_EQ(reply.status, 400) << c.what << "\n" << reply.text;
        EXPECT_TRUE(reply.closed) << c.what;
        EXPECT_NE(reply.text.find("Connection: close"), std::string::npos) << c.what << "\n" << reply.text;
        EXPECT_EQ(reply.text.find("Keep-Alive"), std::string::npos) << c.what << "\n" << reply.text;
        EXPECT_EQ(reply.text.find("HTTP/1.1 200"), std::string::npos) << c.what << "\n" << reply.text;
    }
    // HTTP/1.0 needs no Host; HTTP/1.1 with one Host is answered.
    const std::string fine[] = {
        "GET /api/gettime.php HTTP/1.0\r\n\r\n",
        "GET /api/gettime.php HTTP/1.1\r\nhost: 127.0.0.1\r\nConnection: close\r\n\r\n",
    };
    for (const std::string& request : fine) {
        RawReply reply = sendRaw(port, request);
        EXPECT_EQ(reply.status, 200) << request << "\n" << reply.text;
    }
}

// A request whose fields fail their checks gets 400, and that ends the
// connection as every other 400 does: a request right behind it is not answered.
TEST_P(ServerApiTest, EveryBadRequestReplyEndsTheConnection) {
    // Builds a complete, well-framed form POST, so the only fault in each case lies in its fields.
    auto form = [](const char* path, const std::string& body) {
        return std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"a registration without a UUID", form("/api/create_user.php", "uuid=1")},
        {"a gift check with a bad user number", form("/api/getowabi.php", "uno=x&uuid=" + kUuid)},
        {"a receipt with a field too many", form("/api/retowabi.php", "uno=1&ono=1&uuid=" + kUuid + "&x=1")},
    };
    // This request has no Connection: close, so only the server closing the connection can stop it
    // from being answered.
    const std::string next = "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    for (const auto& c : cases) {
        RawReply reply = sendRaw(port, c.request + next);
        EXPECT_EQ(reply.status, 400) << c.what << "\n" << reply.text;
        EXPECT_TRUE(reply.closed) << c.what;
        ParsedReply parsed = parseReply(reply.text);
        EXPECT_TRUE(parsed.has("Connection")) << c.what << "\n" << reply.text;
        EXPECT_NE(parsed.head.find("Connection: close"), std::string::npos) << c.what << "\n" << reply.text;
        EXPECT_FALSE(parsed.has("Keep-Alive")) << c.what << "\n" << reply.text;
        EXPECT_EQ(reply.text.find("HTTP/1.1 200"), std::string::npos) << c.what << "\n" << reply.text;
    }
    // The first case's uuid value is not a UUID, so it registers nobody, and the other cases do
    // not register at all.
    EXPECT_FALSE(database->findUser(kUuid).has_value());
}

// What a reply says of the connection is what the server does: it keeps the
// connection when it announces keep-alive, and closes it when it says close.
// The Connection field is read in any letter case, as HTTP has it.
TEST_P(ServerApiTest, AReplyKeepsTheConnectionExactlyWhenItSaysSo) {
    // HTTP/1.0 keeps the connection only when a keep-alive token appears, matched in any case and
    // anywhere in the list. HTTP/1.1 keeps it unless close is given. A close token wins over
    // keep-alive in either version.
    const struct {
        const char* version;
        const char* connection;  // the request's Connection field; empty for none
        bool kept;
    } cases[] = {
        {"HTTP/1.0", "", false},
        {"HTTP/1.0", "Keep-Alive", true},
        {"HTTP/1.0", "keep-alive", true},
        {"HTTP/1.0", "KEEP-ALIVE", true},
        {"HTTP/1.0", "x-note, keep-Alive", true},
        {"HTTP/1.0", "close", false},
        {"HTTP/1.0", "keep-alive, close", false},
        {"HTTP/1.1", "", true},
        {"HTTP/1.1", "keep-alive", true},
        {"HTTP/1.1", "close", false},
        {"HTTP/1.1", "Close", false},
        {"HTTP/1.1", "keep-alive, CLOSE", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.version) + " with Connection: " + c.connection;
        std::string request = std::string("GET /api/gettime.php ") + c.version + "\r\nHost: 127.0.0.1\r\n";
        if (*c.connection) request += std::string("Connection: ") + c.connection + "\r\n";
        request += "\r\n";
        int fd = connectFrom(port);
        ASSERT_GE(fd, 0);
        // Both requests go in one write, so the second is already waiting in the server's buffer.
        // It is then answered only when the connection is kept.
        const std::string twice = request + request;
        // MSG_NOSIGNAL stops a peer that has already closed from raising SIGPIPE in the test
        // process.
        ASSERT_EQ(send(fd, twice.data(), twice.size(), MSG_NOSIGNAL), static_cast<ssize_t>(twice.size()));
        std::string received;
        // `received` is shared across reads, so bytes that arrived past the first reply are kept
        // for the second readReply or for the leftover check.
        ParsedReply first = readReply(fd, received);
        EXPECT_EQ(first.status, 200) << what << "\n" << first.head;
        if (c.kept) {
            EXPECT_NE(first.head.find("Keep-Alive: timeout="), std::string::npos) << what << "\n" << first.head;
            EXPECT_EQ(first.head.find("Connection: close"), std::string::npos) << what << "\n" << first.head;
            if (std::string(c.version) == "HTTP/1.0") {
                // An HTTP/1.0 client assumes close unless told otherwise, so a kept connection
                // must say keep-alive explicitly.
                EXPECT_NE(first.head.find("Connection: keep-alive"), std::string::npos) << what << "\n" << first.head;
            }
            ParsedReply second = readReply(fd, received);
            EXPECT_EQ(second.status, 200) << what << ": the second request was not answered";
        } else {
            EXPECT_NE(first.head.find("Connection: close"), std::string::npos) << what << "\n" << first.head;
            EXPECT_FALSE(first.has("Keep-Alive")) << what << "\n" << first.head;
            bool closed = false;
            // Leftover bytes plus everything read until the peer closes must be empty: the second
            // request got no answer at all.
            std::string rest = received + readUntilClosed(fd, &closed);
            EXPECT_TRUE(closed) << what;
            EXPECT_EQ(rest, "") << what;
        }
        close(fd);
    }
}

// Range is never applied: every reply is the whole page, with the status and
// fields of one asked for without Range, whatever ranges are asked for.
TEST_P(ServerApiTest, RangeIsIgnoredAndEveryReplyIsWhole) {
    std::string thousands = "bytes=";
    while (thousands.size() < 8000) thousands += "0-,";
    thousands.pop_back();
    const struct {
        const char* what;
        std::string fields;
    } ranges[] = {
        {"the first ten bytes", "Range: bytes=0-9\r\n"},
        {"two ranges", "Range: bytes=0-1,3-4\r\n"},
        {"thousands of whole-page ranges", "Range: " + thousands + "\r\n"},
        {"a range past the end", "Range: bytes=100000-\r\n"},
        {"a range that cannot be read", "Range: bytes=abc\r\n"},
        {"the field in lower case", "range: bytes=0-9\r\n"},
        {"two Range fields", "Range: bytes=0-9\r\nX-Note: a\r\nRange: bytes=5-6\r\n"},
        {"with If-Range", "Range: bytes=0-9\r\nIf-Range: \"x\"\r\n"},
    };
    // none.html is included so that a non-200 page is also compared with its own Range-free reply.
    const char* paths[] = {"/support/credit.html", "/support/support.php?lang=ja", "/support/none.html"};
    for (const char* path : paths) {
        const std::string line = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        // The baseline is the same request sent without a Range field.
        ParsedReply whole = parseReply(sendRaw(port, line + "\r\n").text);
        ASSERT_NE(whole.status, 0) << path;
        for (const auto& range : ranges) {
            RawReply raw = sendRaw(port, line + range.fields + "\r\n");
            ParsedReply reply = parseReply(raw.text);
            EXPECT_EQ(reply.status, whole.status) << path << ", " << range.what << "\n" << raw.text.substr(0, 300);
            EXPECT_EQ(reply.body, whole.body) << path << ", " << range.what;
            // The raw text must be exactly one head, the blank line (4 bytes of CRLFCRLF) and the
            // whole body. No multipart or partial framing can fit in that length.
            EXPECT_EQ(raw.text.size(), whole.head.size() + 4 + whole.body.size()) << path << ", " << range.what;
            EXPECT_FALSE(reply.has("Content-Range")) << path << ", " << range.what;
        }
    }
    // Nothing says that parts may be asked for.
    RawReply head = sendRaw(port, "HEAD /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.status, 200) << head.text;
    EXPECT_EQ(head.text.find("Accept-Ranges"), std::string::npos) << head.text;
}

// Requests sent back to back on one connection, in one write, are each
// answered once and in order.
TEST_P(ServerApiTest, RequestsSentTogetherOnOneConnectionAreEachAnswered) {
    const std::string first = "uuid=" + kUuid;
    const std::string second = "uuid=11111111-2222-3333-4444-555555555555";
    auto registration = [](const std::string& body, const char* extra) {
        return "POST /api/create_user.php HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra) +
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    // Three requests in one write. The last one carries Connection: close, so the server ends the
    // connection after answering it.
    RawReply reply = sendRaw(port, registration(first, "") + registration(second, "") +
                                       "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(reply.closed);
    size_t at = 0;
    std::vector<std::string> statuses;
    // Collects each status code in the order it appears. Moving 9 bytes past each match keeps the
    // same status line from being found again.
    while ((at = reply.text.find("HTTP/1.1 ", at)) != std::string::npos) {
        statuses.push_back(reply.text.substr(at + 9, 3));
        at += 9;
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"200", "200", "200"})) << reply.text;
    // The first reply's body "1" must be followed directly by the next status line. This shows
    // that the body carries no line feed and that the replies come in order.
    size_t one = reply.text.find("\r\n\r\n1HTTP/1.1");
    EXPECT_NE(one, std::string::npos) << reply.text;
    EXPECT_EQ(database->findUser(kUuid), 1);
    EXPECT_EQ(database->findUser("11111111-2222-3333-4444-555555555555"), 2);
}

TEST_P(ServerApiTest, TooManyOrTooLargeHeaderFieldsAreRefused) {
    // `fields` counts Host and Connection, so the loop adds fields - 2 X-Field lines, each with a
    // value of valueBytes 'v' characters.
    auto request = [](size_t fields, size_t valueBytes) {
        std::string text = "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        for (size_t i = 2; i < fields; ++i) {
            text += "X-Field-" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
        }
        return text + "\r\n";
    };
    // 100 fields (Host and Connection among them) in under 8 KiB are taken.
    RawReply hundred = sendRaw(port, request(Server::kMaxHeaderFields, 1));
    EXPECT_EQ(hundred.status, 200) << hundred.text;
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"101 fields", request(Server::kMaxHeaderFields + 1, 1)},
        {"10,000 fields", request(10000, 1)},
        {"one field past 8 KiB", "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                                     std::string(Server::kMaxHeadBytes, 'v') + "\r\n\r\n"},
        {"a few long fields past 8 KiB", request(12, 1000)},
    };
    for (const auto& c : cases) {
        RawReply reply = sendRaw(port, c.request);
        EXPECT_EQ(reply.status, 431) << c.what << "\n" << reply.text.substr(0, 200);
        EXPECT_TRUE(reply.closed) << c.what;
    }
    // A request line alone past 8 KiB.
    RawReply uri = sendRaw(port, "GET /api/gettime.php?" + std::string(Server::kMaxHeadBytes, 'q') +
                                      " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(uri.status, 414) << uri.text.substr(0, 200);
    // The server still answers normal requests after refusing all of the above.
    EXPECT_EQ(get("/api/gettime.php").status, 200);
}

TEST_P(ServerApiTest, MaintenanceAnswersRegistrationAndGiftChecksButNotTheClock) {
    int64_t uno = registerUser(kUuid);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    // In maintenance, registration and gift checks answer with the body "-999" instead of doing
    // their work. For registration this holds even for a UUID already registered.
    database->setMaintenance(true);
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "-999");
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + kUuid).body, "-999");
    EXPECT_EQ(post("/api/getowabi.php", "uno=" + std::to_string(uno) + "&uuid=" + kUuid).body, "-999");
    Reply time = get("/api/gettime.php");
    EXPECT_EQ(time.status, 200);
    EXPECT_EQ(time.body.size(), 19u);
    // The registration refused for maintenance stored nothing.
    EXPECT_FALSE(database->findUser("11111111-2222-3333-4444-555555555555").has_value());
    // Bad requests are still told so.
    EXPECT_EQ(post("/api/getowabi.php", "uno=x&uuid=" + kUuid).status, 400);

    database->setMaintenance(false);
    // The refused registration used up no number, so this new installation gets 2.
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "2");
    EXPECT_NE(post("/api/getowabi.php", "uno=" + std::to_string(uno) + "&uuid=" + kUuid).body, "[]");
}

// Runs every test once against SQLite and once against Postgres, with backendName naming each
// instance.
INSTANTIATE_TEST_SUITE_P(Databases, ServerApiTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace velloria::test
