#include "foundation/utility/early_log.h"

#include "foundation/os/process.h"
#include "foundation/utility/log.h"

#include <cstdio>
#include <cstring>

namespace tarrowen::early_log {

namespace {

// Static: lines arrive before any allocator exists and while a crash is being reported.
char buffer[BUFFER_SIZE];
u64 used = 0;
u64 dropped = 0;

} // namespace

void write(const char *bytes, u64 size) {
    os::write_standard_error(bytes, size);
    // The first lines of a start-up matter most: once one piece does not fit, the later ones are
    // counted only, so that no line in the buffer lacks its start.
    if (dropped || size > BUFFER_SIZE - used) {
        dropped += size;
        return;
    }
    memcpy(buffer + used, bytes, size);
    used += size;
}

void write_into(LogSink &sink) {
    if (used) sink.write(buffer, used);
    if (dropped) {
        char note[160];
        const int n = snprintf(note, sizeof note,
                               "[Early log] %llu more bytes of lines logged before this file opened are on "
                               "the standard error only\n",
                               (unsigned long long)dropped);
        if (n > 0) sink.write(note, u64(n) < sizeof note ? u64(n) : sizeof note - 1);
    }
    discard();
}

void discard() {
    used = 0;
    dropped = 0;
}

} // namespace tarrowen::early_log
