#pragma once

// The game server program when many sites ask at once, as deployed (its cap
// per address on, so that each site holds at most its fair share of the
// workers): 64 loopback addresses (or as many as asked) with 4 keep-alive
// connections each, every request sent as soon as the last was answered, for
// gift checks, registrations and both together; beside the bare peer and,
// when given, another build's program under the same load in the same run.
#include <string>
#include <vector>

namespace velloria::bench {

// The part's name for --only.
constexpr const char* kManySites = "many-sites";

struct ManySitesOptions {
    double seconds = 2;    // each figure, after a short time left unmeasured
    int rounds = 3;        // the servers take turns, in an order reversed every other round
    std::string program;   // the game server program
    std::string baseline;  // another build's program, or empty
    std::string folder;    // for the SQLite files and the servers' logs
    std::string postgres;  // a PostgreSQL address, or empty
    // The numbers of addresses the load comes from, each measured in turn
    // (from 1 to 254).
    std::vector<int> addresses = {64};
};

// What the part says in the closing lines, and whether it failed (the game
// server program did not start, or its users could not be set up).
struct ManySitesOutcome {
    std::string line;
    bool failed = false;
};

// Runs the part on SQLite and, when given, on PostgreSQL, and prints the
// figures with the load average.
ManySitesOutcome runManySites(const ManySitesOptions& options);

}  // namespace velloria::bench
