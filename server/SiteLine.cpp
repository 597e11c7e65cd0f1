#include "SiteLine.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace velloria {

size_t SiteLine::fairShare(size_t workers, size_t asking) {
    return std::max<size_t>(1, workers / std::max<size_t>(2, asking));
}

size_t SiteLine::reserved(size_t workers) {
    return workers / 4;
}

size_t SiteLine::mostWaitingOutside(size_t workers) {
    return workers > 1 ? workers - std::max<size_t>(1, workers / 4) : 1;
}

// ---- the rule ----

LineRule::LineRule(size_t workers, bool fairShare)
    : _workerCount(std::max<size_t>(workers, 1)), _fairShare(fairShare) {}

LineRule::Wake LineRule::submit(LineJob job, bool byWorker) {
    const bool othersWait = _waiting > 0;
    const std::string& site = *job.site;
    Asker& asker = _askers[site];
    if (asker.waiting.empty()) _turns.push_back(site);
    // An idle worker is woken only for a request it may take now: one that
    // must wait (its site holds its share, or as many workers as may answer
    // requests waiting outside do) is taken by a worker that finishes and
    // makes room for it.
    const bool wake =
        _idle > 0 && (!byWorker || othersWait) && mayTake(asker, share()) && !(job.waitsOutside && outsideFull());
    if (job.waitsOutside) {
        ++asker.outsideWaiting;
        ++_outsideWaiting;
    }
    asker.waiting.push_back(std::move(job));
    ++_waiting;
    return wake ? Wake::One : Wake::None;
}

bool LineRule::finish(const Done& done, Wake* wake) {
    *wake = Wake::None;
    return finished(done.site, done.outside, wake);
}

LineRule::Next LineRule::next(LineJob* job, bool madeRoom, Wake* wake) {
    if (take(job)) {
        // The room it made for a request waiting outside is another worker's
        // when this one took one of another kind. (When it can take nothing,
        // nor can any other.)
        if (madeRoom && !job->waitsOutside && _outsideWaiting > 0 && !outsideFull() && _idle > 0 &&
            *wake == Wake::None) {
            *wake = Wake::One;
        }
        return Next::Took;
    }
    return _ending && _waiting == 0 ? Next::End : Next::Idle;
}

bool LineRule::mayKeepOn(const std::string& site, bool outside) const {
    auto found = _askers.find(site);
    const bool asking = found != _askers.end();
    size_t others = _waiting - (asking ? found->second.waiting.size() : 0);
    // Other sites' requests that wait outside, while as many workers as may
    // answer such requests, wait for one of those workers, not for an idle
    // one: for this one's turn, when it answers such a request.
    if (outsideFull()) {
        const size_t othersOutside = _outsideWaiting - (asking ? found->second.outsideWaiting : 0);
        if (outside && othersOutside > 0) return false;
        others -= othersOutside;
    }
    return others <= _idle && (!asking || found->second.inHand <= share());
}

LineRule::SiteLoad LineRule::load(const std::string& site) const {
    auto found = _askers.find(site);
    if (found == _askers.end()) return {};
    const Asker& asker = found->second;
    return {asker.inHand, asker.waiting.size(), !asker.waiting.empty() && !mayTake(asker, share())};
}

LineRule::Wake LineRule::stopping() {
    _stopping = true;
    // Requests that waited for a share or for a worker of their kind may be
    // taken now.
    return Wake::All;
}

LineRule::Wake LineRule::ending() {
    _ending = true;
    return Wake::All;
}

size_t LineRule::share() const {
    if (!_fairShare || _stopping) return std::numeric_limits<size_t>::max();
    return SiteLine::fairShare(_workerCount, _askers.size());
}

bool LineRule::mayTake(const Asker& asker, size_t most) const {
    if (asker.inHand >= most) return false;
    if (asker.inHand == 0 || !_fairShare || _stopping) return true;
    return _workerCount - _inHandTotal > SiteLine::reserved(_workerCount);
}

bool LineRule::outsideFull() const {
    return !_stopping && _outsideInHand >= SiteLine::mostWaitingOutside(_workerCount);
}

