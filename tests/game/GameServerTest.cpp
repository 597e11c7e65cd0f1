/*
 * Tests the game's client for its HTTP server: registration, gift checks with their
 * acknowledgement, the clock-based login day count and the addresses of its pages. Each test talks
 * to a TestHttpServer whose handler returns whatever body and status the test last set. The HTTP
 * client delivers its callbacks only when the test turns a scheduler of its own. runUntil and
 * runUntilRequests therefore pump that scheduler until a callback or a request count shows the
 * exchange is over. Results are read back through Util, the settings, and direct queries on the
 * user database from GameDataFixture.
 */
#include "GameServer.h"
#include "IntegratedServer.h"
#include "Util.h"
#include "foundation/Scheduler.h"
#include "game/GameDataFixture.h"
#include "network/HttpClient.h"
#include "network/TestHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace game::test {
namespace {

using ge::test::ServerReply;
using ge::test::ServerRequest;
using ge::test::TestHttpServer;

// A fixed UUID-shaped identifier, stored in the settings so that request bodies can be compared
// exactly.
const std::string kUuid = "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D";

// The local date some days before today, as the login history stores it.
std::string localDateDaysAgo(int days) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // mktime normalizes a day of the month below 1 into the previous month. On March 1, one day
    // ago gives day 0, which becomes the last day of February.
    local.tm_mday -= days;
    // Noon keeps the date from shifting when a daylight saving change adds or removes an hour, and
    // -1 lets mktime decide whether it applies.
    local.tm_hour = 12;
    local.tm_isdst = -1;
    std::mktime(&local);
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

// The game server stand-in answers every path with the reply the test set for it;
// the HTTP client calls back through a scheduler the test turns.
class GameServerTest : public GameDataFixture {
  protected:
    void SetUp() override {
        GameDataFixture::SetUp();
        scheduler = new ge::Scheduler();
        // The client's reply callbacks now wait for this scheduler, so nothing arrives unless a
        // test calls update on it.
        ge::network::HttpClient::getInstance()->setScheduler(scheduler);
        ge::network::HttpClient::getInstance()->setTimeoutForConnect(10);
        // The handler runs for every request and reads the reply fields under the mutex, the same
        // one the answer setters take.
        server.emplace([this](const ServerRequest& request) {
            ServerReply reply;
            std::lock_guard<std::mutex> lock(mutex);
            // The time endpoint has its own body, so a login day check and other requests can get
            // different replies in one test.
            reply.body = request.target == "/api/gettime.php" ? timeReply : reply_;
            reply.status = status;
            // Only the reason phrase follows the status class; the status itself is what the
            // client must decide on.
            reply.reason = status / 100 == 2 ? "OK" : "Failed";
            reply.fillerBytes = filler;
            reply.declareLength = declareLength;
            return reply;
        });
        // Points the game at this server through the settings before the user data is set up.
        useServer();
        Util::initUserData();
    }
    void TearDown() override {
        // The client, which was handed this scheduler, is destroyed first, then the server, and
        // the scheduler is released last.
        ge::network::HttpClient::destroyInstance();
        server.reset();
        scheduler->release();
        GameDataFixture::TearDown();
    }

    void useServer() { settings()->setStringForKey(GameServer::kBaseUrlKey, server->url("")); }
    void answer(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        reply_ = body;
    }
    void answerTime(const std::string& body) {
        std::lock_guard<std::mutex> lock(mutex);
        timeReply = body;
    }
    void answerStatus(int code) {
        std::lock_guard<std::mutex> lock(mutex);
        status = code;
    }

