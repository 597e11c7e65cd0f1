#include "Server.h"

#include "Database.h"
#include "Log.h"
#include "Pages.h"
#include "RequestGate.h"
#include "Validation.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <picojson.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>

namespace velloria {

namespace {

// The queue of connections the kernel keeps before they are accepted, so that a
// burst of new connections is not turned away by the library's short default:
// as long as the system allows (net.core.somaxconn, to which the kernel cuts
// any longer queue asked for).
constexpr int kListenBacklog = std::numeric_limits<int>::max();

struct Reply {
    int status = 200;
    std::string body;
    const char* type = "text/plain; charset=utf-8";
};

Reply badRequest(const std::string& why) {
    return Reply{400, "bad request: " + why + "\n"};
}

Reply html(const std::string& page) {
    return Reply{200, page, "text/html; charset=utf-8"};
}

std::string gmtNow() {
    std::time_t now = std::time(nullptr);
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &gmt);
    return text;
}

std::string giftJson(const std::optional<Gift>& gift) {
    picojson::array gifts;
    if (gift) {
        picojson::object item;
        item["owabi_no"] = picojson::value(std::to_string(gift->number));
        item["title"] = picojson::value(gift->title);
        item["message"] = picojson::value(gift->message);
        item["addpoint"] = picojson::value(std::to_string(gift->coins));
        gifts.emplace_back(item);
    }
    return picojson::value(gifts).serialize();
}

Reply createUser(Database& database, const std::string& body) {
    auto form = parseForm(body);
    if (!form || !hasExactly(*form, {"uuid"})) return badRequest("expected uuid=<UUID>");
    std::optional<std::string> uuid = normaliseUuid(form->at("uuid"));
    if (!uuid) return badRequest("uuid is not a UUID");
    if (database.isMaintenance()) return Reply{200, Server::kMaintenanceReply};
    return Reply{200, std::to_string(database.registerUser(*uuid))};
}

Reply checkGift(Database& database, const std::string& body) {
    auto form = parseForm(body);
    if (!form || !hasExactly(*form, {"uno", "uuid"})) return badRequest("expected uno=<user number>&uuid=<UUID>");
    std::optional<int64_t> uno = parseNumber(form->at("uno"));
    if (!uno) return badRequest("uno is not a user number");
    std::optional<std::string> uuid = normaliseUuid(form->at("uuid"));
    if (!uuid) return badRequest("uuid is not a UUID");
    if (database.isMaintenance()) return Reply{200, Server::kMaintenanceReply};
    // Another installation's number gets no gift, as if there were none.
    return Reply{200, giftJson(database.oldestPendingGiftOf(*uno, *uuid)), "application/json; charset=utf-8"};
}

Reply receiveGift(Database& database, const std::string& body) {
    auto form = parseForm(body);
    if (!form || !hasExactly(*form, {"uno", "ono", "uuid"})) {
        return badRequest("expected uno=<user number>&ono=<gift number>&uuid=<UUID>");
    }
    std::optional<int64_t> uno = parseNumber(form->at("uno"));
    std::optional<int64_t> ono = parseNumber(form->at("ono"));
    if (!uno || !ono) return badRequest("uno and ono must be a user and a gift number");
    std::optional<std::string> uuid = normaliseUuid(form->at("uuid"));
    if (!uuid) return badRequest("uuid is not a UUID");
    // A receipt sent again for a gift already received is still "ok"; one from
    // another installation, or for a gift never handed to this user, changes nothing.
    if (database.receiveGiftOf(*uno, *uuid, *ono)) return Reply{200, "ok"};
    return Reply{403, "not allowed: no such gift for this installation\n"};
}

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.type);
}

// Whether the HTTP library could read the request this thread is answering.
thread_local bool tRequestRead = false;
// Whether the reply this thread is writing ends the connection.
thread_local bool tReplyCloses = false;
// When the request this thread is answering had come whole.
thread_local std::chrono::steady_clock::time_point tRequestCame;

// The numeric address a socket is bound to ("0.0.0.0", "127.0.0.1", "::"); empty when unknown.
std::string boundAddress(int socket) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return "";
    char text[INET6_ADDRSTRLEN] = "";
    if (local.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr, text, sizeof text);
    } else if (local.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr, text, sizeof text);
    }
    return text;
}

// A page of the server's: one list for what is answered and whether it waits
// on the database, so that a page that needs the database always has its
// deadline, and is always counted among the requests that do.
struct Route {
    const char* method;
    // As the game writes it; the HTTP library also serves it percent-encoded.
    const char* path;
    // Answering it waits on the database (until the request's deadline).
    bool database;
    Reply (*answer)(Database& database, const httplib::Request& request);
};

