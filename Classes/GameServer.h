#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The game server's HTTP API: registration, gifts and their acknowledgement, and
// the server clock. Requests go out through the engine's HTTP client; every
// callback runs on the main thread. Replies are checked before anything of them
// is used.
class GameServer {
  public:
    // The settings key holding the server's base address. Empty (a new
    // installation) means the game's own server (IntegratedServer).
    static constexpr const char* kBaseUrlKey = "server_url";

    // succeeded is false when no reply arrived, when its status is not 2xx, or
    // when its body is longer than kMaxReplyBytes; body is then empty. Otherwise
    // body is the reply as text.
    using Callback = std::function<void(bool succeeded, const std::string& body)>;

    // The longest reply body the game reads from its server. Every reply of the
    // server fits in a few kilobytes (one gift at most); a longer one is a failed
    // request, whose reading stops as soon as it passes the bound (or at once, when
    // it declares a longer length).
    static constexpr size_t kMaxReplyBytes = 64 * 1024;

    enum class Registration { Registered, Failed, Maintenance };

    struct Gift {
        int number = 0;
        std::string title;
        std::string message;
        int coins = 0;
    };

    GameServer() = delete;

    // The address in "server_url", or the game's own server's while it runs ("" when it does not).
    static std::string getBaseUrl();
    // No server address is set, so the game runs its own.
    static bool usesIntegratedServer();
    static void post(const std::string& path, const std::string& body, const std::string& tag,
                     const Callback& callback);
    static void get(const std::string& path, const std::string& tag, const Callback& callback);

    // The user number a registration reply names, or 0 when it names none.
    static int parseUserNumber(const std::string& reply);
    // A reply the game reads: status 2xx and a body of at most kMaxReplyBytes.
    static bool isReadableReply(long status, size_t bodyBytes);

    // The first gift of a gift-check reply; false when the reply is not one JSON
    // value (anything but blanks and line ends after it), when one of its objects
    // names a member twice, when it holds no gift, when its gift number or coin
    // count is not a decimal count within int (negative, signed, empty or other
    // text), or when its title or message is longer than the server lets an
    // operator hand out. Never throws.
    static bool parseGift(const std::string& reply, Gift* gift);
    // The title and message are no longer than the server's own gift rule allows.
    static bool isGiftTextWithinServerLimits(const std::string& title, const std::string& message);

    // Registers this installation: stores a new UUID under "uuid" and posts it.
    // A reply naming a user number records the registration (Util::registUser);
    // otherwise the stored "name" is emptied. done receives the outcome. While
    // the user database cannot be read (Util::isUserDataReadable) nothing is
    // sent and the stored UUID is kept: the outcome is Failed at once.
    static void registerUser(const std::function<void(Registration)>& done);

    // Asks for a gift for the registered player (nothing is sent without a user
    // number); the check and the acknowledgement carry the installation's UUID
    // (the "uuid" setting, form-encoded) beside the user number. A gift is added
    // to the wallet and acknowledged to the server before show receives it. A
    // gift number the wallet has already been credited with is acknowledged again
    // but neither credited nor shown; a gift the wallet refuses
    // (Util::creditGift) is neither acknowledged nor shown.
    static void checkGift(const std::function<void(const Gift&)>& show);

    // The support page in the game language, and the credit page.
    static std::string supportPageUrl(int lang);
    static std::string creditPageUrl();
};
