// velloria-server: the game server as a program of its own, for deployments, and
// the operator's commands (maintenance, gifts), which work on the database while
// servers run on it.
#include "Database.h"
#include "OpenDatabase.h"
#include "Server.h"
#include "Validation.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Printed to standard output by help and to standard error after any problem, so its text is the
// whole documentation of the command line.
const char* const kUsage =
    "usage:\n"
    "  velloria-server [serve] [--database ADDRESS] [--listen HOST] [--port N] [--per-client N]\n"
    "  velloria-server maintenance on|off [--database ADDRESS]\n"
    "  velloria-server gift --coins N --title TEXT --message TEXT (--user N | --all) [--database ADDRESS]\n"
    "\n"
    "ADDRESS is a SQLite file or a PostgreSQL URI (postgresql://user@host/db); the default is\n"
    "the game's own server database, $XDG_DATA_HOME/velloria/server.db. The server listens on\n"
    "127.0.0.1:8080 unless told otherwise (--port 0 takes any free port). --per-client caps the\n"
    "open connections from one client (64), an IPv4 address or an IPv6 /64, and the /64s of one IPv6\n"
    "/48 together to 16 times as many; with the cap each IPv4 address or IPv6 /48 holds at most its\n"
    "fair share of the worker threads, and clients and sites whose connections the server has to end\n"
    "are held to a rate; 0 for none of these, e.g. behind a proxy. All clients together\n"
    "hold at most what the descriptor limit leaves once the database and the log have theirs.\n"
    "(--per-address is an older name of --per-client.)\n";

// Writes the problem, when there is one, and then the usage text, and returns 2 so that callers
// can end with `return usage(...)` as the exit status of a misuse.
int usage(const std::string& problem) {
    if (!problem.empty()) std::cerr << "velloria-server: " << problem << "\n";
    std::cerr << kUsage;
    return 2;
}

// Options after the command: "--name value" pairs and the flags in `flags`.
bool readOptions(const std::vector<std::string>& args, size_t from, const std::vector<std::string>& flags,
                 std::map<std::string, std::string>* options, std::string* problem) {
    // Walks the arguments from index `from`, and each one must start with "--". A name listed in
    // `flags` is stored with an empty value, and any other name takes the next argument as its
    // value even if that argument starts with "--". For example, {"gift", "--all", "--coins", "5"}
    // read from 1 with flags {"all"} gives {all: "", coins: "5"}, and a name seen twice fails
    // whether or not it is a flag.
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) {
            *problem = "unexpected argument " + arg;
            return false;
        }
        std::string name = arg.substr(2);
        bool flag = false;
        for (const std::string& known : flags) flag = flag || known == name;
        if (options->count(name)) {
            *problem = "--" + name + " given twice";
            return false;
        }
        if (flag) {
            (*options)[name] = "";
        } else if (i + 1 < args.size()) {
            (*options)[name] = args[++i];
        } else {
            *problem = "--" + name + " needs a value";
            return false;
        }
    }
    return true;
}

// Checks the names in the map's sorted order, so when several are unknown the one reported is the
// first of them alphabetically.
bool onlyKnown(const std::map<std::string, std::string>& options, const std::vector<std::string>& known,
               std::string* problem) {
    for (const auto& [name, value] : options) {
        bool found = false;
        for (const std::string& k : known) found = found || k == name;
        if (!found) {
            *problem = "unknown option --" + name;
            return false;
        }
    }
    return true;
}

// Without --database, every command uses the same default path, so serve, maintenance and gift all
// meet on one database unless they are told otherwise.
std::string databaseAddress(const std::map<std::string, std::string>& options) {
    auto found = options.find("database");
    return found != options.end() ? found->second : velloria::defaultDatabasePath();
}

int serve(const std::map<std::string, std::string>& options) {
    velloria::ServerOptions serverOptions;
    serverOptions.port = 8080;
    if (options.count("listen")) serverOptions.host = options.at("listen");
    if (options.count("port")) {
        const std::string& text = options.at("port");
        // parseNumber does not take "0", so 0 is matched here before it is called; "00" and "-1"
        // still fail. The upper bound of 65535 is checked here and not by parseNumber.
        std::optional<int64_t> port = text == "0" ? std::optional<int64_t>(0) : velloria::parseNumber(text);
        if (!port || *port > 65535) return usage("--port must be 0 to 65535");
        serverOptions.port = static_cast<int>(*port);
    }
    // Either name sets the same field, so both together are refused rather than letting the loop
    // below decide silently which one wins.
    if (options.count("per-client") && options.count("per-address")) {
        return usage("--per-client given twice (--per-address is its older name)");
    }
    for (const char* name : {"per-client", "per-address"}) {
        if (!options.count(name)) continue;
        const std::string& text = options.at(name);
        // Uses the same exception for "0" as --port; 0 turns the cap off and anything over 1000000
        // is refused.
        std::optional<int64_t> cap = text == "0" ? std::optional<int64_t>(0) : velloria::parseNumber(text);
        if (!cap || *cap > 1000000) return usage(std::string("--") + name + " must be 0 to 1000000");
        serverOptions.maxConnectionsPerClient = static_cast<int>(*cap);
    }
    // Hundreds of clients, slow ones among them, each hold a descriptor.
    rlimit files{};
    // Raises the soft limit to the hard one. A failing getrlimit leaves the limit as it is, and
    // the result of setrlimit is not checked, so the server still starts with the lower limit.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // Every thread started from here on inherits the blocked signals, so only
    // sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The mask must be set before openDatabase and server.start create any threads; otherwise a
    // thread without the mask could take SIGINT or SIGTERM, whose default action ends the process
    // without server.stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A DatabaseError thrown while opening or serving goes up to main, which prints it and returns
    // 1.
    std::unique_ptr<velloria::Database> database = velloria::openDatabase(databaseAddress(options));
    velloria::Server server(*database, serverOptions);
    // A failed start returns 1 with nothing printed here.
    if (!server.start()) return 1;
    std::cout << "velloria-server: listening on " << server.listeningOn() << " with the " << database->describe()
              << std::endl;
    int received = 0;
    // Blocks this thread until SIGINT or SIGTERM arrives; which of the two it was does not change
    // the shutdown.
    sigwait(&stopSignals, &received);
    std::cout << "velloria-server: stopping" << std::endl;
    server.stop();
    return 0;
}

