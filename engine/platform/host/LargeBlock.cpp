#include "platform/host/LargeBlock.h"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>

namespace ge::host {

void* allocateLargeBlock(size_t bytes) {
    if (bytes == 0) return nullptr;
    if (bytes < kHugePage) return std::malloc(bytes);
    if (bytes > std::numeric_limits<size_t>::max() - kHugePage) return nullptr;
    // aligned_alloc wants a multiple of the alignment; the rounding is never touched
    // unless the kernel backs the last huge page as a whole.
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = std::aligned_alloc(kHugePage, rounded);
    // Only a hint: without huge pages (or with them switched off) nothing changes.
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

}  // namespace ge::host
