#pragma once

#include "actions/ActionInterval.h"
#include "foundation/AutoreleasePool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ge::test {

// One call an action received, as "name:start", "name:update 0.5", "name:stop", and
// "name:deleted" when it is destroyed.
using Journal = std::vector<std::string>;

// An interval action that writes what it is asked to do into a journal. Reversible
// only when made so, to stand for the kinds that have no reverse.
class RecordingAction : public ActionInterval {
  public:
    static RecordingAction* create(const std::string& name, float duration, Journal* journal, bool reversible = true) {
        auto* action = new RecordingAction(name, journal, reversible);
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }

    ~RecordingAction() override { _journal->push_back(_name + ":deleted"); }

    RecordingAction* clone() const override { return create(_name, duration, _journal, _reversible); }
    RecordingAction* reverse() const override {
        return _reversible ? create(_name + "'", duration, _journal, true) : nullptr;
    }
    void startWithTarget(Node* target) override {
        ActionInterval::startWithTarget(target);
        _journal->push_back(_name + ":start");
    }
    void stop() override {
        ActionInterval::stop();
        _journal->push_back(_name + ":stop");
    }
    void update(float t) override {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", t);
        _journal->push_back(_name + ":update " + text);
    }

  private:
    RecordingAction(std::string name, Journal* journal, bool reversible)
        : _name(std::move(name)), _journal(journal), _reversible(reversible) {}

    std::string _name;
    Journal* _journal;
    bool _reversible;
};

// Releases what the tests autoreleased after each test, as a frame's end would.
class PooledTest : public ::testing::Test {
  protected:
    void TearDown() override { PoolManager::getInstance()->getCurrentPool()->clear(); }
};

}  // namespace ge::test
