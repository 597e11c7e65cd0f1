#pragma once

#include <string>
#include <vector>

namespace ge {

class Ref;

// A named list of objects to release once each when the pool is cleared. The
// director clears the current pool after every drawn frame.
class AutoreleasePool {
  public:
    // Pushes itself onto the pool manager's stack, becoming the current pool.
    explicit AutoreleasePool(const std::string& name);
    ~AutoreleasePool();

    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    // Does not retain; an object added n times is released n times.
    void addObject(Ref* object);
    // Releases every object in the order added. Objects autoreleased while the clear
    // runs land in the emptied pool and wait for the next clear.
    void clear();

    bool contains(Ref* object) const;
    const std::string& getName() const { return _name; }
    size_t getObjectCount() const { return _managedObjects.size(); }

  private:
    std::vector<Ref*> _managedObjects;
    std::string _name;
};

// Process-wide stack of autorelease pools; the last pool is the current one. The
// manager owns every pool on its stack.
class PoolManager {
  public:
    static constexpr const char* kFirstPoolName = "ge autorelease pool";

    // Creates the manager and its first pool on first use.
    static PoolManager* getInstance();
    // Deletes the manager and its pools, releasing whatever is still pooled.
    static void destroyInstance();

    AutoreleasePool* getCurrentPool() const;
    size_t getPoolCount() const { return _releasePoolStack.size(); }

  private:
    friend class AutoreleasePool;

    PoolManager();
    ~PoolManager();

    void push(AutoreleasePool* pool);
    void pop(AutoreleasePool* pool);

    std::vector<AutoreleasePool*> _releasePoolStack;
};

}  // namespace ge
