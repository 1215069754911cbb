#pragma once

#include "foundation/types.h"

namespace tarrowen {

class LogSink;

// Where log lines go while there is no log sink: a bounded buffer that the file log writes under
// its header when it opens, so that the file shows the whole start-up, and the standard error, so
// that a person sees why start-up failed. Once the engine asks (`hold_information`), information
// lines (`info`) wait in the buffer instead: start-up's checkpoints need not scroll past on every
// run. They reach the standard error when the game turns out to have no log file
// (`release_held`), or at once when the buffer is full. Every call is made under the log lock.
namespace early_log {

enum : u32 { BUFFER_SIZE = 64 * 1024, MOST_HELD = 512 };

void write(const char *bytes, u64 size, bool info = false);
// Hands the kept lines to the sink (with a note when some did not fit) and forgets them.
void write_into(LogSink &sink);
// From now on information lines wait for the file log.
void hold_information();
// Writes the held information lines to the standard error, in order; later ones go there at once.
void release_held();
// Forgets the kept lines without writing them (for a process that starts logging afresh) and
// holds no more lines.
void discard();

} // namespace early_log
} // namespace tarrowen
