#pragma once

#include "foundation/types.h"

namespace tarrowen {

class LogSink;

// Where log lines go while there is no log sink: the standard error, so that a person sees why
// start-up failed, and a bounded buffer that the file log writes under its header when it opens,
// so that the file shows the whole start-up. Every call is made under the log lock.
namespace early_log {

enum : u32 { BUFFER_SIZE = 64 * 1024 };

void write(const char *bytes, u64 size);
// Hands the kept lines to the sink (with a note when some did not fit) and forgets them.
void write_into(LogSink &sink);
// Forgets the kept lines without writing them (for a process that starts logging afresh).
void discard();

} // namespace early_log
} // namespace tarrowen