    // Turns the scheduler until the condition holds, with a generous bound.
    void runUntil(const std::function<bool()>& done) {
        // Twenty seconds covers slow hosts. Each turn advances the scheduler by one frame at 60
        // per second and sleeps 2 ms so that network work can progress.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < until) {
            scheduler->update(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Fails the test when the time bound ran out before the condition held.
        ASSERT_TRUE(done());
    }

    // Waits for the server to have seen count requests and for their replies to be handled.
    void runUntilRequests(size_t count) {
        runUntil([&] { return server->requests().size() >= count; });
        // The server counts a request before its reply reaches the client, so twenty more turns
        // give the reply's handler time to run.
        for (int i = 0; i < 20; ++i) {
            scheduler->update(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // Runs a time check whose reply arrives, and lets its handler run.
    void checkLoginDay(const std::string& reply) {
        answerTime(reply);
        // Counts the requests already seen, so only this check's request is awaited.
        size_t before = server->requests().size();
        Util::checkLoginDay();
        runUntilRequests(before + 1);
    }

    ge::Scheduler* scheduler = nullptr;
    std::optional<TestHttpServer> server;
    std::mutex mutex;
    std::string reply_;
    std::string timeReply;
    int status = 200;
    // Bytes the server sends after each reply's body, and whether it declares them.
    size_t filler = 0;
    bool declareLength = true;
};

TEST_F(GameServerTest, RegistrationRepliesThatNameAUserNumberRegister) {
    const struct {
        const char* reply;
        GameServer::Registration outcome;
        int uno;
    } cases[] = {
        {"123", GameServer::Registration::Registered, 123},   {" 42", GameServer::Registration::Registered, 42},
        {"12a", GameServer::Registration::Failed, 0},         {"0", GameServer::Registration::Failed, 0},
        {"-999", GameServer::Registration::Maintenance, 0},   {"", GameServer::Registration::Failed, 0},
        {"123\n", GameServer::Registration::Failed, 0},       {"99999999999", GameServer::Registration::Failed, 0},
        {"{\"uno\":5}", GameServer::Registration::Failed, 0},
    };
    // Each case pairs a reply with the outcome and user number it must give; only a plain positive
    // decimal number registers.
    for (const auto& c : cases) {
        // Each case starts from a first launch with an empty name. The server address is set again
        // because wiping clears the settings.
        wipe();
        useServer();
        Util::initUserData();
        settings()->setStringForKey("name", "");
        answer(c.reply);
        std::optional<GameServer::Registration> outcome;
        size_t before = server->requests().size();
        GameServer::registerUser([&](GameServer::Registration result) { outcome = result; });
        runUntil([&] { return outcome.has_value(); });
        // " 42" registers while "123\n" fails, so leading blanks are accepted but a trailing line
        // end is not. "0" and an overflowing number fail, and "-999" reports maintenance.
        EXPECT_EQ(*outcome, c.outcome) << c.reply;
        EXPECT_EQ(Util::getUno(), c.uno) << c.reply;

        // This case's request, found by the count taken before it was sent.
        ServerRequest request = server->requests().at(before);
        std::string uuid = settings()->getStringForKey("uuid");
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/create_user.php");
        EXPECT_EQ(request.body, "uuid=" + uuid);
        EXPECT_EQ(uuid.size(), 36u);
        if (c.uno != 0) {
            // A registered player gets 100 coins and stage 1 open; a failed registration opens no
            // stage.
            EXPECT_EQ(Util::getCoin(), 100) << c.reply;
            EXPECT_TRUE(Util::isStageOpen(1)) << c.reply;
        } else {
            EXPECT_FALSE(Util::isStageOpen(1)) << c.reply;
        }
    }
}

TEST_F(GameServerTest, ARegistrationWithoutAReplyFailsAndEmptiesTheName) {
    // A port with nothing listening, so the request fails without any reply.
    settings()->setStringForKey(GameServer::kBaseUrlKey,
                                "http://127.0.0.1:" + std::to_string(TestHttpServer::closedPort()));
    settings()->setStringForKey("name", "left over");
    std::optional<GameServer::Registration> outcome;
    GameServer::registerUser([&](GameServer::Registration result) { outcome = result; });
    runUntil([&] { return outcome.has_value(); });
    EXPECT_EQ(*outcome, GameServer::Registration::Failed);
    // A name left over from before is cleared on failure.
    EXPECT_EQ(settings()->getStringForKey("name", "unset"), "");
    EXPECT_EQ(Util::getUno(), 0);
}

TEST_F(GameServerTest, TwoInstallationsGetDifferentIdentifiers) {
    // Both registrations fail on "0", and the UUID is read after each of them.
    answer("0");
    std::string first;
    for (int i = 0; i < 2; ++i) {
        bool done = false;
        GameServer::registerUser([&](GameServer::Registration) { done = true; });
        runUntil([&] { return done; });
        if (i == 0) first = settings()->getStringForKey("uuid");
    }
    std::string second = settings()->getStringForKey("uuid");
    EXPECT_NE(first, second);
    for (const std::string& uuid : {first, second}) {
        for (size_t i = 0; i < uuid.size(); ++i) {
            // The UUID has the 8-4-4-4-12 form: dashes at positions 8, 13, 18 and 23, and
            // upper-case hex digits everywhere else.
            bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            EXPECT_TRUE(dash ? uuid[i] == '-' : std::isxdigit(uuid[i]) && !std::islower(uuid[i])) << uuid;
        }
    }
}

TEST_F(GameServerTest, OnlyAWellFormedFirstGiftIsAddedAndAcknowledged) {
    // The gift every accepted case carries first: number 7, worth 50 coins, with every field a
    // JSON string.
    const std::string good = R"([{"owabi_no":"7","title":"Sorry","message":"For the wait","addpoint":"50"}])";
    const struct {
        std::string reply;
        bool gift;
    } cases[] = {
        {good, true},
        {good.substr(0, good.size() - 1) + R"(,{"owabi_no":"8","title":"b","message":"c","addpoint":"9"}])", true},
        {"[]", false},
        {"-999", false},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":50}])", false},
        {R"([{"owabi_no":"7","title":"t","addpoint":"50"}])", false},
        {R"({"owabi_no":"7","title":"t","message":"m","addpoint":"50"})", false},
        {R"([1,{"owabi_no":"7","title":"t","message":"m","addpoint":"50"}])", false},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50")", false},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"99999999999"}])", false},
        {"", false},
        {"<html>error</html>", false},
    };
    // A registered player with number 5 and the fixed UUID, both of which appear in the forms.
    Util::registUser(5, kUuid, "");
    settings()->setStringForKey("uuid", kUuid);
    for (const auto& c : cases) {
        Util::setCoin(100);
        // Each case's gift 7 is new to the wallet.
        execUserDb("DELETE FROM user_gift");
        answer(c.reply);
        std::optional<GameServer::Gift> shown;
        size_t before = server->requests().size();
        GameServer::checkGift([&](const GameServer::Gift& gift) { shown = gift; });
        if (c.gift) {
            // A credited gift makes two requests, the check and then the acknowledgement, and the
            // callback shows it.
            runUntil([&] { return shown.has_value() && server->requests().size() >= before + 2; });
            EXPECT_EQ(shown->title, "Sorry");
            EXPECT_EQ(shown->message, "For the wait");
            // 100 plus 50, in both the wallet and the play copy.
            EXPECT_EQ(Util::getCoin(), 150);
            EXPECT_EQ(Util::getPlayCoin(), 150);
            ServerRequest ack = server->requests().at(before + 1);
            EXPECT_EQ(ack.method, "POST");
            EXPECT_EQ(ack.target, "/api/retowabi.php");
            EXPECT_EQ(ack.body, "uno=5&ono=7&uuid=" + kUuid);
        } else {
            // A refused reply ends after the check alone: no callback, no coins and no
            // acknowledgement.
            runUntilRequests(before + 1);
            EXPECT_FALSE(shown.has_value()) << c.reply;
            EXPECT_EQ(Util::getCoin(), 100) << c.reply;
            EXPECT_EQ(server->requests().size(), before + 1) << c.reply;
        }
        // Every case, credited or not, starts with the same check form.
        ServerRequest check = server->requests().at(before);
        EXPECT_EQ(check.target, "/api/getowabi.php");
        EXPECT_EQ(check.body, "uno=5&uuid=" + kUuid);
    }
}

