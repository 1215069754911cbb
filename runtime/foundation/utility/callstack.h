#pragma once

#include "foundation/types.h"

namespace tarrowen {

struct LogLine;

// A code address as its module's base and the offset into it; {0, 0} when no module holds it.
struct StackFrame {
    u64 module_base;
    u64 offset;
};

enum : u32 { MAX_STACK_FRAMES = 32, MAX_CALLSTACK_MODULES = 16 };

// Captures up to `max` (at most 32) frames of the calling thread. Frame 0 is inside
// capture_stack itself; `skip` drops that many from the top.
u32 capture_stack(u32 max, StackFrame *frames, u32 skip);

// Resolves return addresses to frames; returns the count written (at most 32).
u32 frames_from_addresses(void *const *addresses, u32 count, StackFrame *frames);

// The "Callstack" text: the modules the frames lie in, then one line per frame with the
// function name where the symbols know it. Without frames it captures the caller's stack.
void print_call_stack(LogLine &out, const StackFrame *frames, u32 count);

} // namespace tarrowen
