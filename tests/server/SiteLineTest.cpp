// The line on its own: which waiting requests the workers take, and that a
// request that had to wait is taken as soon as a worker may take it.
#include "SiteLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velloria::test {
namespace {

// Requests that the workers hold until the test lets them go, each known by
// its text.
class HeldRequests {
  public:
    // What the line hands a worker.
    void answer(LineJob&& job) {
        std::unique_lock<std::mutex> lock(_mutex);
        _inHand.insert(job.request);
        _changed.notify_all();
        _changed.wait(lock, [&] { return _released.count(job.request) > 0; });
        _inHand.erase(job.request);
        ++_answered;
        _changed.notify_all();
    }

    void release(const std::string& request) {
        std::lock_guard<std::mutex> lock(_mutex);
        _released.insert(request);
        _changed.notify_all();
    }

    // Waits until the workers hold exactly `requests` and the answered count
    // is `answered`, or until a generous bound has passed (so that a broken
    // line ends the test); what they hold then.
    std::set<std::string> awaitInHand(const std::set<std::string>& requests, size_t answered) {
        std::unique_lock<std::mutex> lock(_mutex);
        _changed.wait_for(lock, std::chrono::seconds(30), [&] { return _inHand == requests && _answered == answered; });
        return _inHand;
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::set<std::string> _inHand;
    std::set<std::string> _released;
    size_t _answered = 0;
};

class SiteLineTest : public testing::Test {
  protected:
    void SetUp() override {
        // Four workers: three may answer requests that wait on the database.
        line = std::make_unique<SiteLine>(4, true, [this](LineJob&& job) { held.answer(std::move(job)); });
        ASSERT_EQ(SiteLine::mostWaitingOutside(line->workers()), 3u);
        // Every worker idle before the case begins: a worker that started
        // only after a request was put in the line would take it on its
        // own, without being woken, and hide a wake-up the line failed to
        // give.
        ASSERT_EQ(awaitIdle(line->workers()), line->workers());
    }
    void TearDown() override {
        for (const std::string& request : submitted) held.release(request);
        line.reset();
    }

    // Waits until `count` workers are idle, not woken, or until a generous
    // bound has passed; how many are then. A case waits so before what it
    // tests, for the workers that were woken and found nothing to take: one
    // of them still on its way would take what that makes takeable without
    // a wake-up of its own.
    size_t awaitIdle(size_t count) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line->idle() != count && std::chrono::steady_clock::now() < bound) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return line->idle();
    }

    void submit(const std::string& request, const std::string& site, bool outside) {
        sites.push_back(std::make_unique<std::string>(site));
        LineJob job;
        job.site = sites.back().get();
        job.request = request;
        job.waitsOutside = outside;
        job.came = std::chrono::steady_clock::now();
        submitted.push_back(request);
        line->submit(std::move(job), false);
    }

    HeldRequests held;
    std::vector<std::unique_ptr<std::string>> sites;
    std::vector<std::string> submitted;
    std::unique_ptr<SiteLine> line;
};

// Requests that wait on the database from many sites, more than the workers
// that may answer them: the rest wait, a request that needs no database is
// taken at once by the worker left, and each that waited is taken as soon as
// one before it is answered, with no other request coming to wake a worker.
TEST_F(SiteLineTest, ARequestThatWaitedForAWorkerOfItsKindIsTakenWhenOneIsAnswered) {
    for (int i = 1; i <= 5; ++i) submit("db" + std::to_string(i), "10.0.0." + std::to_string(i), true);
    EXPECT_EQ(held.awaitInHand({"db1", "db2", "db3"}, 0), (std::set<std::string>{"db1", "db2", "db3"}));
    EXPECT_EQ(awaitIdle(1), 1u);
    submit("clock", "10.0.1.1", false);
    EXPECT_EQ(held.awaitInHand({"db1", "db2", "db3", "clock"}, 0),
              (std::set<std::string>{"db1", "db2", "db3", "clock"}));
    held.release("clock");
    held.release("db1");
    EXPECT_EQ(held.awaitInHand({"db2", "db3", "db4"}, 2), (std::set<std::string>{"db2", "db3", "db4"}));
    held.release("db2");
    EXPECT_EQ(held.awaitInHand({"db3", "db4", "db5"}, 3), (std::set<std::string>{"db3", "db4", "db5"}));
}

