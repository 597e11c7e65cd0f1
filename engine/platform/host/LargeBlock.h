#pragma once

#include <cstddef>

namespace ge::host {

// Memory for a large buffer that is written from start to end soon after it is made
// (decoded pixels, converted pixels). Blocks of kHugePage bytes and more start on a
// kHugePage boundary and are offered to the kernel's transparent huge pages, so that
// writing them faults one 2 MB page at a time instead of 512 small ones; where the
// kernel has no huge pages for the block they behave as any other memory. Smaller
// blocks come from malloc. Every block is released with std::free. Null when out of
// memory, or for 0 bytes.
void* allocateLargeBlock(size_t bytes);

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace ge::host
