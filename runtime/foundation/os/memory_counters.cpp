#include "foundation/os/memory_counters.h"

#include <cstring>
#include <fcntl.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace tarrowen::os {

PhysicalMemory physical_memory() {
    struct sysinfo info;
    if (sysinfo(&info) != 0) return {0, 0};
    u64 unit = info.mem_unit ? info.mem_unit : 1;
    return {u64(info.totalram) * unit, u64(info.freeram + info.bufferram) * unit};
}

// The "<name>:   <n> kB" value of a status text, in bytes; 0 when absent.
static u64 status_value(const char *status, const char *name) {
    size_t n = strlen(name);
    for (const char *p = status; *p;) {
        if (strncmp(p, name, n) == 0 && p[n] == ':') {
            u64 kib = 0;
            for (p += n + 1; *p == ' ' || *p == '\t'; ++p) {
            }
            for (; *p >= '0' && *p <= '9'; ++p)
                kib = kib * 10 + u64(*p - '0');
            return kib * 1024;
        }
        const char *eol = strchr(p, '\n');
        if (!eol) break;
        p = eol + 1;
    }
    return 0;
}

// Reads with plain system calls into a stack buffer: crash reports call this when the heaps may
// be unusable.
ProcessMemoryCounters process_memory_counters() {
    ProcessMemoryCounters c = {};
    char status[8192];
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return c;
    size_t size = 0;
    for (;;) {
        ssize_t r = read(fd, status + size, sizeof status - 1 - size);
        if (r <= 0) break;
        size += size_t(r);
    }
    close(fd);
    status[size] = 0;
    c.private_usage = status_value(status, "RssAnon") + status_value(status, "VmSwap");
    c.working_set = status_value(status, "VmRSS");
    c.peak_working_set = status_value(status, "VmHWM");
    c.peak_pagefile_usage = status_value(status, "VmPeak");
    return c;
}

} // namespace tarrowen::os