TEST_F(GameServerTest, AGiftThatWouldOverflowTheWalletIsRefused) {
    Util::registUser(5, "u", "");
    // Ten short of INT_MAX, so adding 50 would pass the largest int.
    Util::setCoin(INT_MAX - 10);
    answer(R"([{"owabi_no":"1","title":"t","message":"m","addpoint":"50"}])");
    bool shown = false;
    GameServer::checkGift([&](const GameServer::Gift&) { shown = true; });
    runUntilRequests(1);
    EXPECT_FALSE(shown);
    EXPECT_EQ(Util::getCoin(), INT_MAX - 10);
    // A refused gift is not acknowledged, so the server keeps it.
    EXPECT_EQ(server->requests().size(), 1u);
    EXPECT_FALSE(Util::isGiftCredited(1));
}

// Replies a hostile server or anyone on the path could send: none of them stops
// the game, and only a well-formed, non-negative count that the wallet can hold
// is credited and acknowledged.
TEST_F(GameServerTest, HostileGiftRepliesLeaveTheWalletRight) {
    // Builds a one-gift array from raw JSON text for the number and the coin count, so each can be
    // a bare number, a quoted string or malformed.
    auto gift = [](const std::string& number, const std::string& coins) {
        return R"([{"owabi_no":)" + number + R"(,"title":"t","message":"m","addpoint":)" + coins + "}]";
    };
    // Four hundred nines, far past any integer type.
    const std::string digits(400, '9');
    // Each well-formed gift number is new, so that the wallet's ledger of credited
    // gifts plays no part here.
    int next = 100;
    // Braced initializers are evaluated in order, so the cases get 100, 101 and so on.
    auto fresh = [&next] { return "\"" + std::to_string(next++) + "\""; };
    const struct {
        std::string reply;
        int wallet;  // after the reply, from 100
    } cases[] = {
        {"[1e999]", 100},
        {"[-1e999]", 100},
        {"[" + digits + "]", 100},
        {gift("1e999", R"("50")"), 100},
        {gift(fresh(), "1e999"), 100},
        {gift(fresh(), digits), 100},
        {gift(fresh(), "\"" + digits + "\""), 100},
        {gift(fresh(), R"("-500")"), 100},
        {gift(fresh(), R"("-0")"), 100},
        {gift(fresh(), R"("+50")"), 100},
        {gift(fresh(), R"("2147483647")"), 100},
        {gift(fresh(), R"("2147483648")"), 100},
        {gift(fresh(), R"("99999999999")"), 100},
        {gift(fresh(), R"("abc")"), 100},
        {gift(fresh(), R"("")"), 100},
        {gift(fresh(), R"("50abc")"), 100},
        {gift(fresh(), R"("5 0")"), 100},
        {gift(R"("x")", R"("50")"), 100},
        {gift(R"("-3")", R"("50")"), 100},
        {gift(fresh(), R"(" 50 ")"), 150},
        {gift(fresh(), R"("0")"), 100},
        {gift(fresh(), R"("2147483547")"), INT_MAX},
        {std::string(200, '[') + std::string(200, ']'), 100},
        {"[\"\\ud800\"]", 100},
        {std::string("[\0]", 3), 100},
        // Text after the array, or a coin count given twice: not one well-formed gift.
        {gift(fresh(), R"("50")") + "xyz", 100},
        {gift(fresh(), R"("1", "addpoint":"5000")"), 100},
    };
    Util::registUser(5, "u", "");
    for (const auto& c : cases) {
        Util::setCoin(100);
        answer(c.reply);
        bool shown = false;
        size_t before = server->requests().size();
        GameServer::checkGift([&](const GameServer::Gift&) { shown = true; });
        // A case is expected to be credited when the wallet moved, or when the count is "0", which
        // moves nothing but is still shown and acknowledged. For example, " 50 " gives 150, and
        // "2147483547" on 100 gives exactly INT_MAX and is taken. "2147483647" on 100 would pass
        // it and is refused.
        const bool credited = c.wallet != 100 || c.reply.find(R"("addpoint":"0")") != std::string::npos;
        // Waits for two requests for a credited gift and one for any other.
        runUntilRequests(before + (credited ? 2 : 1));
        // Messages show at most 80 characters of the reply, since some replies are hundreds long.
        EXPECT_EQ(Util::getCoin(), c.wallet) << c.reply.substr(0, 80);
        EXPECT_EQ(Util::getPlayCoin(), c.wallet) << c.reply.substr(0, 80);
        EXPECT_EQ(shown, credited) << c.reply.substr(0, 80);
        EXPECT_EQ(server->requests().size(), before + (credited ? 2 : 1)) << c.reply.substr(0, 80);
    }
}

