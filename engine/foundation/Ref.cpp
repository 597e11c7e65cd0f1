#include "foundation/Ref.h"

#include "foundation/AutoreleasePool.h"
#include "foundation/Log.h"
#include "foundation/ScriptEngineManager.h"

#include <atomic>

namespace ge {

namespace {
// Objects are made on worker threads too (the texture cache's loader makes images).
std::atomic<unsigned int> objectCount{0};
}  // namespace

Ref::Ref() : _id(++objectCount), _referenceCount(1) {}

Ref::Ref(const Ref&) : _id(++objectCount), _referenceCount(1) {}

Ref::~Ref() {
    // Only asks the manager if it already exists: an object's end must not create services.
    ScriptEngineManager* manager = ScriptEngineManager::getInstanceIfExists();
    ScriptEngineProtocol* engine = manager ? manager->getScriptEngine() : nullptr;
    if (engine && (_scriptId != 0 || engine->getScriptType() == 2)) engine->removeScriptObject(this);
}

void Ref::retain() {
    ++_referenceCount;
}

void Ref::release() {
    if (_referenceCount == 0) {
        // Releasing a dead object would delete it twice; refuse rather than corrupt the heap.
        log("Ref: release: object %u already has a reference count of 0", _id);
        return;
    }
    --_referenceCount;
    if (_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    PoolManager* manager = PoolManager::getInstance();
    AutoreleasePool* pool = manager ? manager->getCurrentPool() : nullptr;
    if (pool) {
        pool->addObject(this);
    } else {
        log("Ref: autorelease: no autorelease pool for object %u", _id);
    }
    return this;
}

}  // namespace ge
