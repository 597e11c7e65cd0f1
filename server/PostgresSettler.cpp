#include "PostgresSettler.h"

#include "Log.h"

#include <poll.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace velloria {

namespace {

using State = PostgresConnection::State;

// How long the settler waits for its connections to have something to read
// before it looks at what came to it anew.
constexpr std::chrono::milliseconds kPoll{50};
// How long the rest of an answer that has begun to come, a rollback's and the
// look for a late cancel are waited for at once, together (what has not come
// by then is looked at again).
constexpr std::chrono::milliseconds kSettleStep{500};

}  // namespace

PostgresSettler::PostgresSettler(std::shared_ptr<PostgresConnector> connector, Pool& pool, std::string description)
    : _connector(std::move(connector)), _pool(pool), _description(std::move(description)) {}

PostgresSettler::~PostgresSettler() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _ending = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
    // Nothing is left when the thread ran; what came without one is closed.
    for (Held& held : _coming) close(held);
}

void PostgresSettler::take(Lease lease) {
    Held held;
    held.lease.emplace(std::move(lease));
    held.givenUp = Clock::now();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_ending && !_thread.joinable()) {
            try {
                _thread = std::thread([this] { run(); });
            } catch (const std::system_error& error) {
                logLine("velloria-server: " + _description +
                        ": a connection whose work was given up is closed, as no thread could be made to end its "
                        "work: " +
                        error.what());
            }
        }
        if (!_ending && _thread.joinable()) {
            _coming.push_back(std::move(held));
            _changed.notify_all();
            return;
        }
    }
    close(held);
}

void PostgresSettler::run() {
    std::list<Held> held;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (held.empty()) _changed.wait(lock, [this] { return _ending || !_coming.empty(); });
            held.splice(held.end(), _coming);
            if (_ending) break;
        }
        settleWhatCame(held);
        cancel(held, false);
        hold(held);
        if (!held.empty()) await(held);
    }
    // The database goes: what still runs is cancelled, the requests on their
    // way are given a moment, and everything is closed (a backend that finds
    // its client gone ends).
    _endingSince = Clock::now();
    for (;;) {
        cancel(held, true);
        // Still running, and its last try has not ended.
        const bool waiting = std::any_of(held.begin(), held.end(), [this](Held& each) {
            return each.connection().state() == State::AnswerToCome && !each.canceledAt &&
                   (!each.cancel || each.cancelBegun < _endingSince || each.cancelOnItsWay());
        });
        if ((!waiting && _sending->load() == 0) || Clock::now() >= _endingSince + kCancelWait) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Held& each : held) close(each);
}

void PostgresSettler::settleWhatCame(std::list<Held>& held) {
    for (auto it = held.begin(); it != held.end() && !_ending;) {
        PostgresConnection& connection = it->connection();
        bool ready = false;
        try {
            // Read in any case, so that a connection that broke is closed
            // and what came does not keep its socket ready to read.
            const bool came = connection.answerCame();
            // Not before its cancel has ended: it could end the next work's
            // statement.
            if (!came || it->cancelOnItsWay()) {
                ++it;
                continue;
            }
            connection.answerBy(Clock::now() + kSettleStep, "while its work given up was ended");
            connection.settle();
            if (it->cancel) connection.takeLateCancel();
            ready = connection.state() == State::Ready;
        } catch (const NoAnswer&) {
            // The rest comes later.
            ++it;
            continue;
        } catch (const DatabaseError&) {
            // It broke, or its rollback failed: of no use.
        }
        if (ready) {
            giveBack(*it);
        } else {
            close(*it);
        }
        it = held.erase(it);
    }
}

void PostgresSettler::cancel(std::list<Held>& held, bool last) {
    const Clock::time_point now = Clock::now();
    // What the requests that ended came to.
    for (Held& each : held) {
        if (!each.cancel || each.canceledAt || each.cancelOnItsWay()) continue;
        if (each.cancel->sent) {
            each.canceledAt = now;
            if (_cancelFailing) logLine("velloria-server: " + _description + ": statements given up are cancelled again");
            _cancelFailing = false;
        } else if (!_cancelFailing) {
            logLine("velloria-server: " + _description +
                    ": statements given up at their deadline could not be cancelled (the database ends them itself "
                    "within " +
                    std::to_string(kDatabaseWait.count()) + " s, but for a commit waiting for a standby): " +
                    each.cancel->why);
            _cancelFailing = true;
        }
    }
    for (Held& each : held) {
        // Nothing runs, the database took its cancel, or one is on its way.
        if (each.connection().state() != State::AnswerToCome || each.canceledAt) continue;
        if (each.cancelOnItsWay()) continue;
        // One that could not be sent goes again a moment later, while the
        // pool counts the connection (once more as the settler ends).
        if (each.cancel && !last && (now - each.cancelBegun < kCancelWait || now - each.givenUp >= kDatabaseWait)) {
            continue;
        }
        if (each.cancel && last && each.cancelBegun >= _endingSince) continue;
        if (_sending->load() >= kCancelsAtOnce) return;
        beginCancel(each);
    }
}