const Route kRoutes[] = {
    {"POST", "/api/create_user.php", true,
     [](Database& database, const httplib::Request& request) { return createUser(database, request.body); }},
    {"POST", "/api/getowabi.php", true,
     [](Database& database, const httplib::Request& request) { return checkGift(database, request.body); }},
    {"POST", "/api/retowabi.php", true,
     [](Database& database, const httplib::Request& request) { return receiveGift(database, request.body); }},
    {"GET", "/api/gettime.php", false,
     [](Database&, const httplib::Request&) {
         return Reply{200, gmtNow()};
     }},
    {"GET", "/support/support.php", false,
     [](Database&, const httplib::Request& request) { return html(pages::support(request.get_param_value("lang"))); }},
    {"GET", "/support/credit.html", false, [](Database&, const httplib::Request&) { return html(pages::credit()); }},
};

// The library's pattern for a path: the path itself, its dots taken as dots.
std::string pattern(const char* path) {
    std::string text;
    for (const char* c = path; *c; ++c) {
        if (*c == '.') text += '\\';
        text += *c;
    }
    return text;
}

// What follows the reason of a start that the system refused: with no
// descriptor left under the process's limit, that limit and what to do.
std::string shortOfDescriptors(int error) {
    rlimit files{};
    if (error != EMFILE || getrlimit(RLIMIT_NOFILE, &files) != 0) return "";
    return "; the descriptor limit (" + std::to_string(files.rlim_cur) +
           ") leaves the server too few descriptors: raise it (ulimit -n) and start it again";
}

std::string httpAddress(std::string host, int port) {
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(port);
}

}  // namespace

// The HTTP library's routing and replies, fed one whole request at a time by
// the gate.
class HttpHandlers : public httplib::Server {
  public:
    // Answers the request in `stream`; true when the connection may stay open.
    // The gate decides that (`lastRequest`), reading the Connection field in
    // any letter case as HTTP has it, and the reply says what it decided. The
    // library's own decision is not used: it knows keep-alive in one spelling
    // only, and would close after a reply that announced keep-alive. A request
    // the library cannot read, and every 400 reply, end the connection as
    // every other refusal does.
    bool serve(httplib::Stream& stream, bool lastRequest, std::chrono::steady_clock::time_point came) {
        bool libraryWouldClose = false;
        tRequestRead = false;
        tReplyCloses = false;
        tRequestCame = came;
        bool written =
            process_request(stream, lastRequest, libraryWouldClose, [](httplib::Request&) { tRequestRead = true; });
        return written && tRequestRead && !tReplyCloses && !lastRequest;
    }
    // The listening socket now belongs to the gate.
    void forgetListeningSocket() { svr_sock_ = INVALID_SOCKET; }
};

Server::Server(Database& database, ServerOptions options)
    : _database(database), _options(std::move(options)), _http(std::make_unique<HttpHandlers>()) {
    route();
}

Server::~Server() {
    stop();
}

