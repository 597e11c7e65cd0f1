// Runs the leak check while 32 threads hold thread-local blocks of a library opened
// at run time (argv[1]). Exit status 0 when the check ran and found nothing; the
// leak checker's own failure ("Tracer caught signal") or a reported leak fails it.
#include <dlfcn.h>
#include <pthread.h>
#include <sanitizer/lsan_interface.h>
#include <stdio.h>

enum { kThreads = 32 };

static void* (*touch)(void);
static void (*release)(void);
static pthread_barrier_t touched;
static pthread_barrier_t checked;

static void* run(void* unused) {
    (void)unused;
    touch();
    pthread_barrier_wait(&touched);
    pthread_barrier_wait(&checked);
    release();
    return NULL;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    touch = (void* (*)(void))dlsym(library, "touchThreadLocalBlock");
    release = (void (*)(void))dlsym(library, "releaseThreadLocalBlock");
    if (!touch || !release) return 2;
    pthread_barrier_init(&touched, NULL, kThreads + 1);
    pthread_barrier_init(&checked, NULL, kThreads + 1);
    pthread_t threads[kThreads];
    for (int i = 0; i < kThreads; ++i) {
        if (pthread_create(&threads[i], NULL, run, NULL) != 0) return 2;
    }
    pthread_barrier_wait(&touched);
    touch();
    // Nonzero when leaks were found; the process ends on its own if the checker fails.
    const int leaks = __lsan_do_recoverable_leak_check();
    pthread_barrier_wait(&checked);
    for (int i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
    release();
    printf("leak check with %d threads' blocks: %s\n", kThreads, leaks ? "leaks" : "clean");
    return leaks ? 1 : 0;
}
