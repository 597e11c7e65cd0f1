#pragma once

// The allocator's settings for the game's process, made once before its threads
// start (the host window does it when it opens). Header-only, so that a program
// that does not link the engine, such as the benchmarks' SDL2 peer, runs with the
// same settings.
//
// glibc raises its mapping threshold to the size of the largest mapped block freed
// so far: after the first 8 MB sheet image is freed, the 4 MB images and textures
// that follow go into the heap, and the holes they leave there when freed stay
// resident for the life of the process (about 4 MB in a stage). Blocks of 4 MB and
// more (sheet images, their textures) are always mapped on their own and returned
// whole when freed. Smaller blocks (a frame is 2.9 MB) stay in the heap and are
// reused, and the heap keeps up to 8 MB free at its top, as glibc would with a 4 MB
// threshold, so that blocks freed and taken again every frame do not fault their
// pages in each time.

#include <malloc.h>

#include <mutex>

namespace ge::host {

inline void settleAllocator() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kMappedBlock = 4 * 1024 * 1024;
        mallopt(M_MMAP_THRESHOLD, kMappedBlock);
        mallopt(M_TRIM_THRESHOLD, 2 * kMappedBlock);
    });
}

}  // namespace ge::host
