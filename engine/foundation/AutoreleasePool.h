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
    friend class PoolManager;

    std::vector<Ref*> _managedObjects;
    std::string _name;
    // The manager made this pool and deletes it; every other pool belongs to its
    // creator, wherever it lives (a pool on main's stack, for one).
    bool _ownedByManager = false;
};

// Process-wide stack of autorelease pools; the last pool is the current one. The
// manager owns the first pool, which it makes itself; pools that callers make
// stay theirs.
class PoolManager {
  public:
    static constexpr const char* kFirstPoolName = "ge autorelease pool";

    // Creates the manager and its first pool on first use.
    static PoolManager* getInstance();
    // Deletes the manager and its own pool, releasing whatever is still pooled in any
    // pool on the stack. Callers' pools are emptied and left to their creators, so
    // that teardown never frees a pool it did not allocate (an exit() while main's
    // pool is on the stack).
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
