#pragma once

#include "foundation/types.h"

namespace tarrowen::os {

struct ExceptionPointers;

// The kinds of dump, as recorded in the file's header flags.
enum MinidumpType : u32 {
    MINIDUMP_WITH_FULL_MEMORY = 0x2,
    MINIDUMP_WITH_INDIRECTLY_REFERENCED_MEMORY = 0x40,
};

// Writes a minidump of this process into the open file `fd`, in the format crash tools read:
// system information, every thread with its registers and stack (the calling thread with the
// exception's context), the loaded modules with their build ids, the exception and the memory
// map. Without an exception the calling thread is recorded as an access violation at this call.
// Other threads are held in a signal handler while the dump is written; one that does not
// answer within a second is left out. A full-memory dump adds every private writable mapping.
// It allocates nothing, so it works after heap corruption. False when the file could not be
// written.
bool write_minidump_file(int fd, const ExceptionPointers *exception, MinidumpType type);

// The signal that holds the other threads while a dump is written.
int minidump_thread_signal();

} // namespace tarrowen::os