TEST_F(GameServerTest, GiftCountsAreReadAsPlainDecimalNumbers) {
    const struct {
        const char* reply;
        bool gift;
        int number;
        int coins;
    } cases[] = {
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50"}])", true, 7, 50},
        {R"([{"owabi_no":"0012","title":"t","message":"m","addpoint":"007"}])", true, 12, 7},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"1e3"}])", false, 0, 0},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"0x10"}])", false, 0, 0},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"-5"}])", false, 0, 0},
        {"[1e999]", false, 0, 0},
    };
    for (const auto& c : cases) {
        GameServer::Gift gift;
        // parseGift is called directly, without the server. Leading zeros are read as decimal, so
        // "0012" gives 12 and "007" gives 7, while exponents, hex and a sign are refused.
        EXPECT_EQ(GameServer::parseGift(c.reply, &gift), c.gift) << c.reply;
        if (!c.gift) continue;
        EXPECT_EQ(gift.number, c.number) << c.reply;
        EXPECT_EQ(gift.coins, c.coins) << c.reply;
    }
}

// A gift reply is one JSON value, blanks and line ends around it allowed, whose
// objects name each member once: text after it, or a member given twice (which
// the reader would otherwise take the last of), refuses the whole reply.
TEST_F(GameServerTest, AGiftReplyIsOneJsonValueNamingEachMemberOnce) {
    const std::string gift = R"({"owabi_no":"7","title":"t","message":"m","addpoint":"50"})";
    const struct {
        std::string reply;
        bool read;
    } cases[] = {
        {"[" + gift + "]", true},
        {" \t[" + gift + "]\r\n", true},
        {"[" + gift + "]\n\n", true},
        {"[" + gift + "]xyz", false},
        {"[" + gift + "] x", false},
        {"[" + gift + "][]", false},
        {"[" + gift + "],", false},
        {"[" + gift + "]" + std::string(1, '\0'), false},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50","addpoint":"5000"}])", false},
        {R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50","addpoint":"50"}])", false},
        {R"([{"owabi_no":"7","owabi_no":"8","title":"t","message":"m","addpoint":"50"}])", false},
        {"[" + gift + R"(,{"a":"1","a":"2"}])", false},
        {"[" + gift + R"(,{"a":{"b":1,"b":2}}])", false},
        {"[" + gift + R"(,{"a":"1","b":"1"}])", true},
    };
    // Blanks, tabs and line ends around the value are allowed; any other trailing byte, a second
    // value, a comma or a NUL refuses the reply. A member repeated anywhere refuses the whole
    // reply, even in a later element or a nested object, and even with the same value. Distinct
    // members with equal values are fine.
    for (const auto& c : cases) {
        GameServer::Gift parsed;
        EXPECT_EQ(GameServer::parseGift(c.reply, &parsed), c.read) << c.reply;
        if (!c.read) continue;
        EXPECT_EQ(parsed.number, 7) << c.reply;
        EXPECT_EQ(parsed.coins, 50) << c.reply;
    }
}

