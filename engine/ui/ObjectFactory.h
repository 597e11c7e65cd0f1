#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace ge {

class Ref;

// Process-wide registry from class names to creation functions, filled during static
// initialisation by the classes' type records, so that objects can be made from a name.
class ObjectFactory {
  public:
    using Instance = Ref* (*)();
    using InstanceFunc = std::function<Ref*()>;

    struct TInfo {
        TInfo();
        // Registers the record with the factory.
        TInfo(const std::string& type, Instance ins);
        TInfo(const TInfo& other);
        TInfo& operator=(const TInfo& other);
        ~TInfo();

        std::string _class;
        Instance _fun = nullptr;
        InstanceFunc _func;
    };

    // Null only when the registry cannot be allocated.
    static ObjectFactory* getInstance();
    virtual ~ObjectFactory();

    // A name already registered keeps its first record.
    void registerType(const TInfo& info);
    // A new autoreleased object of the registered class, or null for an unknown name.
    Ref* createObject(const std::string& name);
    size_t size() const { return _typeMap.size(); }
    bool contains(const std::string& name) const { return _typeMap.count(name) != 0; }

  private:
    ObjectFactory();

    std::unordered_map<std::string, TInfo> _typeMap;
};

}  // namespace ge
