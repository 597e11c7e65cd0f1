/*
 * Manual dynamic arrays: RefArray keeps one retain per stored object, and PlainArray stores raw
 * pointers with no ownership. Both grow through growSlots by realloc, which keeps existing items
 * and leaves new slots uninitialised. Every allocation goes through checkedAlloc, so a failure
 * ends the process instead of returning. Removals shift later items down with memmove, which keeps
 * their order.
 */
#include "foundation/RefArray.h"

#include "foundation/Log.h"
#include "foundation/Ref.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace ge {

namespace {

// The arrays cannot work on without their storage; stop with a clear message
// instead of writing through a null pointer.
void* checkedAlloc(void* memory, const char* operation) {
    // A null from malloc, calloc or realloc is logged and the process aborted; callers never see a
    // null array.
    if (!memory) {
        log("RefArray: %s: out of memory", operation);
        std::abort();
    }
    return memory;
}

// Shared by both array types: the slot type is taken from the items member, so the byte size is
// right for Ref* and void* alike.
template <typename Array>
void growSlots(Array* array, int64_t newCapacity, const char* operation) {
    using Item = std::remove_pointer_t<decltype(array->items)>;
    array->items =
        static_cast<decltype(array->items)>(checkedAlloc(realloc(array->items, newCapacity * sizeof(Item)), operation));
    // Capacity is updated only after the reallocation has succeeded; count is left as it is.
    array->capacity = newCapacity;
}

}  // namespace

RefArray* refArrayNew(int64_t capacity) {
    if (capacity <= 0) capacity = kArrayDefaultCapacity;
    auto* array = static_cast<RefArray*>(checkedAlloc(malloc(sizeof(RefArray)), "refArrayNew"));
    array->count = 0;
    array->capacity = capacity;
    // calloc zero-fills the slots, unlike plainArrayNew.
    array->items = static_cast<Ref**>(checkedAlloc(calloc(capacity, sizeof(Ref*)), "refArrayNew"));
    return array;
}

void refArrayFree(RefArray*& array) {
    if (!array) return;
    // Items are released before the storage goes, so their destructors run while the array still
    // exists.
    refArrayRemoveAllObjects(array);
    free(array->items);
    free(array);
    // The parameter is a reference, so the caller's pointer becomes null and a second free returns
    // early.
    array = nullptr;
}

void refArrayDoubleCapacity(RefArray* array) {
    growSlots(array, array->capacity * 2, "refArrayDoubleCapacity");
}

void refArrayEnsureExtraCapacity(RefArray* array, int64_t extra) {
    int64_t capacity = array->capacity;
    while (capacity < array->count + extra) capacity *= 2;
    // No reallocation when the current capacity already fits.
    if (capacity != array->capacity) growSlots(array, capacity, "refArrayEnsureExtraCapacity");
}

int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object) {
    for (int64_t i = 0; i < array->count; ++i) {
        if (array->items[i] == object) return i;
    }
    return -1;
}

bool refArrayContainsObject(const RefArray* array, const Ref* object) {
    return refArrayGetIndexOfObject(array, object) != -1;
}

void refArrayAppendObject(RefArray* array, Ref* object) {
    // With count at capacity, the next write would land one past the last slot.
    if (array->count >= array->capacity) {
        // Writing past the slots would corrupt the heap; grow instead.
        log("RefArray: refArrayAppendObject: no room for item %lld, growing", static_cast<long long>(array->count));
        refArrayEnsureExtraCapacity(array, 1);
    }
    // This is the array's own reference, dropped again by removal or by refArrayRemoveAllObjects.
    object->retain();
    array->items[array->count++] = object;
}

void refArrayAppendObjectWithResize(RefArray* array, Ref* object) {
    refArrayEnsureExtraCapacity(array, 1);
    // refArrayAppendObject then finds room already made, so it does not take its logging path.
    refArrayAppendObject(array, object);
}

void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject) {
    if (index < 0 || index >= array->count) {
        log("RefArray: refArrayRemoveObjectAtIndex: index %lld outside 0..%lld", static_cast<long long>(index),
            static_cast<long long>(array->count - 1));
        return;
    }
    Ref* object = array->items[index];
    --array->count;
    // count is decremented first, so count - index is the number of items after the removed one:
    // count 5, index 1 moves the 3 items at 2..4 down to 1..3.
    memmove(array->items + index, array->items + index + 1, (array->count - index) * sizeof(Ref*));
    // Released after the array is consistent again, since a destructor may look at it.
    if (releaseObject && object) object->release();
}

void refArrayRemoveAllObjects(RefArray* array) {
    while (array->count > 0) {
        // The count drops before each release, so a destructor that reads the array sees only
        // items still held.
        Ref* object = array->items[--array->count];
        if (object) object->release();
    }
}

PlainArray* plainArrayNew(int64_t capacity) {
    if (capacity <= 0) capacity = kArrayDefaultCapacity;
    auto* array = static_cast<PlainArray*>(checkedAlloc(malloc(sizeof(PlainArray)), "plainArrayNew"));
    array->count = 0;
    array->capacity = capacity;
    // malloc, so slots past count hold garbage; only 0..count-1 are meaningful.
    array->items = static_cast<void**>(checkedAlloc(malloc(capacity * sizeof(void*)), "plainArrayNew"));
    return array;
}

void plainArrayFree(PlainArray* array) {
    if (!array) return;
    // Does not null the caller's pointer, unlike refArrayFree.
    array->count = 0;
    free(array->items);
    free(array);
}

void plainArrayInsertValueAtIndex(PlainArray* array, void* value, int64_t index) {
    // index == count is allowed and appends.
    if (index < 0 || index > array->count) {
        log("PlainArray: plainArrayInsertValueAtIndex: index %lld outside 0..%lld", static_cast<long long>(index),
            static_cast<long long>(array->count));
        return;
    }
    // Grows when the insert would fill the last slot: capacity 7 with count 6 doubles to 14 before
    // the seventh value goes in.
    if (array->count + 1 >= array->capacity) growSlots(array, array->capacity * 2, "plainArrayInsertValueAtIndex");
    // Moves items index..count-1 up by one; memmove handles the overlapping ranges.
    memmove(array->items + index + 1, array->items + index, (array->count - index) * sizeof(void*));
    array->items[index] = value;
    ++array->count;
}

void plainArrayRemoveValueAtIndex(PlainArray* array, int64_t index) {
    if (index < 0 || index >= array->count) {
        log("PlainArray: plainArrayRemoveValueAtIndex: index %lld outside 0..%lld", static_cast<long long>(index),
            static_cast<long long>(array->count - 1));
        return;
    }
    --array->count;
    // The same shift as refArrayRemoveObjectAtIndex, with nothing to release.
    memmove(array->items + index, array->items + index + 1, (array->count - index) * sizeof(void*));
}

}  // namespace ge
