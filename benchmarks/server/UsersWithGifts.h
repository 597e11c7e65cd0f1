#pragma once

// The registered users with gifts waiting that the server benchmark's gift
// checks and receipts ask about.
#include "Database.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velloria::bench {

constexpr int kUsers = 2000;
constexpr int kGiftsPerUser = 20;

// An installation's UUID of its own for the run (or part) `run`.
inline std::string uuidFor(long run, long n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lX-BE4C-4000-8000-%012lX", run, n);
    return text;
}

// Users with gifts waiting, so that every gift check finds one and every
// receipt marks a gift that was pending; user k registered with
// uuidFor(run, 900000000 + k).
inline std::vector<int64_t> prepareUsers(Database& database, long run) {
    std::vector<int64_t> users;
    for (int i = 0; i < kUsers; ++i) users.push_back(database.registerUser(uuidFor(run, 900000000 + i)));
    for (int g = 0; g < kGiftsPerUser; ++g) database.addGift({"Sorry", "For the wait", 50, 0});
    return users;
}

// The body of a gift check of user k of those above.
inline std::string giftCheckOf(const std::vector<int64_t>& users, long run, size_t k) {
    return "uno=" + std::to_string(users[k]) + "&uuid=" + uuidFor(run, 900000000 + static_cast<long>(k));
}

}  // namespace velloria::bench
