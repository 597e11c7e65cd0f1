#include "server/ServerFixture.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace velloria::test {
namespace {

const std::string kUuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

class ServerApiTest : public BackendTest {
  protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped()) return;
        startServer();
    }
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
    EXPECT_EQ(post("/api/create_user.php", "uuid=0a1b2c3d-4e5f-6789-abcd-ef0123456789").body, "1");
    EXPECT_EQ(post("/api/create_user.php", "uuid=%30A1B2C3D-4E5F-6789-ABCD-EF0123456789").body, "1");
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "2");
    EXPECT_EQ(database->findUser(kUuid), 1);
}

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
    int64_t uno = registerUser(kUuid);
    int64_t other = registerUser("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(post("/api/getowabi.php", "uno=" + std::to_string(uno)).body, "[]");

    ASSERT_EQ(database->addGift({"Sorry", "For the \"long\" wait\nThank you", 50, uno}), 1);
    ASSERT_EQ(database->addGift({"お詫び", "メンテナンス", 100, 0}), 2);
    Reply reply = post("/api/getowabi.php", "uno=" + std::to_string(uno));
    EXPECT_EQ(reply.status, 200);
    picojson::value parsed;
    ASSERT_EQ(picojson::parse(parsed, reply.body), "") << reply.body;
    ASSERT_TRUE(parsed.is<picojson::array>());
    ASSERT_EQ(parsed.get<picojson::array>().size(), 1u);
    const picojson::value& gift = parsed.get<picojson::array>()[0];
    // Four members, every one a JSON string.
    ASSERT_TRUE(gift.is<picojson::object>());
    EXPECT_EQ(gift.get<picojson::object>().size(), 4u);
    EXPECT_EQ(gift.get("owabi_no").get<std::string>(), "1");
    EXPECT_EQ(gift.get("title").get<std::string>(), "Sorry");
    EXPECT_EQ(gift.get("message").get<std::string>(), "For the \"long\" wait\nThank you");
    EXPECT_EQ(gift.get("addpoint").get<std::string>(), "50");

    // Receiving it brings the next one; receiving it again changes nothing.
    for (int repeat = 0; repeat < 2; ++repeat) {
        Reply ack = post("/api/retowabi.php", "uno=" + std::to_string(uno) + "&ono=1");
        EXPECT_EQ(ack.status, 200);
        ASSERT_EQ(picojson::parse(parsed, post("/api/getowabi.php", "uno=" + std::to_string(uno)).body), "");
        const picojson::value& next = parsed.get<picojson::array>().at(0);
        EXPECT_EQ(next.get("owabi_no").get<std::string>(), "2");
        EXPECT_EQ(next.get("title").get<std::string>(), "お詫び");
        EXPECT_EQ(next.get("addpoint").get<std::string>(), "100");
    }
    EXPECT_TRUE(database->isGiftReceived(uno, 1));
    EXPECT_FALSE(database->isGiftReceived(uno, 2));
    // Another user's receipt of a gift that user never had changes nothing.
    EXPECT_EQ(post("/api/retowabi.php", "uno=" + std::to_string(other) + "&ono=1").status, 200);
    EXPECT_FALSE(database->isGiftReceived(other, 1));
    EXPECT_EQ(post("/api/retowabi.php", "uno=" + std::to_string(uno) + "&ono=2").status, 200);
    EXPECT_EQ(post("/api/getowabi.php", "uno=" + std::to_string(uno)).body, "[]");
    // The other user still has the gift handed to everyone.
    EXPECT_NE(post("/api/getowabi.php", "uno=" + std::to_string(other)).body, "[]");
    // An unknown user has no gifts.
    EXPECT_EQ(post("/api/getowabi.php", "uno=999").body, "[]");
}

