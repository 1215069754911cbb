#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct CommandStream;

// What a command entry announces.
enum CommandEntryKind : u32 {
    COMMAND_ENTRY_SINGLE = 0, // one command
    COMMAND_ENTRY_RANGE = 1,  // the commands between begin_commands and the close
    COMMAND_ENTRY_UPDATE = 2, // a resource update or state command, once per matching pass
    COMMAND_ENTRY_DRAW = 4,   // a draw or dispatch of one shader pass
};

// One sortable piece of recorded work: a span of a context's stream and the key it executes by.
struct CommandEntry {
    u64 sort_key;
    CommandStream *stream;
    u32 offset; // stream position of the span's first record
    u32 size;   // bytes of the span
    u32 kind;   // CommandEntryKind
};

static_assert(sizeof(CommandEntry) == 32, "entries are moved as 32-byte units by the sort");

} // namespace tarrowen
