#pragma once

#include "foundation/Ref.h"

#include <functional>
#include <string>
#include <vector>

namespace ge::test {

// An engine object that writes its name into a shared journal when it is deleted,
// so tests can see when and in which order objects die.
class TrackedRef : public Ref {
  public:
    TrackedRef(std::string name, std::vector<std::string>* journal) : _name(std::move(name)), _journal(journal) {}
    ~TrackedRef() override {
        if (_journal) _journal->push_back(_name);
        if (onDelete) onDelete();
    }

    static TrackedRef* create(std::string name, std::vector<std::string>* journal) {
        auto* object = new TrackedRef(std::move(name), journal);
        object->autorelease();
        return object;
    }

    const std::string& name() const { return _name; }
    // Runs inside the destructor (to set off nested work such as an autorelease).
    std::function<void()> onDelete;

  private:
    std::string _name;
    std::vector<std::string>* _journal;
};

}  // namespace ge::test
