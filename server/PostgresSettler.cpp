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

PostgresSettler::End PostgresSettler::Held::endState() const {
    if (!ending) return End::None;
    if (!ending->ended.load(std::memory_order_acquire)) return End::OnItsWay;
    if (!ending->looked) return End::Failed;
    const int pid = connection().identity()->pid;
    return std::find(ending->found.begin(), ending->found.end(), pid) != ending->found.end() ? End::Ended
                                                                                              : End::NotFound;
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
        Round round;
        end(held, round);
        hold(held, round);
        tell(round);
        if (!held.empty()) await(held);
    }
    // The database goes: what still runs is cancelled, the requests on their
    // way and the answers are given a moment, what the cancels did not end is
    // ended on the database, and everything is closed (a backend that finds
    // its client gone ends).
    _endingSince = Clock::now();
    const auto running = [](Held& each) {
        if (each.answered || each.connection().state() != State::AnswerToCome) return false;
        try {
            each.answered = each.connection().answerCame();
        } catch (const DatabaseError&) {
            // It broke: nothing is left to end that the server can reach.
            each.answered = true;
        }
        return !each.answered;
    };
    for (;;) {
        cancel(held, true);
        const Clock::time_point now = Clock::now();
        // Still running, and its last try has not ended, or the database
        // took it and the answer has not come.
        const bool waiting = std::any_of(held.begin(), held.end(), [&](Held& each) {
            if (!running(each)) return false;
            switch (each.cancelState(now)) {
                case Cancel::Held:
                    return false;
                case Cancel::Taken:
                    // Not when cancels were seen to end nothing: its backend
                    // is ended at once.
                    return !_cancelsEndNothing;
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
    std::vector<PostgresConnection::Backend> backends;
    for (Held& each : held) {
        if (running(each) && each.connection().identity()) backends.push_back(*each.connection().identity());
        // Those kept give their places back: one is the look's.
        if (!each.lease) close(each);
    }
    if (!backends.empty() && _connector->holdOwn()) {
        const std::shared_ptr<Ending> ending = beginEnding(std::move(backends), Clock::now() + kCancelWait);
        while (ending && !ending->ended.load(std::memory_order_acquire) && Clock::now() < ending->deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
            it->answered = came;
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
            // A cancel the database took ended its statement (not its
            // backend's end).
            if (cancel == Cancel::Taken && it->endState() == End::None) _cancelsEndNothing = false;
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
        if (young + old >= kCancelsAtOnce + kCancelsHeld) {
            if (!_cancelsStopped) {
                logLine("velloria-server: " + _description + ": no statement given up is cancelled while " +
                        std::to_string(young + old) + " cancel requests are on their way, " + std::to_string(old) +
                        " of them held past their first second by the hosts that took them, which answer nothing (a "
                        "proxy whose database went silent, say): cancelling goes on once one has ended, and the "
                        "statements given up meanwhile are ended on the database");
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

void PostgresSettler::end(std::list<Held>& held, Round& round) {
    if (_endingNow) {
        if (!_endingNow->ended.load(std::memory_order_acquire)) return;
        if (_endingNow->looked) {
            _endFailing = false;
        } else if (!_endFailing) {
            logLine("velloria-server: " + _description +
                    ": the backends of statements given up that went on could not be looked for on the database to "
                    "end them, and are tried again (the pool stops counting their connections " +
                    std::to_string(kEndWait.count()) + " s after they were due to end): " + _endingNow->why);
            _endFailing = true;
        }
    }
    const Clock::time_point now = Clock::now();
    std::vector<Held*> overdue;
    bool canceled = false;
    for (Held& each : held) {
        if (!each.overdue(now) || !each.connection().identity()) continue;
        const End state = each.endState();
        if (state == End::Ended || state == End::NotFound) continue;
        // A look that could not be made is tried again a moment later.
        if (state == End::Failed && now - each.ending->endedAt < kCancelWait) continue;
        overdue.push_back(&each);
        canceled = canceled || each.cancelState(now) == Cancel::Taken;
    }
    if (overdue.empty() || !place(held, round, true)) return;
    std::vector<PostgresConnection::Backend> backends;
    for (const Held* each : overdue) backends.push_back(*each->connection().identity());
    _endingNow = beginEnding(std::move(backends), now + kDatabaseWait);
    if (!_endingNow) return;
    for (Held* each : overdue) each->ending = _endingNow;
    if (canceled && !_cancelsEndNothing) {
        logLine("velloria-server: " + _description +
                ": statements given up went on after their cancel requests were taken (by a proxy or balancer that "
                "passes them where no backend has their key, or drops them; or the backend is frozen): their "
                "backends are ended on the database with pg_terminate_backend");
        _cancelsEndNothing = true;
    }
}

std::shared_ptr<PostgresSettler::Ending> PostgresSettler::beginEnding(std::vector<PostgresConnection::Backend> backends,
                                                                      Clock::time_point deadline) {
    auto ending = std::make_shared<Ending>();
    ending->backends = std::move(backends);
    ending->deadline = deadline;
    try {
        std::thread([ending, connector = _connector] {
            try {
                std::unique_ptr<PostgresConnection> connection = connector->connectOwn(ending->deadline);
                connection->answerBy(ending->deadline, "by the time given to end backends");
                ending->found = connection->endBackends(ending->backends);
                ending->looked = true;
            } catch (const std::exception& error) {
                ending->why = error.what();
            }
            connector->releaseOwn();
            ending->endedAt = Clock::now();
            ending->ended.store(true, std::memory_order_release);
        }).detach();
    } catch (const std::system_error& error) {
        _connector->releaseOwn();
        logLine("velloria-server: " + _description + ": no thread to end the backends of statements given up: " +
                error.what());
        return nullptr;
    }
    return ending;
}

void PostgresSettler::hold(std::list<Held>& held, Round& round) {
    const Clock::time_point now = Clock::now();
    for (auto it = held.begin(); it != held.end();) {
        Held& each = *it;
        // One whose answer came is given back, or closed, once its cancel
        // has ended.
        if (!each.overdue(now)) {
            ++it;
            continue;
        }
        const End state = each.endState();
        const bool known = each.connection().identity().has_value();
        // Until its backend has been ended, or is not to be found, its
        // connection is counted.
        if (known && state != End::Ended && state != End::NotFound && now < each.overdueAt() + kEndWait) {
            ++it;
            continue;
        }
        // The pool stops counting it whatever comes: in the place of the
        // connection kept longest, when the connector has no room for more.
        if (!place(held, round)) {
            // Every place is an attempt's to make a connection.
            it = closeKept(held, it, round);
            continue;
        }
        round.kept.push_back(Round::Kept{&each, each.connection().backend(), state, known});
        each.loose = each.lease->release();
        each.lease.reset();
        ++it;
    }
}

bool PostgresSettler::place(std::list<Held>& held, Round& round, bool own) {
    const auto taken = [&] { return own ? _connector->holdOwn() : _connector->hold(); };
    if (taken()) return true;
    const auto oldest = std::find_if(held.begin(), held.end(), [](const Held& other) { return !other.lease; });
    if (oldest == held.end()) return false;
    closeKept(held, oldest, round);
    return taken();
}

std::list<PostgresSettler::Held>::iterator PostgresSettler::closeKept(std::list<Held>& held,
                                                                       std::list<Held>::iterator which, Round& round) {
    round.kept.erase(std::remove_if(round.kept.begin(), round.kept.end(),
                                    [&](const Round::Kept& item) { return item.held == &*which; }),
                     round.kept.end());
    round.closed.push_back(which->connection().backend());
    close(*which);
    return held.erase(which);
}

void PostgresSettler::tell(const Round& round) {
    const auto backends = [](const std::vector<std::string>& list) {
        std::string text = list.size() == 1 ? "backend " : "backends ";
        for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i];
        return text;
    };
    if (!round.kept.empty()) {
        std::vector<std::string> named;
        for (const Round::Kept& item : round.kept) {
            std::string backend = std::to_string(item.backend);
            if (!item.known) {
                backend += " (which the database did not name)";
            } else if (item.end == End::Ended) {
                backend += " (ended on the database)";
            } else if (item.end == End::NotFound) {
                backend += " (not found on the database the address reaches)";
            } else {
                backend += " (which could not be looked for on the database)";
            }
            named.push_back(std::move(backend));
        }
        const bool one = round.kept.size() == 1;
        logLine("velloria-server: " + _description + ": " + backends(named) +
                " did not answer in time after " + (one ? "a statement" : "statements") +
                " given up at the request's deadline: kept open until " + (one ? "it answers or breaks" : "they answer or break") +
                ", as requests go on with new connections");
    }
    if (!round.closed.empty()) {
        std::vector<std::string> named;
        for (int backend : round.closed) named.push_back(std::to_string(backend));
        const bool one = round.closed.size() == 1;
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
