// A library with thread-local data, opened at run time by ThreadLocalLeakCheck.c:
// every thread that touches it gets a block of its own from the heap, the way the
// GL driver's and the engine's run-time libraries do. A block of 48 bytes gets the
// address sanitizer's smallest left redzone, its 16-byte chunk header, and the first
// such block a thread takes starts 16 bytes into a page.
#include <stdlib.h>

static __thread char block[40];
static __thread void* held;

void* touchThreadLocalBlock(void) {
    block[0] = 1;
    // Heap memory reachable only from the thread-local block: the leak check must
    // neither crash on the block nor call this a leak.
    if (!held) held = malloc(100);
    return block;
}

void releaseThreadLocalBlock(void) {
    free(held);
    held = NULL;
}
