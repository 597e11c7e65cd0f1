/*
 * Implements the pool stack. Each pool pushes itself onto the single manager when it is built and
 * pops itself when destroyed, and clear releases the pool's objects. The manager is created lazily
 * together with a first pool it owns. Its destructor drains the stack from the top, deleting its
 * own pool and emptying callers' pools without freeing them.
 */
#include "foundation/AutoreleasePool.h"

#include "foundation/Log.h"
#include "foundation/Ref.h"

#include <algorithm>
#include <new>

namespace ge {

namespace {
PoolManager* poolManager = nullptr;
}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(150);
    PoolManager::getInstance()->push(this);
}

AutoreleasePool::~AutoreleasePool() {
    // Destructors run by a clear may autorelease more objects into this pool; keep
    // clearing so that nothing is left behind when the pool goes away.
    while (!_managedObjects.empty()) clear();
    // The raw pointer is checked instead of calling getInstance, so a pool destroyed after
    // destroyInstance does not create a new manager.
    if (poolManager) poolManager->pop(this);
}

void AutoreleasePool::addObject(Ref* object) {
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear() {
    std::vector<Ref*> releasing;
    // Swapping first means release calls that autorelease more objects append to the fresh vector,
    // so they cannot reallocate the vector being iterated.
    releasing.swap(_managedObjects);
    _managedObjects.reserve(150);
    for (Ref* object : releasing) object->release();
}

bool AutoreleasePool::contains(Ref* object) const {
    return std::find(_managedObjects.begin(), _managedObjects.end(), object) != _managedObjects.end();
}

PoolManager::PoolManager() {
    _releasePoolStack.reserve(10);
}

PoolManager::~PoolManager() {
    while (!_releasePoolStack.empty()) {
        AutoreleasePool* pool = _releasePoolStack.back();
        if (pool->_ownedByManager) {
            // poolManager is still set while this delete runs, so the pool's destructor pops it
            // from this manager.
            delete pool;  // pops itself
        } else {
            while (!pool->_managedObjects.empty()) pool->clear();
            // Each pass removes the top pool, so the outer loop ends.
            pop(pool);
        }
    }
}

PoolManager* PoolManager::getInstance() {
    if (!poolManager) {
        poolManager = new (std::nothrow) PoolManager();
        // If allocation fails, no first pool is made and the caller gets null.
        if (!poolManager) return nullptr;
        // The pool pushes itself through getInstance, which now finds the manager.
        auto* first = new AutoreleasePool(kFirstPoolName);
        first->_ownedByManager = true;
    }
    return poolManager;
}

void PoolManager::destroyInstance() {
    delete poolManager;
    poolManager = nullptr;
}

AutoreleasePool* PoolManager::getCurrentPool() const {
    return _releasePoolStack.empty() ? nullptr : _releasePoolStack.back();
}

void PoolManager::push(AutoreleasePool* pool) {
    _releasePoolStack.push_back(pool);
}

void PoolManager::pop(AutoreleasePool* pool) {
    if (_releasePoolStack.empty()) return;
    // A pool popped out of order is logged and erased from wherever it sits, and the pools above
    // it stay in place. A pool not on the stack is only logged.
    if (_releasePoolStack.back() != pool) {
        log("PoolManager: pop: pool \"%s\" is not the current pool", pool->getName().c_str());
        auto found = std::find(_releasePoolStack.begin(), _releasePoolStack.end(), pool);
        if (found != _releasePoolStack.end()) _releasePoolStack.erase(found);
        return;
    }
    _releasePoolStack.pop_back();
}

}  // namespace ge
