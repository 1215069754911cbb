#pragma once

#include "foundation/utility/id_string.h"

namespace tarrowen {

class Allocator;
struct ErrorReport;

// A per-thread stack of labelled values naming what the thread is working on (a resource, a
// unit). Errors logged on the thread and crash reports print it. Entries point to texts owned by
// the pusher.
namespace error_context {

enum Kind : u32 {
    KIND_TEXT = 0,
    KIND_ID32 = 1,
    KIND_ID64 = 2,
    KIND_U64 = 3,
    KIND_U32 = 4,
    KIND_F32 = 5,
    KIND_VECTOR3 = 6,
    KIND_POINTER = 7,
};

struct Entry {
    const char *label;
    u32 kind;
    union {
        const char *text;
        u32 id32;
        u64 id64;
        u64 u64_value;
        u32 u32_value;
        float f32_value;
        float vector3[3];
        const void *pointer;
        u8 bytes[16];
    } value;
};

// Gives the calling thread an empty stack that lives on `a`; the stack object itself too.
void make_thread_error_context(Allocator &a);
// Frees the calling thread's stack; `a` is the allocator that made it.
void shutdown_thread(Allocator &a);
// The same, for callers that do not know that allocator.
void shutdown_thread();
bool has_thread_error_context();

// On a thread without a stack these do nothing.
void push(const char *label, const char *text);
void push(const char *label, IdString32 id);
void push(const char *label, IdString64 id);
void push(const char *label, u64 value);
void push(const char *label, u32 value);
void push(const char *label, float value);
void push(const char *label, float x, float y, float z);
void push(const char *label, const void *pointer);
void pop();

// The error decorator that prints the stack as the "Error Context" section.
void print_error_context(ErrorReport *report, void *user_data);

} // namespace error_context

// Pushes an entry for the lifetime of the scope.
struct ErrorContextScope {
    template <typename T> ErrorContextScope(const char *label, T value) { error_context::push(label, value); }
    ~ErrorContextScope() { error_context::pop(); }
    ErrorContextScope(const ErrorContextScope &) = delete;
    ErrorContextScope &operator=(const ErrorContextScope &) = delete;
};

} // namespace tarrowen
