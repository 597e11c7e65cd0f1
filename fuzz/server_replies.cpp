// The game server's replies as the game reads them: registration, gifts and the
// server clock. A gift that parses has plain non-negative counts and a title and
// message no longer than the server hands out.
#include "FuzzSupport.h"
#include "GameServer.h"
#include "Util.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    GameServer::parseUserNumber(reply);
    GameServer::Gift gift;
    if (GameServer::parseGift(reply, &gift) &&
        (gift.coins < 0 || gift.number < 0 || !GameServer::isGiftTextWithinServerLimits(gift.title, gift.message))) {
        std::abort();
    }
    Util::isServerTimeAcceptable(reply, 1700000000);
    return 0;
}