// A worker that finishes a request waiting on the database may make two
// requests takeable at once: room for another site's request waiting on the
// database, and its own site's next request, of another kind, held by its
// share until now. It takes the one whose turn comes first: its own site's,
// leaving the room it made to an idle worker, or the other site's, leaving
// its own site's request to one; either way an idle worker takes the other
// at once, with no other request coming to wake one.
struct TwoMadeTakeable {
    const char* name;
    // Whether the other site's request is put in the line before the
    // finishing site's own, and so comes first in turn.
    bool roomFirst;
};

void PrintTo(const TwoMadeTakeable& order, std::ostream* out) {
    *out << order.name;
}

class SiteLineTwoMadeTakeableTest : public SiteLineTest, public testing::WithParamInterface<TwoMadeTakeable> {};

TEST_P(SiteLineTwoMadeTakeableTest, AFinishThatMakesTwoRequestsTakeableHasBothTakenAtOnce) {
    submit("a1", "10.0.0.1", true);
    submit("b1", "10.0.0.2", true);
    submit("c1", "10.0.0.3", true);
    EXPECT_EQ(held.awaitInHand({"a1", "b1", "c1"}, 0), (std::set<std::string>{"a1", "b1", "c1"}));
    EXPECT_EQ(awaitIdle(1), 1u);
    // Beyond the workers that may wait on the database (d1), and beyond its
    // site's share (a2): both wait, the fourth worker idle.
    if (GetParam().roomFirst) submit("d1", "10.0.0.4", true);
    submit("a2", "10.0.0.1", false);
    if (!GetParam().roomFirst) submit("d1", "10.0.0.4", true);
    held.release("a1");
    EXPECT_EQ(held.awaitInHand({"b1", "c1", "a2", "d1"}, 1), (std::set<std::string>{"b1", "c1", "a2", "d1"}));
}

INSTANTIATE_TEST_SUITE_P(Orders, SiteLineTwoMadeTakeableTest,
                         testing::Values(TwoMadeTakeable{"ItsOwnSitesRequestFirstInTurn", false},
                                         TwoMadeTakeable{"TheRoomMadeFirstInTurn", true}),
                         [](const testing::TestParamInfo<TwoMadeTakeable>& info) { return info.param.name; });

// A site's requests beyond its share wait; once the line stops, shares are
// lifted and they are taken by the idle workers at once.
TEST_F(SiteLineTest, RequestsBeyondTheirSitesShareAreTakenOnceTheLineStops) {
    // One site asking holds half the workers.
    for (int i = 1; i <= 4; ++i) submit("r" + std::to_string(i), "10.0.0.1", false);
    EXPECT_EQ(held.awaitInHand({"r1", "r2"}, 0), (std::set<std::string>{"r1", "r2"}));
    EXPECT_EQ(awaitIdle(2), 2u);
    line->stopping();
    EXPECT_EQ(held.awaitInHand({"r1", "r2", "r3", "r4"}, 0), (std::set<std::string>{"r1", "r2", "r3", "r4"}));
}

// The line's rule driven as its workers would drive it, step by step and
// without threads: requests put in the line from outside and by workers,
// workers finishing, the stop, the woken workers running (all, some or none
// of them after a step: those still on their way meet the next steps, as on
// a busy CPU), and at the end the workers ending.
class RuleDriver {
  public:
    RuleDriver(size_t workers, bool fairShare) : _workers(workers), _line(LineRule(workers, fairShare)) {
        // Each worker starts and finds the line empty.
        for (size_t i = 0; i < workers; ++i) {
            LineJob job;
            size_t woken = 0;
            EXPECT_EQ(_line.rule.next(nullptr, &job, &woken), LineRule::Next::Idle);
        }
    }