void PostgresSettler::beginCancel(Held& held) {
    auto sending = std::make_shared<Sending>();
    held.cancel = sending;
    held.cancelBegun = Clock::now();
    sending->request = held.connection().cancelRequest();
    if (!sending->request) {
        sending->why = "out of memory";
        sending->ended = true;
        return;
    }
    ++*_sending;
    try {
        std::thread([sending, count = _sending] {
            sending->sent = sending->request->send(sending->why);
            sending->ended.store(true, std::memory_order_release);
            --*count;
        }).detach();
    } catch (const std::system_error& error) {
        --*_sending;
        sending->why = std::string("no thread to send it: ") + error.what();
        sending->ended = true;
    }
}

void PostgresSettler::hold(std::list<Held>& held) {
    const Clock::time_point now = Clock::now();
    // What this round kept and closed, for the log.
    std::vector<std::string> kept;
    std::vector<std::string> closed;
    const auto closing = [&](std::list<Held>::iterator which) {
        const std::string backend = std::to_string(which->connection().backend());
        const auto keptNow = std::find_if(kept.begin(), kept.end(),
                                          [&](const std::string& item) { return item.substr(0, item.find(' ')) == backend; });
        if (keptNow != kept.end()) kept.erase(keptNow);
        closed.push_back(backend);
        close(*which);
        return held.erase(which);
    };
    for (auto it = held.begin(); it != held.end();) {
        Held& each = *it;
        const bool overdue = each.canceledAt ? now - *each.canceledAt >= kHoldAfter : now - each.givenUp >= kDatabaseWait;
        if (!each.lease || !overdue) {
            ++it;
            continue;
        }
        // The pool stops counting it whatever comes: in the place of the
        // connection kept longest, when the connector has no room for more.
        bool room = _connector->hold();
        if (!room) {
            const auto oldest = std::find_if(held.begin(), held.end(), [](const Held& other) { return !other.lease; });
            if (oldest != held.end()) {
                closing(oldest);
                room = _connector->hold();
            }
        }
        if (!room) {
            // Every place is an attempt's to make a connection.
            it = closing(it);
            continue;
        }
        std::string backend = std::to_string(each.connection().backend());
        if (!each.canceledAt) {
            backend += each.cancelOnItsWay() ? " (its cancel not taken yet)" : " (no cancel could be sent)";
        }
        kept.push_back(backend);
        each.loose = each.lease->release();
        each.lease.reset();
        ++it;
    }
    const auto backends = [](const std::vector<std::string>& list) {
        std::string text = list.size() == 1 ? "backend " : "backends ";
        for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i];
        return text;
    };
    if (!kept.empty()) {
        const bool one = kept.size() == 1;
        logLine("velloria-server: " + _description + ": " + backends(kept) +
                " did not answer in time after " + (one ? "a statement" : "statements") +
                " given up at the request's deadline: kept open until " + (one ? "it answers" : "they answer") +
                ", as requests go on with new connections");
    }
    if (!closed.empty()) {
        const bool one = closed.size() == 1;
        logLine("velloria-server: " + _description + ": " + backends(closed) + " closed without " +
                (one ? "its answer" : "their answers") +
                ", as no more connections are kept so (a backend that is frozen, or whose host is gone, ends once "
                "it finds its client gone)");
    }
}

void PostgresSettler::await(std::list<Held>& held) {
    std::vector<pollfd> sockets;
    for (Held& each : held) {
        const int socket = each.connection().socket();
        if (socket >= 0) sockets.push_back(pollfd{socket, POLLIN, 0});
    }
    // A failure (no memory for the call, say) is a wait cut short: the next
    // round looks at every connection anyway.
    ::poll(sockets.data(), sockets.size(), static_cast<int>(kPoll.count()));
}

void PostgresSettler::giveBack(Held& held) {
    if (held.lease) {
        held.lease.reset();
        return;
    }
    std::unique_ptr<PostgresConnection> connection = std::move(held.loose);
    if (!_pool.adopt(connection)) connection.reset();
    _connector->release();
}

void PostgresSettler::close(Held& held) {
    if (held.lease) {
        held.lease->discard();
        held.lease.reset();
        return;
    }
    if (!held.loose) return;
    held.loose.reset();
    _connector->release();
}

}  // namespace velloria
