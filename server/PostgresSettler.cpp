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

PostgresSettler::Cancel PostgresSettler::Held::cancelState(Clock::time_point now) const {
    if (!cancel) return Cancel::None;
    if (!cancel->ended.load(std::memory_order_acquire)) {
        return now - cancel->begun < kCancelWait ? Cancel::OnItsWay : Cancel::Held;
    }
    return cancel->sent ? Cancel::Taken : Cancel::NotSent;
}

PostgresSettler::Clock::time_point PostgresSettler::Held::overdueAt() const {
    return cancelState(Clock::now()) == Cancel::Taken ? cancel->endedAt + kHoldAfter : givenUp + kDatabaseWait;
}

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
        const Clock::time_point now = Clock::now();
        // Still running, and its last try has not ended.
        const bool waiting = std::any_of(held.begin(), held.end(), [&](Held& each) {
            if (each.connection().state() != State::AnswerToCome) return false;
            switch (each.cancelState(now)) {
                case Cancel::Taken:
                case Cancel::Held:
                    return false;
                case Cancel::OnItsWay:
                    return true;
                case Cancel::None:
                case Cancel::NotSent:
                    return each.cancel == nullptr || each.cancel->begun < _endingSince;
            }
            return false;
        });
        const bool young = std::any_of(_sending.begin(), _sending.end(), [&](const std::shared_ptr<Sending>& each) {
            return now - each->begun < kCancelWait;
        });
        if ((!waiting && !young) || now >= _endingSince + kCancelWait) break;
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
            const Cancel cancel = it->cancelState(Clock::now());
            if (!came || cancel == Cancel::OnItsWay) {
                ++it;
                continue;
            }
            if (cancel == Cancel::Held) {
                // Its backend is idle, and ends as it finds the connection
                // closed; given back, it could have the next work's statement
                // ended by the request, should the host pass it on at last.
                close(*it);
                it = held.erase(it);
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
    _sending.erase(std::remove_if(_sending.begin(), _sending.end(),
                                  [](const std::shared_ptr<Sending>& each) {
                                      return each->ended.load(std::memory_order_acquire);
                                  }),
                   _sending.end());
    // What the requests that ended came to.
    for (Held& each : held) {
        const Cancel state = each.cancelState(now);
        if (each.noted || (state != Cancel::Taken && state != Cancel::NotSent)) continue;
        each.noted = true;
        if (state == Cancel::Taken) {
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
    // Those in their first kCancelWait, and those a host holds.
    size_t young = 0;
    for (const std::shared_ptr<Sending>& each : _sending) young += now - each->begun < kCancelWait;
    const size_t old = _sending.size() - young;
    for (Held& each : held) {
        if (each.connection().state() != State::AnswerToCome) continue;
        switch (each.cancelState(now)) {
            case Cancel::Taken:
            case Cancel::OnItsWay:
            case Cancel::Held:
                continue;
            case Cancel::None:
                break;
            case Cancel::NotSent:
                // Sent again a moment after the last was begun, while the
                // pool counts the connection; once more as the settler ends.
                if (last ? each.cancel->begun >= _endingSince
                         : now - each.cancel->begun < kCancelWait || now - each.givenUp >= kDatabaseWait) {
                    continue;
                }
                break;
        }
        if (old > kCancelsHeld) {
            if (!_cancelsStopped) {
                logLine("velloria-server: " + _description + ": no statement given up is cancelled while " +
                        std::to_string(old) +
                        " cancel requests are held past their first second by the hosts that took them, which answer "
                        "nothing (a proxy whose database went silent, say): cancelling goes on once no more than " +
                        std::to_string(kCancelsHeld) + " are");
            }
            _cancelsStopped = true;
            return;
        }
        if (young >= kCancelsAtOnce) return;
        if (_cancelsStopped) logLine("velloria-server: " + _description + ": statements given up are cancelled again");
        _cancelsStopped = false;
        beginCancel(each);
        ++young;
    }
}

void PostgresSettler::beginCancel(Held& held) {
    auto sending = std::make_shared<Sending>();
    held.cancel = sending;
    held.noted = false;
    sending->begun = Clock::now();
    sending->request = held.connection().cancelRequest();
    const auto unsent = [&](std::string why) {
        sending->why = std::move(why);
        sending->endedAt = Clock::now();
        sending->ended = true;
    };
    if (!sending->request) return unsent("out of memory");
    try {
        std::thread([sending] {
            sending->sent = sending->request->send(sending->why);
            sending->endedAt = Clock::now();
            sending->ended.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error& error) {
        return unsent(std::string("no thread to send it: ") + error.what());
    }
    _sending.push_back(std::move(sending));
}

void PostgresSettler::hold(std::list<Held>& held) {
    const Clock::time_point now = Clock::now();
    // What this round kept and closed, for the log.
    struct Kept {
        const Held* held;
        int backend;
        Cancel cancel;
    };
    std::vector<Kept> kept;
    std::vector<int> closed;
    const auto closing = [&](std::list<Held>::iterator which) {
        kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const Kept& item) { return item.held == &*which; }),
                   kept.end());
        closed.push_back(which->connection().backend());
        close(*which);
        return held.erase(which);
    };
    for (auto it = held.begin(); it != held.end();) {
        Held& each = *it;
        if (!each.lease || now < each.overdueAt()) {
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
        kept.push_back(Kept{&each, each.connection().backend(), each.cancelState(now)});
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
        std::vector<std::string> named;
        for (const Kept& item : kept) {
            std::string backend = std::to_string(item.backend);
            if (item.cancel == Cancel::OnItsWay) {
                backend += " (its cancel not taken yet)";
            } else if (item.cancel == Cancel::Held) {
                backend += " (its cancel held by the host that took it)";
            } else if (item.cancel != Cancel::Taken) {
                backend += " (no cancel could be sent)";
            }
            named.push_back(std::move(backend));
        }
        const bool one = kept.size() == 1;
        logLine("velloria-server: " + _description + ": " + backends(named) +
                " did not answer in time after " + (one ? "a statement" : "statements") +
                " given up at the request's deadline: kept open until " + (one ? "it answers" : "they answer") +
                ", as requests go on with new connections");
    }
    if (!closed.empty()) {
        std::vector<std::string> named;
        for (int backend : closed) named.push_back(std::to_string(backend));
        const bool one = closed.size() == 1;
        logLine("velloria-server: " + _description + ": " + backends(named) + " closed without " +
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
