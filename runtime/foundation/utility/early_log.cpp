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
// The buffered lines not yet on the standard error: {offset, size} in the buffer.
struct Held {
    u32 offset, size;
};
Held held[MOST_HELD];
u32 held_count = 0;
bool holding = false;

} // namespace

void write(const char *bytes, u64 size, bool info) {
    // The first lines of a start-up matter most: once one piece does not fit, the later ones are
    // counted only, so that no line in the buffer lacks its start.
    const bool kept = !dropped && size <= BUFFER_SIZE - used;
    if (!(kept && info && holding && held_count < MOST_HELD))
        os::write_standard_error(bytes, size);
    else
        held[held_count++] = {u32(used), u32(size)};
    if (!kept) {
        dropped += size;
        return;
    }
    memcpy(buffer + used, bytes, size);
    used += size;
}

void release_held() {
    for (u32 i = 0; i < held_count; ++i)
        os::write_standard_error(buffer + held[i].offset, held[i].size);
    held_count = 0;
    holding = false;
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
    // The file has them now; a line that comes here after (the file failed) is shown at once.
    holding = false;
}

void hold_information() {
    holding = true;
}

void discard() {
    used = 0;
    dropped = 0;
    held_count = 0;
    holding = false;
}

} // namespace tarrowen::early_log