TEST_P(ServerApiTest, MalformedGiftRequestsAreRefusedAndChangeNothing) {
    int64_t uno = registerUser(kUuid);
    ASSERT_EQ(uno, 1);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    const char* const checks[] = {
        "", "uno=", "uno=0", "uno=-1", "uno=01", "uno=1.0", "uno=abc", "uno=2147483648", "uno=99999999999",
        "uno=1&uno=1", "uno=1&x=2", "uno= 1", "uno=1%20", "no=1", "uno=1 OR 1=1",
    };
    for (const char* body : checks) {
        Reply reply = post("/api/getowabi.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 400) << body;
        picojson::value parsed;
        EXPECT_NE(picojson::parse(parsed, reply.body), "") << "an error reply is no JSON: " << body;
    }
    const char* const acks[] = {
        "", "uno=1", "ono=1", "uno=1&ono=0", "uno=0&ono=1", "uno=1&ono=-1", "uno=1&ono=2147483648",
        "uno=1&ono=1&ono=1", "uno=1&ono=1&x=1", "uno=1;ono=1", "uno=1&ono=1abc",
    };
    for (const char* body : acks) {
        Reply reply = post("/api/retowabi.php", body);
        ASSERT_TRUE(reply.ok) << body;
        EXPECT_EQ(reply.status, 400) << body;
    }
    EXPECT_FALSE(database->isGiftReceived(uno, 1));
    EXPECT_EQ(database->oldestPendingGift(uno)->number, 1);
}

TEST_P(ServerApiTest, TheClockIsGivenInGmt) {
    // Local time far from GMT, so that a local answer would show.
    const char* oldZone = std::getenv("TZ");
    std::string saved = oldZone ? oldZone : "";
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
    ASSERT_EQ(std::sscanf(reply.body.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &server.tm_year, &server.tm_mon,
                          &server.tm_mday, &server.tm_hour, &server.tm_min, &server.tm_sec, &rest),
              6)
        << reply.body;
    EXPECT_EQ(reply.body.size(), 19u) << reply.body;
    server.tm_year -= 1900;
    server.tm_mon -= 1;
    // Within an hour of the GMT clock: far closer than any time zone but GMT's own.
    EXPECT_LT(std::llabs(static_cast<long long>(timegm(&server)) - static_cast<long long>(std::time(nullptr))), 3600)
        << reply.body;
}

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
        httplib::Client http = client(port);
        auto result = http.Get(std::string("/support/support.php") + c.query);
        ASSERT_TRUE(result) << c.query;
        EXPECT_EQ(result->status, 200) << c.query;
        EXPECT_EQ(result->get_header_value("Content-Type"), "text/html; charset=utf-8");
        EXPECT_NE(result->body.find(std::string("<html lang=\"") + c.htmlLang + "\">"), std::string::npos) << c.query;
        EXPECT_NE(result->body.find("server_url"), std::string::npos) << c.query;
    }
    Reply credit = get("/support/credit.html");
    EXPECT_EQ(credit.status, 200);
    for (const char* name : {"Roboto Condensed", "Noto Sans CJK", "SQLite", "Box2D", "cpp-httplib", "Apache License"}) {
        EXPECT_NE(credit.body.find(name), std::string::npos) << name;
    }
}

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
        httplib::Result result = std::string(c.method) == "GET"    ? http.Get(c.path)
                                 : std::string(c.method) == "POST" ? http.Post(c.path, "uuid=" + kUuid, "text/plain")
                                                                   : http.Delete(c.path);
        ASSERT_TRUE(result) << c.method << " " << c.path;
        EXPECT_EQ(result->status, 404) << c.method << " " << c.path;
    }
    EXPECT_FALSE(database->findUser(kUuid).has_value());
}

TEST_P(ServerApiTest, BodiesAboveFourKilobytesAreRefused) {
    std::string padding(Server::kMaxBodyBytes, 'a');
    Reply big = post("/api/create_user.php", "uuid=" + kUuid + "&pad=" + padding);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.status, 413);
    EXPECT_FALSE(database->findUser(kUuid).has_value());
    // The limit is on the body: one of exactly 4 KiB is read and judged on its fields.
    std::string exact = "uuid=" + kUuid + "&pad=";
    exact += std::string(Server::kMaxBodyBytes - exact.size(), 'a');
    EXPECT_EQ(post("/api/create_user.php", exact).status, 400);
}

TEST_P(ServerApiTest, MaintenanceAnswersRegistrationAndGiftChecksButNotTheClock) {
    int64_t uno = registerUser(kUuid);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    database->setMaintenance(true);
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "-999");
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + kUuid).body, "-999");
    EXPECT_EQ(post("/api/getowabi.php", "uno=" + std::to_string(uno)).body, "-999");
    Reply time = get("/api/gettime.php");
    EXPECT_EQ(time.status, 200);
    EXPECT_EQ(time.body.size(), 19u);
    EXPECT_FALSE(database->findUser("11111111-2222-3333-4444-555555555555").has_value());
    // Bad requests are still told so.
    EXPECT_EQ(post("/api/getowabi.php", "uno=x").status, 400);

    database->setMaintenance(false);
    EXPECT_EQ(post("/api/create_user.php", "uuid=11111111-2222-3333-4444-555555555555").body, "2");
    EXPECT_NE(post("/api/getowabi.php", "uno=" + std::to_string(uno)).body, "[]");
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerApiTest, testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace velloria::test
