#pragma once

// uthash, set up so that an insertion that cannot allocate is undone and
// reported to the caller instead of ending the process. Include this header in
// place of <uthash.h>; after each HASH_ADD, `hashInsertFailed()` tells whether
// that insertion was undone.

namespace ge::detail {
inline thread_local bool hashInsertFailed = false;
}  // namespace ge::detail

#define HASH_NONFATAL_OOM 1
#define uthash_nonfatal_oom(element) (::ge::detail::hashInsertFailed = true)
#include <uthash.h>

#include <utility>

namespace ge {

// True once after an insertion on this thread was undone for want of memory.
inline bool hashInsertFailed() { return std::exchange(detail::hashInsertFailed, false); }

}  // namespace ge