// An error page is no answer, whatever its body says: a registration, a gift or a
// clock reading arrives only with a 2xx status.
TEST_F(GameServerTest, OnlyA2xxReplyIsRead) {
    // Each status is run through all three kinds of request, each from a fresh first launch.
    const struct {
        int status;
        bool read;
    } cases[] = {{200, true},  {201, true},  {299, true},  {301, false},
                 {400, false}, {404, false}, {500, false}, {503, false}};
    const std::string giftReply = R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50"}])";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        wipe();
        useServer();
        Util::initUserData();
        // The status applies to every reply that follows, the time reply included.
        answerStatus(c.status);

        answer("4242");
        std::optional<GameServer::Registration> outcome;
        GameServer::registerUser([&](GameServer::Registration result) { outcome = result; });
        runUntil([&] { return outcome.has_value(); });
        EXPECT_EQ(*outcome, c.read ? GameServer::Registration::Registered : GameServer::Registration::Failed);
        // 4242 becomes the user number only under a 2xx status.
        EXPECT_EQ(Util::getUno(), c.read ? 4242 : 0);

        // The player is registered directly, so the gift check runs whatever the registration
        // gave.
        Util::registUser(5, "u", "");
        answer(giftReply);
        bool shown = false;
        size_t before = server->requests().size();
        GameServer::checkGift([&](const GameServer::Gift&) { shown = true; });
        runUntilRequests(before + (c.read ? 2 : 1));
        EXPECT_EQ(shown, c.read);
        // 100 without a read reply, 150 with the gift's 50.
        EXPECT_EQ(Util::getCoin(), c.read ? 150 : 100);
        EXPECT_EQ(Util::isGiftCredited(7), c.read);
        // A failed check is not acknowledged, so the server keeps the gift.
        EXPECT_EQ(server->requests().size(), before + (c.read ? 2 : 1));

        // The server's clock reads now in UTC; only a read reply records a login day.
        checkLoginDay(gmtText(std::time(nullptr)));
        EXPECT_EQ(queryInt("SELECT count(*) FROM user_login_history"), c.read ? 1 : 0);
    }
}

