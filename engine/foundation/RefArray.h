#pragma once

#include <cstdint>

namespace ge {

class Ref;

// Growable array of retained engine objects with explicit capacity management.
// Items 0 to count - 1 are valid and each holds one reference. Grows only by
// doubling, never shrinks; removal keeps the order of the rest.
struct RefArray {
    int64_t count;
    int64_t capacity;
    Ref** items;
};

// The same for plain machine-word values, which hold no references.
struct PlainArray {
    int64_t count;
    int64_t capacity;
    void** items;
};

// Capacity used when 0 is asked for.
constexpr int64_t kArrayDefaultCapacity = 7;

// Count 0, the given capacity (7 for 0), slots zero-filled.
RefArray* refArrayNew(int64_t capacity);
// Releases every item, frees the array and sets the caller's pointer to null.
void refArrayFree(RefArray*& array);
void refArrayDoubleCapacity(RefArray* array);
// Doubles the capacity until count + extra items fit.
void refArrayEnsureExtraCapacity(RefArray* array, int64_t extra);
// Index of the first slot holding the pointer, -1 when absent.
int64_t refArrayGetIndexOfObject(const RefArray* array, const Ref* object);
bool refArrayContainsObject(const RefArray* array, const Ref* object);
// Retains and appends; the caller has made room (see refArrayEnsureExtraCapacity).
void refArrayAppendObject(RefArray* array, Ref* object);
void refArrayAppendObjectWithResize(RefArray* array, Ref* object);
// Removes the item at the index, releasing it when asked; later items move down.
void refArrayRemoveObjectAtIndex(RefArray* array, int64_t index, bool releaseObject = true);
// Releases the items from the last to the first; count ends at 0.
void refArrayRemoveAllObjects(RefArray* array);

// Count 0, the given capacity (7 for 0); slots not cleared.
PlainArray* plainArrayNew(int64_t capacity);
void plainArrayFree(PlainArray* array);
// Stores the value at the index (0 to count), moving later values up. The
// capacity doubles first when the array would become full, so one slot stays free.
void plainArrayInsertValueAtIndex(PlainArray* array, void* value, int64_t index);
void plainArrayRemoveValueAtIndex(PlainArray* array, int64_t index);

}  // namespace ge
