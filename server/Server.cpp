#include "Server.h"

#include "Database.h"
#include "Pages.h"
#include "Validation.h"

#include <httplib.h>
#include <picojson.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <iostream>

namespace velloria {

namespace {

// The queue of connections the kernel keeps before they are accepted, so that a
// burst of new connections is not turned away by the library's short default.
constexpr int kListenBacklog = 1024;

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
    if (!form || !hasExactly(*form, {"uno"})) return badRequest("expected uno=<user number>");
    std::optional<int64_t> uno = parseNumber(form->at("uno"));
    if (!uno) return badRequest("uno is not a user number");
    if (database.isMaintenance()) return Reply{200, Server::kMaintenanceReply};
    return Reply{200, giftJson(database.oldestPendingGift(*uno)), "application/json; charset=utf-8"};
}

Reply receiveGift(Database& database, const std::string& body) {
    auto form = parseForm(body);
    if (!form || !hasExactly(*form, {"uno", "ono"})) return badRequest("expected uno=<user number>&ono=<gift number>");
    std::optional<int64_t> uno = parseNumber(form->at("uno"));
    std::optional<int64_t> ono = parseNumber(form->at("ono"));
    if (!uno || !ono) return badRequest("uno and ono must be a user and a gift number");
    database.receiveGift(*uno, *ono);
    return Reply{200, "ok"};
}

void send(httplib::Response& response, const Reply& reply) {
    response.status = reply.status;
    response.set_content(reply.body, reply.type);
}

}  // namespace

Server::Server(Database& database, ServerOptions options)
    : _database(database), _options(std::move(options)), _http(std::make_unique<httplib::Server>()) {
    route();
}

Server::~Server() {
    stop();
}

void Server::route() {
    using httplib::Request;
    using httplib::Response;
    // Each handler turns a database failure into a 500 reply through the
    // exception handler below; nothing of the request has been written then.
    _http->Post(R"(/api/create_user\.php)",
                [this](const Request& request, Response& response) { send(response, createUser(_database, request.body)); });
    _http->Post(R"(/api/getowabi\.php)",
                [this](const Request& request, Response& response) { send(response, checkGift(_database, request.body)); });
    _http->Post(R"(/api/retowabi\.php)", [this](const Request& request, Response& response) {
        send(response, receiveGift(_database, request.body));
    });
    _http->Get(R"(/api/gettime\.php)",
               [](const Request&, Response& response) { send(response, Reply{200, gmtNow()}); });
    _http->Get(R"(/support/support\.php)", [](const Request& request, Response& response) {
        send(response, html(pages::support(request.get_param_value("lang"))));
    });
    _http->Get(R"(/support/credit\.html)", [](const Request&, Response& response) { send(response, html(pages::credit())); });

    _http->set_exception_handler([this](const Request& request, Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
        }
        log("velloria-server: " + request.method + " " + request.path + " failed: " + what);
        send(response, Reply{500, "server error\n"});
    });
    _http->set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const char* text = response.status == 404   ? "not found\n"
                           : response.status == 413 ? "request too large\n"
                                                    : "request refused\n";
        response.set_content(text, "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));

    _http->set_payload_max_length(kMaxBodyBytes);
    _http->set_read_timeout(_options.timeoutSeconds, 0);
    _http->set_write_timeout(_options.timeoutSeconds, 0);
    _http->set_keep_alive_timeout(_options.timeoutSeconds);
    _http->set_tcp_nodelay(true);
    const size_t threads = _options.threads > 0 ? static_cast<size_t>(_options.threads) : 1;
    _http->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    _http->set_socket_options([this](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        _listenSocket = socket;
    });
}

bool Server::start() {
    if (_thread.joinable()) return true;
    // A client that goes away while its reply is written must not end the
    // process: the library writes without suppressing SIGPIPE.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    if (_options.port == 0) {
        _port = _http->bind_to_any_port(_options.host);
    } else {
        _port = _http->bind_to_port(_options.host, _options.port) ? _options.port : -1;
    }
    if (_port <= 0) {
        log("velloria-server: cannot listen on " + _options.host + ":" + std::to_string(_options.port));
        _port = 0;
        return false;
    }
    // Widens the queue of the socket the library made.
    if (_listenSocket >= 0) ::listen(_listenSocket, kListenBacklog);
    _loopEnded = false;
    _thread = std::thread([this] {
        _http->listen_after_bind();
        _loopEnded = true;
    });
    // stop() only reaches a server whose loop has begun.
    while (!_http->is_running() && !_loopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (_loopEnded) {
        _thread.join();
        log("velloria-server: the server on " + url() + " ended at once");
        return false;
    }
    return true;
}

void Server::stop() {
    if (!_thread.joinable()) return;
    _http->stop();
    _thread.join();
}

std::string Server::url() const {
    std::string host = _options.host;
    if (host == "0.0.0.0" || host.empty()) host = "127.0.0.1";
    if (host == "::") host = "::1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(_port);
}

void Server::log(const std::string& line) const {
    if (_options.log) {
        _options.log(line);
    } else {
        std::cerr << line << std::endl;
    }
}

}  // namespace velloria
