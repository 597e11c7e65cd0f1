#pragma once

// The server program under attacks from many networks together, each server
// in a process of its own at the usual descriptor limit, in a private network
// whose loopback has MTU 1500; the attackers in processes of their own, so
// that their ends of the connections do not count against one limit.
#include "Program.h"

#include <memory>
#include <string>
#include <vector>

namespace velloria::bench {

// The server's limit of open files, as deployed.
constexpr int kDescriptorLimit = 20000;

struct ManyNetworksOptions {
    double seconds = 20;       // the normal client's time under each attack
    std::string sqlite;        // a SQLite file for the game server's runs
    std::string postgres;      // a PostgreSQL address, or empty
    std::string server;        // the game server program
    std::string baseline;      // an earlier build's velloria-server, or empty
    std::string only;          // one attack by name (or writes-after-shortage), or empty for every one
};

// A target of this part that a run measured: the closing line that says
// whether it was met, and whether it was.
struct ManyNetworksVerdict {
    std::string line;
    bool met;
};

// The names of this part's attacks and of the writes after a shortage, as
// --only takes them, in the order they run.
std::vector<std::string> manyNetworksParts();

// Runs every attack against the game server on each database, the earlier
// build and the peer, then the writes after a shortage of descriptors on each
// (or only the one `options.only` names), and prints the figures beside the
// targets. A verdict for each target measured: none when `only` names no part,
// or when the attacks could not run here (`why` says why).
std::vector<ManyNetworksVerdict> runManyNetworks(const ManyNetworksOptions& options, std::string* why);

// The processes of one attack (by name), each with its share of the addresses,
// as many as their descriptor limit allows; ended when destroyed.
class AttackerProcesses {
  public:
    AttackerProcesses(const std::string& attackName, int port);
    ~AttackerProcesses();
    // Waits (within a bound) until every connection was made once; false when
    // some were not.
    bool waitConnected();
    // Ends them: what they made (for keep-alive clients, the replies they
    // read) and how many connections the server ended, as text.
    std::string stop();

  private:
    std::vector<std::unique_ptr<test::Program>> _processes;
    bool _keptAlive = false;
};

// The attacker processes' own main: `args` after --attacker.
int attackerMain(int argc, char** argv);

}  // namespace velloria::bench
