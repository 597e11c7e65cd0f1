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

size_t LineRule::submit(LineJob job, bool byWorker) {
    const std::string& site = *job.site;
    Asker& asker = _askers[site];
    if (asker.waiting.empty()) _turns.push_back(site);
    // An idle worker is woken only for a request it may take now: one that
    // must wait (its site holds its share, or as many workers as may answer
    // requests waiting outside do) is taken by a worker that finishes and
    // makes room for it. Nor is one woken while a worker woken already is on
    // its way: that one takes this request, or takes another and wakes one
    // more for what is left (next), unless workers that finish meanwhile take
    // them first.
    const bool takeable = mayTake(asker, share()) && !(job.waitsOutside && outsideFull());
    if (job.waitsOutside) {
        ++asker.outsideWaiting;
        ++_outsideWaiting;
    }
    asker.waiting.push_back(std::move(job));
    ++_waiting;
    return takeable && !byWorker && _woken == 0 ? wake(1) : 0;
}

LineRule::Next LineRule::next(const Done* done, LineJob* job, size_t* count) {
    *count = 0;
    if (done != nullptr) finished(done->site, done->outside);
    if (!take(job)) {
        // When it can take nothing, nor can any other.
        if (_ending && _waiting == 0) {
            *count = wake(_idle);
            return Next::End;
        }
        ++_idle;
        return Next::Idle;
    }
    // What else may be taken now goes to an idle worker: one woken already
    // takes it, or passes on in turn what is left when it has taken.
    if (_woken == 0 && _idle > 0 && anyTakeable()) *count = wake(1);
    // The idle ones end once the line is empty.
    if (_ending && _waiting == 0) *count += wake(_idle);
    return Next::Took;
}

bool LineRule::takeWake() {
    if (_woken == 0) return false;
    --_woken;
    return true;
}

size_t LineRule::wake(size_t count) {
    count = std::min(count, _idle);
    _idle -= count;
    _woken += count;
    return count;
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
    return others <= _idle + _woken && (!asking || found->second.inHand <= share());
}

LineRule::SiteLoad LineRule::load(const std::string& site) const {
    auto found = _askers.find(site);
    if (found == _askers.end()) return {};
    const Asker& asker = found->second;
    return {asker.inHand, asker.waiting.size(), !asker.waiting.empty() && !mayTake(asker, share())};
}

size_t LineRule::stopping() {
    _stopping = true;
    // Requests that waited for a share or for a worker of their kind may be
    // taken now: every one, by the workers woken already and as many more.
    return wake(_waiting - std::min(_waiting, _woken));
}

size_t LineRule::ending() {
    _ending = true;
    return wake(_idle);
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

bool LineRule::anyTakeable() const {
    const bool onlyNotOutside = outsideFull();
    if (_waiting == (onlyNotOutside ? _outsideWaiting : 0)) return false;
    const size_t most = share();
    for (const std::string& site : _turns) {
        const Asker& asker = _askers.find(site)->second;
        const bool waits = onlyNotOutside ? asker.waiting.size() > asker.outsideWaiting : !asker.waiting.empty();
        if (waits && mayTake(asker, most)) return true;
    }
    return false;
}

void LineRule::finished(const std::string& site, bool waitedOutside) {
    auto found = _askers.find(site);
    if (found == _askers.end()) return;
    --_inHandTotal;
    if (waitedOutside) --_outsideInHand;
    if (--found->second.inHand == 0 && found->second.waiting.empty()) _askers.erase(found);
}

// ---- the threads ----

SiteLine::SiteLine(size_t workers, bool fairShare, std::function<void(LineJob&&)> answer)
    : _workerCount(std::max<size_t>(workers, 1)), _answer(std::move(answer)), _rule(_workerCount, fairShare) {
    for (size_t i = 0; i < _workerCount; ++i) _workers.emplace_back([this] { work(); });
}

SiteLine::~SiteLine() {
    endWork();
}

void SiteLine::wake(size_t count) {
    for (size_t i = 0; i < count; ++i) _changed.notify_one();
}

void SiteLine::submit(LineJob job, bool byWorker) {
    size_t count;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        count = _rule.submit(std::move(job), byWorker);
        _waitingNow = _rule.waiting();
    }
    wake(count);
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

size_t SiteLine::idle() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _rule.idle();
}

void SiteLine::stopping() {
    size_t count;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        count = _rule.stopping();
    }
    wake(count);
}

void SiteLine::endWork() {
    size_t count;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        count = _rule.ending();
    }
    wake(count);
    for (std::thread& worker : _workers) worker.join();
    _workers.clear();
}

void SiteLine::work() {
    LineRule::Done done;
    bool answered = false;
    for (;;) {
        LineJob job;
        size_t count = 0;
        LineRule::Next next;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            next = _rule.next(answered ? &done : nullptr, &job, &count);
            while (next == LineRule::Next::Idle) {
                // A wake-up without one left for an idle worker is not this
                // one's.
                _changed.wait(lock, [this] { return _rule.takeWake(); });
                next = _rule.next(nullptr, &job, &count);
            }
            _waitingNow = _rule.waiting();
        }
        wake(count);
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