// A reply longer than any the server sends is not read at all: the bound holds to
// the byte.
TEST_F(GameServerTest, ARegistrationReplyLongerThanTheBoundIsAFailedRequest) {
    const struct {
        size_t blanks;
        int uno;
    } cases[] = {{GameServer::kMaxReplyBytes - 2, 42}, {GameServer::kMaxReplyBytes - 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blanks);
        wipe();
        useServer();
        Util::initUserData();
        answer(std::string(c.blanks, ' ') + "42");
        std::optional<GameServer::Registration> outcome;
        GameServer::registerUser([&](GameServer::Registration result) { outcome = result; });
        runUntil([&] { return outcome.has_value(); });
        EXPECT_EQ(Util::getUno(), c.uno);
    }
}

// A 60 MB reply is refused once its first 64 KiB have come (or at once, by the
// length it declares): the server can hand over only what the connection holds
// before the game closes it, and the registration fails without waiting for the rest.
TEST_F(GameServerTest, AReplyFarLongerThanTheBoundIsNotReadToItsEnd) {
    // Sixty million bytes of filler follow the body, sent once with a declared length and once
    // without.
    constexpr size_t kLong = 60 * 1000 * 1000;
    for (bool declared : {true, false}) {
        SCOPED_TRACE(declared ? "length declared" : "length not declared");
        wipe();
        useServer();
        Util::initUserData();
        answer("42");
        {
            std::lock_guard<std::mutex> lock(mutex);
            filler = kLong;
            declareLength = declared;
        }
        // Replies the server had finished before this one, so the wait below is for this reply's
        // end.
        const size_t before = server->repliesEnded();
        std::optional<GameServer::Registration> outcome;
        GameServer::registerUser([&](GameServer::Registration result) { outcome = result; });
        runUntil([&] { return outcome.has_value(); });
        // Waits for the server to finish this reply too, so the byte count below is final.
        runUntil([&] { return server->repliesEnded() > before; });
        EXPECT_EQ(*outcome, GameServer::Registration::Failed);
        EXPECT_EQ(Util::getUno(), 0);
        // A quarter of the filler is the most the server may have pushed before the connection was
        // closed.
        EXPECT_LT(server->lastReplyBytesSent(), kLong / 4);
    }
}

// The server hands out titles of up to 200 bytes and messages of up to 2000; a
// longer one did not come from it and is neither credited, acknowledged nor shown.
TEST_F(GameServerTest, AGiftWithLongerTextThanTheServerHandsOutIsRefused) {
    // Builds a gift with a title and a message of the given byte lengths.
    auto gift = [](int number, size_t titleBytes, size_t messageBytes) {
        return R"([{"owabi_no":")" + std::to_string(number) + R"(","title":")" + std::string(titleBytes, 'T') +
               R"(","message":")" + std::string(messageBytes, 'M') + R"(","addpoint":"50"}])";
    };
    const struct {
        size_t title;
        size_t message;
        bool credited;
    } cases[] = {
        {200, 2000, true}, {201, 1, false}, {1, 2001, false}, {20000, 40000, false}, {0, 0, true},
    };
    Util::registUser(5, "u", "");
    int number = 1;
    // The limits hold to the byte: 200 and 2000 are taken, while 201 or 2001 is refused. An empty
    // title and message are taken.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.title) + " / " + std::to_string(c.message));
        Util::setCoin(100);
        // A new gift number in each case keeps the ledger of credited gifts out of the result.
        answer(gift(number, c.title, c.message));
        std::optional<GameServer::Gift> shown;
        size_t before = server->requests().size();
        GameServer::checkGift([&](const GameServer::Gift& received) { shown = received; });
        runUntilRequests(before + (c.credited ? 2 : 1));
        EXPECT_EQ(shown.has_value(), c.credited);
        if (shown) {
            EXPECT_EQ(shown->title.size(), c.title);
            EXPECT_EQ(shown->message.size(), c.message);
        }
        EXPECT_EQ(Util::getCoin(), c.credited ? 150 : 100);
        EXPECT_EQ(Util::isGiftCredited(number), c.credited);
        EXPECT_EQ(server->requests().size(), before + (c.credited ? 2 : 1));
        ++number;
    }
}

