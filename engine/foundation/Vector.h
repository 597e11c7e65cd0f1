/*
 * Wraps std::vector of Ref-derived pointers and pairs each slot with one retain: adding paths skip
 * null and retain, removing paths take the pointers out of storage first and release them
 * afterwards. Copies retain every element again; moves hand the references over unchanged.
 * Reordering operations (swap, reverse, in-place sorting through data()) move pointers between
 * slots without touching counts.
 */
#pragma once

#include "foundation/Ref.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace ge {

// Ordered container of engine-object pointers (T is a pointer to a Ref-derived
// class). It holds one reference to each element it stores, once per slot, and
// releases it when the element leaves. Elements are released only after the
// container is consistent again, so destructors they set off may use it.
template <class T>
class Vector {
  public:
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;
    using reverse_iterator = typename std::vector<T>::reverse_iterator;
    using const_reverse_iterator = typename std::vector<T>::const_reverse_iterator;

    Vector() = default;
    // Only reserves room; no element is added.
    explicit Vector(size_t capacity) { _data.reserve(capacity); }
    Vector(std::initializer_list<T> list) {
        // Goes through pushBack, so null entries are skipped and each kept element is retained.
        for (T object : list) pushBack(object);
    }
    // Both vectors now share the pointers, each holding its own reference.
    Vector(const Vector& other) : _data(other._data) { retainAll(); }
    // References are handed over with no retain or release.
    Vector(Vector&& other) noexcept : _data(std::move(other._data)) {}
    ~Vector() { clear(); }

    Vector& operator=(const Vector& other) {
        if (this != &other) {
            // Retain the incoming elements first: they may be owned only by this vector.
            std::vector<T> old;
            old.swap(_data);
            _data = other._data;
            retainAll();
            for (T object : old) object->release();
        }
        return *this;
    }
    Vector& operator=(Vector&& other) noexcept {
        if (this != &other) {
            std::vector<T> old;
            old.swap(_data);
            _data = std::move(other._data);
            // The moved-from storage is emptied so its destructor releases nothing this vector now
            // holds.
            other._data.clear();
            for (T object : old) object->release();
        }
        return *this;
    }

    iterator begin() { return _data.begin(); }
    const_iterator begin() const { return _data.begin(); }
    iterator end() { return _data.end(); }
    const_iterator end() const { return _data.end(); }
    const_iterator cbegin() const { return _data.cbegin(); }
    const_iterator cend() const { return _data.cend(); }
    reverse_iterator rbegin() { return _data.rbegin(); }
    const_reverse_iterator rbegin() const { return _data.rbegin(); }
    reverse_iterator rend() { return _data.rend(); }
    const_reverse_iterator rend() const { return _data.rend(); }

    void reserve(size_t capacity) { _data.reserve(capacity); }
    size_t capacity() const { return _data.capacity(); }
    size_t size() const { return _data.size(); }
    bool empty() const { return _data.empty(); }
    size_t max_size() const { return _data.max_size(); }

    // Index of the first slot holding the object, -1 when absent.
    ptrdiff_t getIndex(T object) const {
        auto found = std::find(_data.begin(), _data.end(), object);
        return found == _data.end() ? -1 : found - _data.begin();
    }
    const_iterator find(T object) const { return std::find(_data.begin(), _data.end(), object); }
    iterator find(T object) { return std::find(_data.begin(), _data.end(), object); }

    // at throws std::out_of_range for an index past the end.
    T at(size_t index) const { return _data.at(index); }
    T front() const { return _data.front(); }
    T back() const { return _data.back(); }
    bool contains(T object) const { return find(object) != _data.end(); }
    // Compares pointer identity slot by slot, so order and duplicate counts matter.
    bool equals(const Vector& other) const { return _data == other._data; }

    void pushBack(T object) {
        static_assert(std::is_convertible<T, Ref*>::value, "ge::Vector holds pointers to ge::Ref objects");
        // Null is silently ignored; pushing the same object twice takes two references.
        if (!object) return;
        _data.push_back(object);
        object->retain();
    }
    void pushBack(const Vector& other) {
        // Copy first: other may be this vector.
        std::vector<T> added = other._data;
        // Iterating a copy matters when other is this vector: pushBack may reallocate _data while
        // it is being walked.
        for (T object : added) pushBack(object);
    }
    void insert(size_t index, T object) {
        // An index equal to size() appends; larger indices are ignored.
        if (!object || index > _data.size()) return;
        _data.insert(_data.begin() + index, object);
        object->retain();
    }
    void popBack() {
        if (_data.empty()) return;
        // The pointer is kept so it can be released after the slot is gone.
        T last = _data.back();
        _data.pop_back();
        last->release();
    }
    // Removes the first slot holding the object, or every slot when removeAll is set.
    void eraseObject(T object, bool removeAll = false) {
        if (!object) return;
        if (removeAll) {
            auto first = std::remove(_data.begin(), _data.end(), object);
            // Counts the slots removed so the object is released once per slot: three slots give
            // three releases.
            size_t removed = _data.end() - first;
            _data.erase(first, _data.end());
            for (size_t i = 0; i < removed; ++i) object->release();
        } else {
            auto found = std::find(_data.begin(), _data.end(), object);
            if (found == _data.end()) return;
            _data.erase(found);
            object->release();
        }
    }
    iterator erase(iterator position) {
        T object = *position;
        // The index is saved because erase invalidates the iterator; the returned one points at
        // the element that followed.
        ptrdiff_t index = position - _data.begin();
        _data.erase(position);
        object->release();
        return _data.begin() + index;
    }
    iterator erase(iterator first, iterator last) {
        // The range is copied before erase overwrites those slots, so each removed pointer can
        // still be released.
        std::vector<T> removed(first, last);
        ptrdiff_t index = first - _data.begin();
        _data.erase(first, last);
        for (T object : removed) object->release();
        return _data.begin() + index;
    }
    iterator erase(size_t index) { return erase(_data.begin() + index); }
    void clear() {
        std::vector<T> old;
        // Swapping out empties _data before any release runs.
        old.swap(_data);
        for (T object : old) object->release();
    }

    void swap(T first, T second) {
        // Works on the first occurrence of each object; if either is absent nothing changes.
        ptrdiff_t a = getIndex(first), b = getIndex(second);
        if (a >= 0 && b >= 0) std::swap(_data[a], _data[b]);
    }
    void swap(size_t first, size_t second) { std::swap(_data.at(first), _data.at(second)); }
    void replace(size_t index, T object) {
        if (!object || index >= _data.size()) return;
        T old = _data[index];
        // Retaining before releasing keeps the count above zero when an object replaces itself.
        object->retain();
        _data[index] = object;
        old->release();
    }
    void reverse() { std::reverse(_data.begin(), _data.end()); }
    void shrinkToFit() { _data.shrink_to_fit(); }

    // The raw storage, for sorting in place (sorting keeps the references).
    std::vector<T>& data() { return _data; }
    const std::vector<T>& data() const { return _data; }

  private:
    void retainAll() {
        // Used by the copy constructor and copy assignment to take this vector's own reference on
        // shared pointers.
        for (T object : _data) object->retain();
    }

    // Each slot owns one reference; elements added through this class are never null.
    std::vector<T> _data;
};

}  // namespace ge
