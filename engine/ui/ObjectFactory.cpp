/*
 * Keeps one process-wide map from class names to creation records, which the records fill by
 * registering themselves when constructed, and makes objects by name, preferring the plain
 * function pointer to the function object.
 */
#include "ui/ObjectFactory.h"

#include "foundation/Log.h"

#include <new>

namespace ge {

ObjectFactory::TInfo::TInfo() = default;

ObjectFactory::TInfo::TInfo(const std::string& type, Instance ins) : _class(type), _fun(ins) {
    // Skipped when the registry could not be allocated.
    if (ObjectFactory* factory = ObjectFactory::getInstance()) factory->registerType(*this);
}

ObjectFactory::TInfo::TInfo(const TInfo& other) = default;

ObjectFactory::TInfo& ObjectFactory::TInfo::operator=(const TInfo& other) = default;

ObjectFactory::TInfo::~TInfo() {
    _class.clear();
    _fun = nullptr;
    _func = nullptr;
}

ObjectFactory::ObjectFactory() {
    _typeMap.max_load_factor(1.0f);
}

ObjectFactory::~ObjectFactory() {
    _typeMap.clear();
}

ObjectFactory* ObjectFactory::getInstance() {
    // Never destroyed: records registered from other static initialisers may outlive any order.
    static ObjectFactory* instance = new (std::nothrow) ObjectFactory();
    return instance;
}

void ObjectFactory::registerType(const TInfo& info) {
    // emplace leaves an existing entry in place, so the first record for a name wins.
    _typeMap.emplace(info._class, info);
}

Ref* ObjectFactory::createObject(const std::string& name) {
    auto found = _typeMap.find(name);
    if (found == _typeMap.end()) {
        log("ObjectFactory: createObject: no class registered as \"%s\"", name.c_str());
        return nullptr;
    }
    // A record with neither callable gives null without a log line.
    if (found->second._fun) return found->second._fun();
    if (found->second._func) return found->second._func();
    return nullptr;
}

}  // namespace ge
