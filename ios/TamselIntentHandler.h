#pragma once

#include <map>
#include <string>

// The game's handler of the custom intents that the growth-analytics client's
// in-app messages send: "AddPoint" gives the player coins.
class TamselIntentHandler {
  public:
    struct Intent {
        enum class Kind { Url, NoOp, Custom };
        Kind kind = Kind::Custom;
        std::map<std::string, std::string> extra;
    };

    // Gives the client its handlers: its own URL and no-op handlers, then the game's.
    static void setHandler();

    // Whether the intent was the game's: a custom intent whose "action" is
    // "AddPoint" adds its "point" coins to the wallet.
    bool handleIntent(const Intent& intent);
};
