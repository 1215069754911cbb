#include "foundation/os/process_settings.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>

namespace tarrowen::os {

void set_fail_critical_errors_silently() {}

void return_large_blocks_to_the_system() {
    // The heap's own starting value: once set, neither it nor the trim threshold moves again.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
}

void initialize_com() {}

void uninitialize_com() {}

void begin_timer_resolution(u32) {}

void end_timer_resolution(u32) {}

void keep_system_awake() {}

void allow_system_sleep() {}

void output_debug_string(const char *) {}

u32 set_process_priority_class(ProcessPriorityClass priority_class) {
    // Relative to the nice value the process started with (taken before the first change), so
    // that a game started under `nice 10` asking for below normal goes lower still, never higher.
    static const int start_nice = [] {
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, 0);
        return errno ? 0 : value;
    }();
    static const int offsets[] = {5, 0, -5, -10};
    const int wanted = start_nice + offsets[priority_class];
    const int nice = wanted < -20 ? -20 : wanted > 19 ? 19 : wanted;
    // A nice value belongs to one thread, and new threads inherit their creator's: every thread
    // running now is set, and the ones started later follow the main thread.
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return setpriority(PRIO_PROCESS, 0, nice) == 0 ? 0 : u32(errno);
    u32 error = 0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const id_t tid = id_t(strtoul(entry->d_name, nullptr, 10));
        if (setpriority(PRIO_PROCESS, tid, nice) != 0 && error == 0 && errno != ESRCH) error = u32(errno);
    }
    closedir(tasks);
    return error;
}

} // namespace tarrowen::os
