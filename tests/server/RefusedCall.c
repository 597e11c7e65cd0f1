// Preloaded into the server program or the game (LD_PRELOAD), refuses one
// call that the program itself makes, as a process with no descriptor left
// under its limit would: REFUSED_CALL="eventfd 2" has the program's second
// eventfd call fail with EMFILE, and the same for epoll_create1;
// "epoll_ctl 1" has its first EPOLL_CTL_ADD fail with ENOSPC (no watch left
// to the user). Calls from the libraries the program uses are neither
// counted nor refused. Without REFUSED_CALL it changes nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>

// The first object the dynamic linker lists is the program itself.
static int inProgram(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    const uintptr_t address = *(const uintptr_t*)data;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD) continue;
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        if (address >= start && address < start + segment->p_memsz) return 1;
    }
    return 2;
}

static int fromProgram(const void* caller) {
    uintptr_t address = (uintptr_t)caller;
    return dl_iterate_phdr(inProgram, &address) == 1;
}

// Whether this call of `name`, made from `caller`, is the one to refuse;
// `calls` counts the program's calls of it.
static int refused(const char* name, atomic_int* calls, const void* caller) {
    const char* wanted = getenv("REFUSED_CALL");
    const size_t length = strlen(name);
    if (!wanted || strncmp(wanted, name, length) != 0 || wanted[length] != ' ' || !fromProgram(caller)) return 0;
    return atomic_fetch_add(calls, 1) + 1 == atoi(wanted + length + 1);
}

int epoll_create1(int flags) {
    static atomic_int calls;
    if (refused("epoll_create1", &calls, __builtin_return_address(0))) {
        errno = EMFILE;
        return -1;
    }
    int (*next)(int) = (int (*)(int))dlsym(RTLD_NEXT, "epoll_create1");
    return next(flags);
}

int eventfd(unsigned int count, int flags) {
    static atomic_int calls;
    if (refused("eventfd", &calls, __builtin_return_address(0))) {
        errno = EMFILE;
        return -1;
    }
    int (*next)(unsigned int, int) = (int (*)(unsigned int, int))dlsym(RTLD_NEXT, "eventfd");
    return next(count, flags);
}

int epoll_ctl(int epoll, int operation, int fd, struct epoll_event* event) {
    static atomic_int calls;
    if (operation == EPOLL_CTL_ADD && refused("epoll_ctl", &calls, __builtin_return_address(0))) {
        errno = ENOSPC;
        return -1;
    }
    int (*next)(int, int, int, struct epoll_event*) =
        (int (*)(int, int, int, struct epoll_event*))dlsym(RTLD_NEXT, "epoll_ctl");
    return next(epoll, operation, fd, event);
}
