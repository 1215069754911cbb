#pragma once

#include "foundation/types.h"

namespace tarrowen::error_handler {

enum : u32 { CRASH_DUMP_PATH_SIZE = 260, CRASH_DUMP_AGAIN_LIMIT = 99 };

// Writes a minidump of the process for the crash at hand (the minidump hook). `exception` is
// the fault's os::ExceptionPointers, or null for a dump of the calling thread at this call. The
// file goes to the dump path; with none set it is "crash_dump-<UTC date and time>-<session>.dmp"
// in the current folder, and the path is set to it. A file that could not be written is deleted.
void write_minidump(const char *message, void *exception);

// Where the next dump goes (UTF-8); at most 259 UTF-16 units are kept.
void set_crash_dump_path(const char *path);
// The dump path in UTF-8, cut at a character boundary to fit `out` with its terminator.
bool crash_dump_path_utf8(char (&out)[CRASH_DUMP_PATH_SIZE]);

// Full-memory dumps ("--full-dump").
void set_full_dump(bool full);

} // namespace tarrowen::error_handler
