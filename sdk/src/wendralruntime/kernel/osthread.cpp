/*
 * Creates, tunes and identifies threads through pthreads and Linux calls. Affinity and niceness
 * act on the calling thread, so a new thread has to set them from its own routine.
 */
#include "wendralruntime/kernel/osthread.h"

#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Ostra::Os {

bool CreateThread(pthread_t &handle, uptr stackSize, void *(*routine)(void *), void *argument) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Zero keeps the default stack size; other sizes are raised to at least 65536 bytes, as
    // pthreads rejects sizes under its minimum.
    if (stackSize) pthread_attr_setstacksize(&attr, stackSize < 65536 ? 65536 : stackSize);
    const bool ok = pthread_create(&handle, &attr, routine, argument) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}

void ReleaseThreadHandle(pthread_t handle) {
    pthread_detach(handle);
}

void SetCurrentThreadAffinity(u32 mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (u32 i = 0; i < 32; ++i)
        if (mask >> i & 1) CPU_SET(i, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

void SetCurrentThreadNiceness(int nice) {
    // On Linux, PRIO_PROCESS with a thread id changes that thread alone.
    if (nice > 0) setpriority(PRIO_PROCESS, id_t(gettid()), nice);
}

void SetThreadName(pthread_t handle, const char *name) {
    char shortName[16]; // the kernel keeps 15 characters
    std::strncpy(shortName, name ? name : "", sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = 0;
    pthread_setname_np(handle, shortName);
}

u32 CurrentThreadId() {
    return u32(gettid());
}

int ProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

void SleepMilliseconds(u32 ms) {
    timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000};
    // nanosleep writes the time left back into t when a signal interrupts it, so the retry sleeps
    // only the remainder.
    while (nanosleep(&t, &t) != 0) {
    }
}

} // namespace Ostra::Os
