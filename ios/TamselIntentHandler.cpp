#include "TamselIntentHandler.h"

#include "ServiceClients.h"
#include "Util.h"
#include "foundation/Log.h"

#include <climits>
#include <cstdlib>

namespace {

// The integer value of a text: its leading decimal number, 0 when there is none,
// held within the range of int.
int integerValue(const std::string& text) {
    long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

void TamselIntentHandler::setHandler() {
    services::GrowthAnalyticsClient::setIntentHandlers();
}

bool TamselIntentHandler::handleIntent(const Intent& intent) {
    if (intent.kind != Intent::Kind::Custom) return false;
    auto action = intent.extra.find("action");
    if (action == intent.extra.end() || action->second != "AddPoint") return false;
    auto pointText = intent.extra.find("point");
    const int point = pointText == intent.extra.end() ? 0 : integerValue(pointText->second);
    ge::log("add  => %d", point);
    // The point comes from outside the game: keep the sum within the wallet's range.
    long long coins = static_cast<long long>(Util::getCoin()) + point;
    if (coins > INT_MAX) coins = INT_MAX;
    if (coins < INT_MIN) coins = INT_MIN;
    Util::setCoin(static_cast<int>(coins));
    return true;
}
