#pragma once

#include "foundation/types.h"

// Processor exceptions as the engine reports them. The system delivers faults as signals; this
// layer turns each into an exception record with the code the crash reports and dump tools
// know (an invalid memory access is 0xC0000005 with the accessed address, and so on).
namespace tarrowen::os {

enum ExceptionCode : u32 {
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
    EXCEPTION_BREAKPOINT = 0x80000003,
    EXCEPTION_SINGLE_STEP = 0x80000004,
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091,
    EXCEPTION_FLT_STACK_CHECK = 0xC0000092,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    EXCEPTION_INT_OVERFLOW = 0xC0000095,
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025,
    EXCEPTION_STACK_OVERFLOW = 0xC00000FD,
    EXCEPTION_INVALID_DISPOSITION = 0xC0000026,
    EXCEPTION_GUARD_PAGE = 0x80000001,
    EXCEPTION_INVALID_HANDLE = 0xC0000008,
    EXCEPTION_MULTIPLE_FLOAT_TRAPS = 0xC00002B5,
};

enum : u32 { EXCEPTION_MAXIMUM_PARAMETERS = 15 };

struct ExceptionRecord {
    u32 code;
    u32 flags;
    u64 address; // of the faulting instruction
    u32 parameter_count;
    // Access violations: [0] 0 read, 1 write, 8 execute; [1] the accessed address.
    u64 parameters[EXCEPTION_MAXIMUM_PARAMETERS];
};

struct ExceptionPointers {
    ExceptionRecord *record;
    void *context; // the thread's ucontext_t at the fault
};

// Receives every fault of the process. When it returns, the fault takes its default course
// (the process ends, or a debugger takes it).
using ExceptionFilter = void (*)(ExceptionPointers *pointers);

// Routes invalid memory access, bus errors, arithmetic faults and illegal instructions to
// `filter`, on the thread's alternate signal stack when it has one.
void set_exception_filter(ExceptionFilter filter);
void remove_exception_filter();

// Makes `handler` the abort signal's handler, the runtime's terminate handler and, through it,
// the pure-virtual-call handler.
void set_abort_handlers(void (*handler)());
void remove_abort_handlers();

// Calls `body`; a fault inside it (a stack walk or a symbol table read through garbage) returns
// false at once instead of reaching the filter. Only while the exception filter is set. Whatever
// `body` left half done (a lock taken, memory mapped) stays so: for the crash path, which ends
// the process.
bool call_recovering_from_faults(void (*body)(void *user), void *user);

// Gives the calling thread a stack of its own for fault handlers, so that a stack overflow can
// still be reported. Every engine thread does this when it starts and undoes it when it ends.
bool install_alternate_signal_stack();
void remove_alternate_signal_stack();

} // namespace tarrowen::os
