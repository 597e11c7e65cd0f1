#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace ge::test {

// Sets an environment variable (or, without a value, unsets it) while it lives,
// and puts back what was there before.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // A null value unsets the variable.
    ScopedVariable(const char* name, const char* value)
        : ScopedVariable(name, value ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedVariable() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace ge::test
