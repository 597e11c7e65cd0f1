#pragma once

#include "foundation/Ref.h"

#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ge {

// Map from keys to engine-object pointers (V is a pointer to a Ref-derived class).
// It holds one reference to each stored value and releases it when the value
// leaves; values are released only after the map is consistent again.
template <class K, class V>
class Map {
  public:
    using Storage = std::unordered_map<K, V>;
    using iterator = typename Storage::iterator;
    using const_iterator = typename Storage::const_iterator;

    Map() = default;
    explicit Map(size_t capacity) { _data.reserve(capacity); }
    Map(const Map& other) : _data(other._data) { retainAll(); }
    Map(Map&& other) noexcept : _data(std::move(other._data)) {}
    ~Map() { clear(); }

    Map& operator=(const Map& other) {
        if (this != &other) {
            Storage old;
            old.swap(_data);
            _data = other._data;
            retainAll();
            releaseAll(old);
        }
        return *this;
    }
    Map& operator=(Map&& other) noexcept {
        if (this != &other) {
            Storage old;
            old.swap(_data);
            _data = std::move(other._data);
            other._data.clear();
            releaseAll(old);
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t bucketCount() const { return _data.bucket_count(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }

    std::vector<K> keys() const {
        std::vector<K> result;
        result.reserve(_data.size());
        for (const auto& entry : _data) result.push_back(entry.first);
        return result;
    }
    std::vector<K> keys(V object) const {
        std::vector<K> result;
        for (const auto& entry : _data) {
            if (entry.second == object) result.push_back(entry.first);
        }
        return result;
    }

    // The value under the key, or null.
    V at(const K& key) const {
        auto found = _data.find(key);
        return found == _data.end() ? nullptr : found->second;
    }
    iterator find(const K& key) { return _data.find(key); }
    const_iterator find(const K& key) const { return _data.find(key); }

    // Stores the value under the key, replacing (and releasing) what was there.
    void insert(const K& key, V object) {
        static_assert(std::is_convertible<V, Ref*>::value, "ge::Map holds pointers to ge::Ref objects");
        if (!object) return;
        // Retained before the old value goes: storing the same object again must not free it.
        object->retain();
        auto found = _data.find(key);
        if (found == _data.end()) {
            _data.emplace(key, object);
            return;
        }
        V old = found->second;
        found->second = object;
        old->release();
    }

    iterator erase(const_iterator position) {
        V object = position->second;
        iterator next = _data.erase(position);
        object->release();
        return next;
    }
    size_t erase(const K& key) {
        auto found = _data.find(key);
        if (found == _data.end()) return 0;
        erase(const_iterator(found));
        return 1;
    }
    void erase(const std::vector<K>& keys) {
        for (const K& key : keys) erase(key);
    }
    void clear() {
        Storage old;
        old.swap(_data);
        releaseAll(old);
    }

  private:
    void retainAll() {
        for (auto& entry : _data) entry.second->retain();
    }
    static void releaseAll(Storage& storage) {
        for (auto& entry : storage) entry.second->release();
    }

    Storage _data;
};

}  // namespace ge
