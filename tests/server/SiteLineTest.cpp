// The line on its own: which waiting requests the workers take, and that a
// request that had to wait is taken as soon as a worker may take it.
#include "SiteLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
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
    }
    void TearDown() override {
        for (const std::string& request : submitted) held.release(request);
        line.reset();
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
    submit("clock", "10.0.1.1", false);
    EXPECT_EQ(held.awaitInHand({"db1", "db2", "db3", "clock"}, 0),
              (std::set<std::string>{"db1", "db2", "db3", "clock"}));
    held.release("clock");
    held.release("db1");
    EXPECT_EQ(held.awaitInHand({"db2", "db3", "db4"}, 2), (std::set<std::string>{"db2", "db3", "db4"}));
    held.release("db2");
    EXPECT_EQ(held.awaitInHand({"db3", "db4", "db5"}, 3), (std::set<std::string>{"db3", "db4", "db5"}));
}

// A worker that finishes a request waiting on the database, and takes next a
// request of another kind that its site may now have, leaves the room it made
// to a worker that waits: the request waiting on the database is taken.
TEST_F(SiteLineTest, RoomMadeForARequestWaitingOnTheDatabaseGoesToAnIdleWorker) {
    submit("a1", "10.0.0.1", true);
    submit("b1", "10.0.0.2", true);
    submit("c1", "10.0.0.3", true);
    EXPECT_EQ(held.awaitInHand({"a1", "b1", "c1"}, 0), (std::set<std::string>{"a1", "b1", "c1"}));
    // Beyond its site's share, and beyond the workers that may wait on the
    // database: both wait, the fourth worker idle.
    submit("a2", "10.0.0.1", false);
    submit("d1", "10.0.0.4", true);
    held.release("a1");
    EXPECT_EQ(held.awaitInHand({"b1", "c1", "a2", "d1"}, 1), (std::set<std::string>{"b1", "c1", "a2", "d1"}));
}

// A site's requests beyond its share wait; once the line stops, shares are
// lifted and they are taken by the idle workers at once.
TEST_F(SiteLineTest, RequestsBeyondTheirSitesShareAreTakenOnceTheLineStops) {
    // One site asking holds half the workers.
    for (int i = 1; i <= 4; ++i) submit("r" + std::to_string(i), "10.0.0.1", false);
    EXPECT_EQ(held.awaitInHand({"r1", "r2"}, 0), (std::set<std::string>{"r1", "r2"}));
    line->stopping();
    EXPECT_EQ(held.awaitInHand({"r1", "r2", "r3", "r4"}, 0), (std::set<std::string>{"r1", "r2", "r3", "r4"}));
}

}  // namespace
}  // namespace velloria::test
