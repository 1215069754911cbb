#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

// The names behind ids, for messages a person reads: the data writer lists the names it hashed
// beside the data, and errors then name a resource instead of showing its hash alone. Fixed
// storage, so that it allocates nothing and can be used from a crash.
namespace id_names {

enum : u32 {
    MAX_NAME_LENGTH = 255,
    MAX_NAMES = 16384,
    POOL_SIZE = 512 * 1024,
    // A names file larger than this is read only this far.
    MAX_FILE_SIZE = 4 * 1024 * 1024,
};

// Keeps the name (empty, too long or once the storage is full: nothing). Any thread.
void remember(const char *name, u32 length);
// One name per line ("\n" or "\r\n"); a line longer than MAX_NAME_LENGTH is skipped.
void remember_lines(const char *text, u64 size);
// The remembered name of the id, or null.
const char *find(IdString64 id);
const char *find(IdString32 id);
// The name when it is known, else the id's "#ID[...]" text (see IdString64::to_string).
const char *text(IdString64 id);
const char *text(IdString32 id);
// The text with every "#ID[...]" of an id the list names (16 hex digits of a 64-bit id, 8 of a
// 32-bit one) replaced by the name, written into `out`; the text itself when it holds none, or when
// the named text would not fit in `size` bytes with its zero. For reports and log lines whose
// writers printed ids.
const char *with_names(const char *text, char *out, u32 size);
// Forgets every name (tests).
void forget_all();

} // namespace id_names
} // namespace tarrowen