bool LineRule::take(LineJob* job) {
    const size_t most = share();
    const bool onlyNotOutside = outsideFull();
    for (size_t tried = 0; tried < _turns.size(); ++tried) {
        std::string site = std::move(_turns.front());
        _turns.pop_front();
        Asker& asker = _askers[site];
        auto next = asker.waiting.begin();
        if (onlyNotOutside) {
            next =
                std::find_if(next, asker.waiting.end(), [](const LineJob& waiting) { return !waiting.waitsOutside; });
        }
        if (next == asker.waiting.end() || !mayTake(asker, most)) {
            _turns.push_back(std::move(site));
            continue;
        }
        *job = std::move(*next);
        asker.waiting.erase(next);
        --_waiting;
        ++asker.inHand;
        ++_inHandTotal;
        if (job->waitsOutside) {
            ++_outsideInHand;
            --asker.outsideWaiting;
            --_outsideWaiting;
        }
        if (!asker.waiting.empty()) _turns.push_back(std::move(site));
        return true;
    }
    return false;
}

bool LineRule::finished(const std::string& site, bool waitedOutside, Wake* wake) {
    auto found = _askers.find(site);
    if (found == _askers.end()) return false;
    --_inHandTotal;
    // A request waiting outside may be taken now: by this worker, next.
    const bool madeRoom = waitedOutside && _outsideInHand-- == SiteLine::mostWaitingOutside(_workerCount);
    if (--found->second.inHand > 0 || !found->second.waiting.empty()) return madeRoom;
    const size_t before = share();
    _askers.erase(found);
    // One site fewer asking: the others' shares may have grown (not while
    // more sites ask than there are workers, when each holds one).
    if (_waiting > 0 && share() > before) *wake = Wake::All;
    return madeRoom;
}

// ---- the threads ----

SiteLine::SiteLine(size_t workers, bool fairShare, std::function<void(LineJob&&)> answer)
    : _workerCount(std::max<size_t>(workers, 1)), _answer(std::move(answer)), _rule(_workerCount, fairShare) {
    for (size_t i = 0; i < _workerCount; ++i) _workers.emplace_back([this] { work(); });
}

SiteLine::~SiteLine() {
    endWork();
}

void SiteLine::wake(LineRule::Wake whom) {
    if (whom == LineRule::Wake::One) _changed.notify_one();
    if (whom == LineRule::Wake::All) _changed.notify_all();
}

void SiteLine::submit(LineJob job, bool byWorker) {
    LineRule::Wake whom;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        whom = _rule.submit(std::move(job), byWorker);
        _waitingNow = _rule.waiting();
    }
    wake(whom);
}

bool SiteLine::mayKeepOn(const std::string& site, bool outside) {
    if (_waitingNow.load(std::memory_order_relaxed) == 0) return true;
    std::lock_guard<std::mutex> lock(_mutex);
    return _rule.mayKeepOn(site, outside);
}

SiteLine::SiteLoad SiteLine::load(const std::string& site) {
    std::lock_guard<std::mutex> lock(_mutex);
    return _rule.load(site);
}

void SiteLine::stopping() {
    LineRule::Wake whom;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        whom = _rule.stopping();
    }
    wake(whom);
}

void SiteLine::endWork() {
    LineRule::Wake whom;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        whom = _rule.ending();
    }
    wake(whom);
    for (std::thread& worker : _workers) worker.join();
    _workers.clear();
}

void SiteLine::work() {
    LineRule::Done done;
    bool answered = false;
    for (;;) {
        LineJob job;
        LineRule::Wake whom = LineRule::Wake::None;
        LineRule::Next next;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            const bool madeRoom = answered && _rule.finish(done, &whom);
            next = _rule.next(&job, madeRoom, &whom);
            while (next == LineRule::Next::Idle) {
                wake(whom);
                whom = LineRule::Wake::None;
                _rule.goesIdle();
                _changed.wait(lock);
                _rule.awakes();
                next = _rule.next(&job, madeRoom, &whom);
            }
            _waitingNow = _rule.waiting();
        }
        wake(whom);
        if (next == LineRule::Next::End) return;
        // The connection, and its site with it, may be gone once the worker
        // has given it back.
        done.site = *job.site;
        done.outside = job.waitsOutside;
        answered = true;
        _answer(std::move(job));
    }
}

}  // namespace velloria