    // A request of `site` put in the line by a loop.
    void submit(const std::string* site, bool outside) {
        _line.woke(_line.rule.submit(job(site, outside), false), "a request put in the line from outside");
    }

    // The worker that holds the `i`th request in hand finishes it; first it
    // puts its connection's next request in the line, of the same site,
    // when `putNext` (waiting outside when `nextOutside`).
    void finish(size_t i, bool putNext, bool nextOutside) {
        LineJob done = std::move(_line.inHand[i]);
        _line.inHand.erase(_line.inHand.begin() + static_cast<std::ptrdiff_t>(i));
        ++_answered[done.request];
        if (putNext) _line.rule.submit(job(done.site, nextOutside), true);
        const LineRule::Done finished{*done.site, done.waitsOutside};
        _line.next(&finished, "a worker that finished");
    }

    void stop() { _line.rule.stopping(); }

    // Up to `most` of the woken workers run, one after another.
    void runWoken(size_t most) { _line.runWoken(most); }

    // The workers answer what is in the line and end: whether every one
    // ended, and every request was answered once.
    bool end() {
        _line.ending = true;
        _line.rule.ending();
        _line.runWoken(kAll);
        while (!_line.inHand.empty()) {
            finish(0, false, false);
            _line.runWoken(kAll);
        }
        if (_line.ended != _workers || _line.rule.waiting() != 0) return false;
        for (const auto& answered : _answered) {
            if (answered.second != 1) return false;
        }
        return _answered.size() == _made;
    }

    // What is wrong, or empty: a worker woken while another woken one was on
    // its way (but at the stop and the end, which wake as many as there is
    // work for); or, once the woken workers have run (on a copy, so that
    // those on their way stay so), a worker still counted woken, counts that
    // do not add up, or a request waiting that an idle worker may take.
    // Whether one may is the rule's own take.
    std::string fault() const {
        if (!_line.broken.empty()) return _line.broken;
        if (_line.rule.woken() == 0) return idleFault(_line);
        Line ran = _line;
        ran.runWoken(kAll);
        return ran.broken.empty() ? idleFault(ran) : ran.broken;
    }

    size_t inHand() const { return _line.inHand.size(); }
    size_t waiting() const { return _line.rule.waiting(); }
    size_t woken() const { return _line.rule.woken(); }

    static constexpr size_t kAll = std::numeric_limits<size_t>::max();

  private:
    // The rule and what its workers hold: copied whole to see what the woken
    // workers would do.
    struct Line {
        explicit Line(LineRule made) : rule(std::move(made)) {}

        LineRule rule;
        std::vector<LineJob> inHand;
        size_t ended = 0;
        bool ending = false;
        std::string broken;

        // A worker that has finished with `done`, or was woken, takes from
        // the line next.
        void next(const LineRule::Done* done, const char* who) {
            LineJob job;
            size_t count = 0;
            const LineRule::Next next = rule.next(done, &job, &count);
            woke(count, who);
            if (next == LineRule::Next::Took) inHand.push_back(std::move(job));
            if (next == LineRule::Next::End) ++ended;
        }

        // `who` has woken `count` idle workers: one at most, and none while
        // a worker woken before is on its way, which takes the request or
        // passes it on; but at the end, when every idle one is woken.
        void woke(size_t count, const char* who) {
            if (count > 0 && rule.woken() > count && !ending && broken.empty()) {
                broken = std::string(who) + " woke a worker while one woken before was on its way";
            }
        }

        void runWoken(size_t most) {
            for (size_t ran = 0; ran < most && rule.takeWake(); ++ran) next(nullptr, "a woken worker");
        }
    };

    // With no worker woken: what fault() tells.
    std::string idleFault(const Line& line) const {
        if (line.rule.woken() != 0) return "a worker woken has not run";
        if (line.rule.idle() + line.inHand.size() != _workers) return "the idle workers are miscounted";
        if (line.inHand.size() == _workers) return {};
        LineRule copy = line.rule;
        LineJob job;
        if (copy.take(&job)) return job.request + " of " + *job.site + " waits with a worker idle";
        return {};
    }