void Server::route() {
    using httplib::Request;
    using httplib::Response;
    // Each handler turns a database failure into a 500 reply through the
    // exception handler below (503 while no sound connection to the database
    // can be made); nothing of the request has been written then. One that
    // needs the database waits for it until the request's deadline at most.
    for (const Route& page : kRoutes) {
        const Route* route = &page;
        auto handler = [this, route](const Request& request, Response& response) {
            std::optional<DatabaseDeadline> deadline;
            if (route->database) deadline.emplace(answerBy());
            send(response, route->answer(_database, request));
        };
        if (std::string(route->method) == "POST") {
            _http->Post(pattern(route->path), handler);
        } else {
            _http->Get(pattern(route->path), handler);
        }
    }

    _http->set_exception_handler([this](const Request& request, Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        bool unavailable = false;
        try {
            std::rethrow_exception(failure);
        } catch (const DatabaseUnavailable& error) {
            what = error.what();
            unavailable = true;
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        log("velloria-server: " + request.method + " " + request.path + " failed: " + what);
        send(response,
             unavailable ? Reply{503, "database unavailable, try again later\n"} : Reply{500, "server error\n"});
    });
    _http->set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* text = response.status == 404   ? "not found\n"
                           : response.status == 413 ? "request too large\n"
                                                    : "request refused\n";
        response.set_content(text, "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));

    // Right before the head of each reply is written.
    _http->set_post_routing_handler([](const Request& request, Response& response) {
        // Range is never applied (the gate takes it out): nothing says otherwise.
        response.headers.erase("Accept-Ranges");
        if (response.status == 400 || !tRequestRead) {
            tReplyCloses = true;
            response.headers.erase("Keep-Alive");
            response.headers.erase("Connection");
            response.set_header("Connection", "close");
        } else if (request.version == "HTTP/1.0" && !response.has_header("Connection")) {
            // An HTTP/1.0 client keeps the connection only when told so.
            response.set_header("Connection", "keep-alive");
        }
    });

    _http->set_payload_max_length(kMaxBodyBytes);
    // What the replies' Keep-Alive header tells; the gate keeps to it.
    _http->set_keep_alive_timeout(_options.timeoutSeconds);
    _http->set_keep_alive_max_count(kMaxRequestsPerConnection);
    _http->set_socket_options([this](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listenSocket = socket;
    });
}

bool Server::start() {
    if (_gate) return true;
    // A client that goes away while its reply is sent cannot end the process:
    // the gate sends everything with MSG_NOSIGNAL. SIGPIPE is still ignored
    // (unless the program has chosen otherwise) for any other write to a pipe
    // or socket whose reader has gone, the log's to a closed pipe among them.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    if (_options.port == 0) {
        _port = _http->bind_to_any_port(_options.host);
    } else {
        _port = _http->bind_to_port(_options.host, _options.port) ? _options.port : -1;
    }
    if (_port <= 0) {
        const int error = errno;
        log("velloria-server: cannot listen on " + _options.host + ":" + std::to_string(_options.port) +
            shortOfDescriptors(error));
        _port = 0;
        return false;
    }
    // Widens the queue of the socket the library made; the gate takes the
    // connections from it.
    if (_listenSocket < 0 || ::listen(_listenSocket, kListenBacklog) != 0) {
        log("velloria-server: cannot listen on " + url());
        if (_listenSocket >= 0) ::close(_listenSocket);
        _listenSocket = -1;
        _port = 0;
        return false;
    }
    _boundHost = boundAddress(_listenSocket);
    if (_boundHost.empty()) _boundHost = _options.host;
    GateLimits limits;
    limits.idle = std::chrono::seconds(_options.timeoutSeconds);
    limits.write = std::chrono::seconds(_options.timeoutSeconds);
    limits.request = std::chrono::seconds(_options.requestSeconds);
    limits.maxHeadBytes = kMaxHeadBytes;
    limits.maxHeaderFields = kMaxHeaderFields;
    limits.maxBodyBytes = kMaxBodyBytes;
    limits.maxConnectionsPerClient = _options.maxConnectionsPerClient;
    limits.maxConnectionsPerSite = _options.maxConnectionsPerClient * kClientsPerSite;
    limits.maxRequestsPerConnection = kMaxRequestsPerConnection;
    limits.workers = _options.threads > 0 ? static_cast<size_t>(_options.threads) : 1;
    limits.descriptorsToOpen = _database.descriptorsToOpen();
    // Without a cap every client may come through one address (a proxy): a
    // share per address would then hold everyone back.
    limits.fairShare = _options.maxConnectionsPerClient > 0;
    limits.loops = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    HttpHandlers* http = _http.get();
    _stopDeadline = std::chrono::steady_clock::time_point::max().time_since_epoch().count();
    // The listening socket now belongs to the gate, which closes it when it
    // cannot be made too.
    const int listenSocket = _listenSocket;
    _listenSocket = -1;
    _http->forgetListeningSocket();
    try {
        _gate = std::make_unique<RequestGate>(
            listenSocket, limits,
            [http](httplib::Stream& request, bool last, std::chrono::steady_clock::time_point came) {
                return http->serve(request, last, came);
            },
            [this](const std::string& line) { log(line); },
            [](const std::string& target) { return needsDatabase(target); });
    } catch (const GateLoopRefused& refused) {
        log("velloria-server: cannot start: its connection loops could not be made (" + std::string(refused.what()) +
            ")" + shortOfDescriptors(refused.error));
        _port = 0;
        return false;
    }
    return true;
}

void Server::stop() {
    if (!_gate) return;
    // The requests in hand and in the line are answered by the stop's end,
    // whatever the database does.
    _stopDeadline = (std::chrono::steady_clock::now() + std::chrono::seconds(_options.timeoutSeconds))
                        .time_since_epoch()
                        .count();
    _gate->stop();
    _gate.reset();
}

bool Server::needsDatabase(const std::string& target) {
    const std::string path = target.substr(0, target.find('?'));
    for (const Route& route : kRoutes) {
        if (path == route.path) return route.database;
    }
    return true;
}

std::chrono::steady_clock::time_point Server::answerBy() const {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point stop{Clock::duration(_stopDeadline.load())};
    return std::min(tRequestCame + kDatabaseWait, stop);
}

std::string Server::url() const {
    std::string host = _options.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "::1";
    return httpAddress(host, _port);
}

std::string Server::listeningOn() const {
    return httpAddress(_boundHost.empty() ? _options.host : _boundHost, _port);
}

void Server::log(const std::string& line) const {
    if (_options.log) {
        _options.log(line);
        return;
    }
    logLine(line);
}

}  // namespace velloria