// The stored UUID goes into both forms as one value, whatever a hand-edited
// settings file holds.
TEST_F(GameServerTest, TheGiftFormsCarryTheStoredUuidAsOneValue) {
    Util::registUser(5, "u", "");
    // Characters that carry meaning in a form body; each must reach the server encoded.
    settings()->setStringForKey("uuid", "a b&uno=6=%+");
    answer(R"([{"owabi_no":"7","title":"t","message":"m","addpoint":"50"}])");
    // No callback is given, yet the check and its acknowledgement still go out.
    GameServer::checkGift(nullptr);
    runUntilRequests(2);
    ASSERT_EQ(server->requests().size(), 2u);
    // Space becomes %20, & %26, = %3D, % %25 and + %2B, so the value can neither add a second uno
    // nor split the form.
    EXPECT_EQ(server->requests()[0].body, "uno=5&uuid=a%20b%26uno%3D6%3D%25%2B");
    EXPECT_EQ(server->requests()[1].body, "uno=5&ono=7&uuid=a%20b%26uno%3D6%3D%25%2B");
}

TEST_F(GameServerTest, AnUnregisteredPlayerAsksForNoGift) {
    // Only initUserData has run, so there is no user number and no request may go out.
    bool shown = false;
    GameServer::checkGift([&](const GameServer::Gift&) { shown = true; });
    // Turns the scheduler for a while even though nothing is expected, so that a late request
    // would still be seen.
    for (int i = 0; i < 20; ++i) {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(server->requests().empty());
    EXPECT_FALSE(shown);
}

TEST_F(GameServerTest, TheServerClockMustBeWithinTenMinutesOfTheDevice) {
    // Each reply is the server's UTC clock, offset from now.
    const std::time_t now = std::time(nullptr);
    const struct {
        std::string reply;
        bool counted;
    } cases[] = {
        {gmtText(now), true},
        {gmtText(now - 630), true},
        {gmtText(now + 630), true},
        {gmtText(now + 660 + 5), false},
        {gmtText(now - 660 - 5), false},
        {"-1", false},
        {"", false},
        {"2026-13-45 99:00:00", false},
        {"now", false},
    };
    // Offsets of 630 seconds either way are accepted and 665 are refused, so the allowed drift
    // lies between them. A negative number, empty text, an impossible date and a word are refused
    // as well.
    for (const auto& c : cases) {
        wipe();
        useServer();
        Util::initUserData();
        // Fresh data in each case, so a count of 1 means this reply alone recorded a day.
        checkLoginDay(c.reply);
        EXPECT_EQ(queryInt("SELECT count(*) FROM user_login_history"), c.counted ? 1 : 0) << c.reply;
        // The clock is asked for with a GET of the time endpoint.
        EXPECT_EQ(server->requests().back().method, "GET");
        EXPECT_EQ(server->requests().back().target, "/api/gettime.php");
    }
}

TEST_F(GameServerTest, ConsecutiveLoginDaysCountUpAndAMissedDayStartsAgain) {
    // One server time serves every check below; the history's last date is moved instead.
    const std::string serverNow = gmtText(std::time(nullptr));
    // First check ever: today is recorded with no bonus.
    checkLoginDay(serverNow);
    // The first visit stores a count of 0 and pays no bonus, while getLoginCount reports 1.
    EXPECT_EQ(queryInt("SELECT count FROM user_login_history"), 0);
    EXPECT_FALSE(Util::hasLoginBonus());
    EXPECT_EQ(Util::getLoginCount(), 1);

    // Each following day raises the count that the stage's bonus is paid for.
    for (int day = 1; day <= 5; ++day) {
        // Moving the last visit to yesterday makes this check the next consecutive day; isBonus is
        // set to 1 before each check.
        execUserDb("UPDATE user_login_history SET last_date='" + localDateDaysAgo(1) + "', isBonus=1");
        checkLoginDay(serverNow);
        EXPECT_TRUE(Util::hasLoginBonus()) << day;
        // While the bonus waits, the reported count equals the number of consecutive days.
        EXPECT_EQ(Util::getLoginCount(), day);
        // Taking the bonus clears it, after which getLoginCount reports 1.
        Util::setLoginBonusTaken();
        EXPECT_FALSE(Util::hasLoginBonus()) << day;
        EXPECT_EQ(Util::getLoginCount(), 1) << day;
    }

    // A second visit on the same day changes nothing.
    checkLoginDay(serverNow);
    EXPECT_FALSE(Util::hasLoginBonus());
    // The stored count stays at 5, and the table still has one row.
    EXPECT_EQ(queryInt("SELECT count FROM user_login_history"), 5);
    EXPECT_EQ(queryInt("SELECT count(*) FROM user_login_history"), 1);

    // Skipping a day starts the count again at 1.
    execUserDb("UPDATE user_login_history SET last_date='" + localDateDaysAgo(2) + "', isBonus=1");
    checkLoginDay(serverNow);
    EXPECT_TRUE(Util::hasLoginBonus());
    EXPECT_EQ(Util::getLoginCount(), 1);
}

TEST_F(GameServerTest, APageAddressFollowsTheConfiguredServer) {
    settings()->setStringForKey(GameServer::kBaseUrlKey, "http://game.test");
    // Each language code maps to its own query value, and 0 falls back to English.
    EXPECT_EQ(GameServer::supportPageUrl(Util::kLangJapanese), "http://game.test/support/support.php?lang=ja");
    EXPECT_EQ(GameServer::supportPageUrl(Util::kLangSimplifiedChinese),
              "http://game.test/support/support.php?lang=cns");
    EXPECT_EQ(GameServer::supportPageUrl(0), "http://game.test/support/support.php?lang=en");
    EXPECT_EQ(GameServer::creditPageUrl(), "http://game.test/support/credit.html");
    // Without an address the game's own server answers, while it runs.
    wipe();
    EXPECT_TRUE(GameServer::usesIntegratedServer());
    // The built-in server's address is empty until it is started, its local URL while it runs, and
    // empty again after stop.
    EXPECT_EQ(GameServer::getBaseUrl(), "");
    ASSERT_TRUE(IntegratedServer::start());
    EXPECT_EQ(IntegratedServer::url().rfind("http://127.0.0.1:", 0), 0u) << IntegratedServer::url();
    EXPECT_EQ(GameServer::getBaseUrl(), IntegratedServer::url());
    EXPECT_EQ(GameServer::creditPageUrl(), IntegratedServer::url() + "/support/credit.html");
    IntegratedServer::stop();
    EXPECT_EQ(GameServer::getBaseUrl(), "");
}

TEST_F(GameServerTest, AGiftThatComesAgainIsAcknowledgedAgainButCreditedOnce) {
    Util::registUser(5, kUuid, "");
    settings()->setStringForKey("uuid", kUuid);
    answer(R"([{"owabi_no":"7","title":"Sorry","message":"m","addpoint":"50"}])");
    int shown = 0;
    // Two checks in flight at once both get the gift...
    GameServer::checkGift([&](const GameServer::Gift&) { ++shown; });
    GameServer::checkGift([&](const GameServer::Gift&) { ++shown; });
    // Two checks and two acknowledgements.
    runUntilRequests(4);
    // ...and so does a later one, after the server lost the acknowledgement.
    GameServer::checkGift([&](const GameServer::Gift&) { ++shown; });
    runUntilRequests(6);
    // The gift is shown and credited once over three checks, yet each check is acknowledged with
    // the same form, three times in all.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Util::getCoin(), 150);
    EXPECT_EQ(Util::getPlayCoin(), 150);
    size_t acknowledgements = 0;
    for (const ServerRequest& request : server->requests()) {
        if (request.target != "/api/retowabi.php") continue;
        ++acknowledgements;
        EXPECT_EQ(request.body, "uno=5&ono=7&uuid=" + kUuid);
    }
    EXPECT_EQ(acknowledgements, 3u);
}

}  // namespace
}  // namespace game::test