    LineJob job(const std::string* site, bool outside) {
        LineJob made;
        made.site = site;
        made.request = "r" + std::to_string(++_made);
        made.waitsOutside = outside;
        return made;
    }

    const size_t _workers;
    Line _line;
    std::map<std::string, int> _answered;
    size_t _made = 0;
};

// Many random orders of requests put in the line from outside and by
// workers, from many sites, some waiting on the database and some not, of
// workers finishing (a site leaving when it was its last), of a stop, and of
// the woken workers running now or later, while the next requests come and
// other workers finish: after every step, once the woken workers have run, no
// request that an idle worker may take is waiting, whatever made it
// takeable; no worker is woken while another woken one is on its way (but at
// the stop); and at the end the workers answer everything and end.
TEST(LineRuleTest, AfterEveryStepNoRequestAnIdleWorkerMayTakeWaits) {
    constexpr int kSteps = 2000;
    const struct {
        size_t workers;
        bool fairShare;
    } lines[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {8, true}, {32, true}, {4, false}, {8, false}};
    for (const auto& line : lines) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 random(seed * 7919u + static_cast<unsigned>(line.workers));
            auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
            auto below = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
            // A few sites send most, as behind one address; the rest now and then.
            std::vector<std::unique_ptr<std::string>> sites;
            const size_t siteCount = 1 + below(line.workers + 6);
            for (size_t i = 0; i < siteCount; ++i)
                sites.push_back(std::make_unique<std::string>("10.0.0." + std::to_string(i + 1)));
            auto anySite = [&] {
                return sites[chance(0.5) ? below(std::min<size_t>(2, siteCount)) : below(siteCount)].get();
            };
            const int stopAt = kSteps / 2 + static_cast<int>(below(kSteps / 2));
            RuleDriver driver(line.workers, line.fairShare);
            std::ostringstream steps;
            std::string fault;
            for (int step = 0; step < kSteps && fault.empty(); ++step) {
                // The line kept short enough for sites to come and go.
                const bool submit = driver.inHand() == 0 || chance(driver.waiting() < 2 * line.workers + 4 ? 0.5 : 0.2);
                if (step == stopAt) {
                    steps << step << ": stop";
                    driver.stop();
                } else if (submit) {
                    const std::string* site = anySite();
                    const bool outside = chance(0.6);
                    steps << step << ": submit from " << *site << (outside ? ", waiting outside" : "");
                    driver.submit(site, outside);
                } else {
                    const size_t which = below(driver.inHand());
                    const bool next = chance(0.4);
                    const bool outside = chance(0.6);
                    steps << step << ": finish the " << which << "th in hand"
                          << (next ? outside ? ", its next waiting outside put in first" : ", its next put in first"
                                   : "");
                    driver.finish(which, next, outside);
                }
                // The woken workers run now, one of them does, or none yet.
                if (driver.woken() > 0) {
                    const double run = std::uniform_real_distribution<double>(0, 1)(random);
                    const size_t most = run < 0.5 ? RuleDriver::kAll : run < 0.75 ? 1 : 0;
                    steps << (most == 0 ? "; the woken on their way" : most == 1 ? "; one woken runs" : "; the woken run");
                    driver.runWoken(most);
                }
                steps << "\n";
                fault = driver.fault();
            }
            if (!fault.empty()) {
                const std::string all = steps.str();
                ADD_FAILURE() << line.workers << " workers" << (line.fairShare ? "" : ", no share") << ", seed " << seed
                              << ": " << fault << "\nthe last steps:\n"
                              << all.substr(all.size() > 3000 ? all.size() - 3000 : 0);
                continue;
            }
            EXPECT_TRUE(driver.end()) << line.workers << " workers, seed " << seed
                                      << ": the workers did not answer everything and end";
        }
    }
}

}  // namespace
}  // namespace velloria::test
