#pragma once

#include <cstdint>

namespace ge {

class Ref;

// Copy interface of engine objects that can duplicate themselves (strings, actions,
// sprite frames, animations). Implementers list Ref first and Clonable second among
// their bases and return their copy autoreleased.
class Clonable {
  public:
    virtual Clonable* clone() const = 0;
    virtual ~Clonable() = default;
};

// Base of every engine object. An object starts owned once (count 1); the release
// that brings the count to zero deletes it. Objects belong to the main thread:
// counts are not atomic.
class Ref {
  public:
    void retain();
    void release();
    Ref* autorelease();
    unsigned int getReferenceCount() const { return _referenceCount; }

    virtual ~Ref();

    // Number given at construction from a process-wide counter (the first object is 1).
    unsigned int _id;
    // Only a registered script engine would use these two; none is registered here.
    int _scriptId = 0;
    void* _scriptObject = nullptr;

  protected:
    Ref();
    // A copy is a new object: it starts owned once and gets its own id.
    Ref(const Ref& other);
    Ref& operator=(const Ref& other) { return *this; }

    unsigned int _referenceCount;
};

}  // namespace ge
