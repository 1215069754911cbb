#include "foundation/os/exception.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <ucontext.h>

namespace tarrowen::os {

namespace {

const int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
const int FAULT_SIGNAL_COUNT = sizeof fault_signals / sizeof fault_signals[0];

std::atomic<ExceptionFilter> installed_filter{nullptr};
struct sigaction previous_fault_actions[FAULT_SIGNAL_COUNT];

std::atomic<void (*)()> abort_handler{nullptr};
struct sigaction previous_abort_action;
std::terminate_handler previous_terminate = nullptr;

// Room for the whole crash report, which runs on this stack after a stack overflow.
enum : u64 { ALTERNATE_STACK_SIZE = 256 * 1024 };
thread_local void *alternate_stack = nullptr;

// A fault this close to the stack pointer is the stack running out.
enum : u64 { STACK_OVERFLOW_WINDOW = 64 * 1024 };

void restore_default_action(int signal) {
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
}

// The exception record of a fault signal.
void exception_record_from_signal(int signal, const siginfo_t *info, const ucontext_t *context,
                                  ExceptionRecord &out) {
    memset(&out, 0, sizeof out);
    const greg_t *regs = context->uc_mcontext.gregs;
    out.address = u64(regs[REG_RIP]);
    const u64 fault_address = u64(info->si_addr);
    // Sent by another process or by raise: the instruction did not fault.
    const bool sent = info->si_code <= 0;
    switch (signal) {
    case SIGSEGV: {
        const u64 sp = u64(regs[REG_RSP]);
        if (!sent && fault_address + STACK_OVERFLOW_WINDOW >= sp &&
            fault_address < sp + STACK_OVERFLOW_WINDOW) {
            out.code = EXCEPTION_STACK_OVERFLOW;
            break;
        }
        out.code = EXCEPTION_ACCESS_VIOLATION;
        out.parameter_count = 2;
        // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        const u64 error = u64(regs[REG_ERR]);
        out.parameters[0] = (error & 0x10) ? 8 : (error & 2) ? 1 : 0;
        out.parameters[1] = sent ? 0 : fault_address;
        break;
    }
    case SIGBUS:
        if (info->si_code == BUS_ADRALN) {
            out.code = EXCEPTION_DATATYPE_MISALIGNMENT;
        } else {
            // A mapped file that could not be read: what the other platform calls an in-page error.
            out.code = EXCEPTION_IN_PAGE_ERROR;
            out.parameter_count = 3;
            out.parameters[0] = (u64(regs[REG_ERR]) & 2) ? 1 : 0;
            out.parameters[1] = fault_address;
        }
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            out.code = EXCEPTION_INT_DIVIDE_BY_ZERO;
            break;
        case FPE_INTOVF:
            out.code = EXCEPTION_INT_OVERFLOW;
            break;
        case FPE_FLTDIV:
            out.code = EXCEPTION_FLT_DIVIDE_BY_ZERO;
            break;
        case FPE_FLTOVF:
            out.code = EXCEPTION_FLT_OVERFLOW;
            break;
        case FPE_FLTUND:
            out.code = EXCEPTION_FLT_UNDERFLOW;
            break;
        case FPE_FLTRES:
            out.code = EXCEPTION_FLT_INEXACT_RESULT;
            break;
        case FPE_FLTSUB:
            out.code = EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
            break;
        default:
            out.code = EXCEPTION_FLT_INVALID_OPERATION;
            break;
        }
        break;
    case SIGILL:
        out.code = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                       ? EXCEPTION_PRIV_INSTRUCTION
                       : EXCEPTION_ILLEGAL_INSTRUCTION;
        break;
    default:
        out.code = 0xE0000000u | u32(signal); // no counterpart: named "Unhandled exception"
        break;
    }
}

// The way back out of the innermost recovering call of this thread.
thread_local sigjmp_buf *fault_escape = nullptr;

void on_fault(int signal, siginfo_t *info, void *context) {
    if (sigjmp_buf *escape = fault_escape) siglongjmp(*escape, 1);
    if (ExceptionFilter filter = installed_filter.load()) {
        ExceptionRecord record;
        exception_record_from_signal(signal, info, static_cast<ucontext_t *>(context), record);
        ExceptionPointers pointers = {&record, context};
        filter(&pointers);
    }
    // The default course: a faulting instruction faults again when the handler returns (where a
    // debugger sees it); a sent signal is sent again.
    restore_default_action(signal);
    if (info->si_code <= 0) raise(signal);
}

void on_abort(int) {
    if (void (*handler)() = abort_handler.load()) handler();
    restore_default_action(SIGABRT);
    raise(SIGABRT);
}

void on_terminate() {
    if (void (*handler)() = abort_handler.load()) handler();
    restore_default_action(SIGABRT);
    abort();
}

} // namespace

void set_exception_filter(ExceptionFilter filter) {
    installed_filter.store(filter);
    struct sigaction action = {};
    action.sa_sigaction = on_fault;
    // A fault while a fault is being reported reaches the filter again instead of ending the
    // process: the filter counts such faults and reports them.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FAULT_SIGNAL_COUNT; ++i)
        sigaction(fault_signals[i], &action, &previous_fault_actions[i]);
    install_alternate_signal_stack();
    // The unwinder loads itself on its first use, which allocates: that must not happen first
    // inside the handler, maybe under the allocator's lock.
    void *frame;
    backtrace(&frame, 1);
}

void remove_exception_filter() {
    for (int i = 0; i < FAULT_SIGNAL_COUNT; ++i)
        sigaction(fault_signals[i], &previous_fault_actions[i], nullptr);
    installed_filter.store(nullptr);
}

void set_abort_handlers(void (*handler)()) {
    abort_handler.store(handler);
    struct sigaction action = {};
    action.sa_handler = on_abort;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, &previous_abort_action);
    // The runtime's pure-virtual-call handler ends in terminate.
    previous_terminate = std::set_terminate(on_terminate);
}

void remove_abort_handlers() {
    std::set_terminate(previous_terminate);
    sigaction(SIGABRT, &previous_abort_action, nullptr);
    abort_handler.store(nullptr);
}

bool call_recovering_from_faults(void (*body)(void *user), void *user) {
    sigjmp_buf escape;
    sigjmp_buf *const outer = fault_escape;
    if (sigsetjmp(escape, 1) != 0) {
        fault_escape = outer;
        return false;
    }
    fault_escape = &escape;
    body(user);
    fault_escape = outer;
    return true;
}

bool install_alternate_signal_stack() {
    if (alternate_stack) return true;
    void *stack = mmap(nullptr, ALTERNATE_STACK_SIZE, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return false;
    stack_t ss = {};
    ss.ss_sp = stack;
    ss.ss_size = ALTERNATE_STACK_SIZE;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(stack, ALTERNATE_STACK_SIZE);
        return false;
    }
    alternate_stack = stack;
    return true;
}

void remove_alternate_signal_stack() {
    if (!alternate_stack) return;
    stack_t ss = {};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    munmap(alternate_stack, ALTERNATE_STACK_SIZE);
    alternate_stack = nullptr;
}

} // namespace tarrowen::os