// The command word is args[0] and on or off is args[1], so options are read from index 2, and
// --database is the only option allowed.
int maintenance(const std::vector<std::string>& args) {
    if (args.size() < 2 || (args[1] != "on" && args[1] != "off")) return usage("maintenance needs on or off");
    std::map<std::string, std::string> options;
    std::string problem;
    if (!readOptions(args, 2, {}, &options, &problem) || !onlyKnown(options, {"database"}, &problem)) {
        return usage(problem);
    }
    std::unique_ptr<velloria::Database> database = velloria::openDatabase(databaseAddress(options), 1);
    database->setMaintenance(args[1] == "on");
    std::cout << "velloria-server: maintenance " << args[1] << std::endl;
    return 0;
}

// Options start right after the command word. --all is the only flag; every other option needs a
// value.
int gift(const std::vector<std::string>& args) {
    std::map<std::string, std::string> options;
    std::string problem;
    if (!readOptions(args, 1, {"all"}, &options, &problem) ||
        !onlyKnown(options, {"database", "coins", "title", "message", "user", "all"}, &problem)) {
        return usage(problem);
    }
    for (const char* required : {"coins", "title", "message"}) {
        if (!options.count(required)) return usage(std::string("gift needs --") + required);
    }
    // Equal counts mean either both were given or neither was, and both cases are refused.
    if (options.count("user") == options.count("all")) return usage("gift needs either --user N or --all");
    velloria::NewGift gift;
    // A --coins that is not a number becomes 0 and still goes to checkGift, so it is reported, if
    // at all, as a refused gift and not as a bad option.
    std::optional<int64_t> coins = velloria::parseNumber(options.at("coins"));
    gift.coins = coins ? *coins : 0;
    gift.title = options.at("title");
    gift.message = options.at("message");
    std::string refused = velloria::checkGift(gift.coins, gift.title, gift.message);
    if (!refused.empty()) return usage("gift refused: " + refused);
    // --user is parsed only after the gift has passed checkGift, so a gift that is refused is
    // reported before a bad user number is.
    if (options.count("user")) {
        std::optional<int64_t> user = velloria::parseNumber(options.at("user"));
        if (!user) return usage("--user must be a user number");
        gift.user = *user;
    }
    std::unique_ptr<velloria::Database> database = velloria::openDatabase(databaseAddress(options), 1);
    int64_t handed = database->addGift(gift);
    // addGift returns the number of users who received the gift. 0 means the named user does not
    // exist, or that there are no users at all with --all, and this is told apart by whether
    // gift.user was set.
    if (handed == 0) {
        std::cerr << "velloria-server: no gift made: "
                  << (gift.user ? "there is no user " + std::to_string(gift.user) : std::string("there are no users"))
                  << std::endl;
        return 1;
    }
    std::cout << "velloria-server: gift of " << gift.coins << " coins handed to " << handed
              << (handed == 1 ? " user" : " users") << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Leaves out the program name, so args[0] is the command word when there is one.
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
            std::cout << kUsage;
            return 0;
        }
        if (!args.empty() && args[0] == "maintenance") return maintenance(args);
        if (!args.empty() && args[0] == "gift") return gift(args);
        // The word "serve" is optional. Without it, options are read from the first argument, so
        // an unknown command word such as "foo" fails as "unexpected argument foo".
        size_t from = !args.empty() && args[0] == "serve" ? 1 : 0;
        std::map<std::string, std::string> options;
        std::string problem;
        if (!readOptions(args, from, {}, &options, &problem) ||
            !onlyKnown(options, {"database", "listen", "port", "per-client", "per-address"}, &problem)) {
            return usage(problem);
        }
        return serve(options);
    } catch (const velloria::DatabaseError& error) {
        std::cerr << "velloria-server: " << error.what() << std::endl;
        return 1;
    }
}
