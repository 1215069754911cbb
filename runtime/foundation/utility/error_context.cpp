/*
 * Keeps a stack of labelled values for each thread and prints it when an error is reported. Each
 * push overload wraps its value in a tagged entry, and the printer picks the format by that tag.
 * The stack is thread-local, so no locking is needed and a report shows the entries of the thread
 * that runs the decorator. A thread must make its stack before its pushes count; until then pushes
 * and pops are ignored.
 */
#include "foundation/utility/error_context.h"

#include "foundation/collection/array.h"
#include "foundation/utility/id_names.h"
#include "foundation/utility/log.h"

#include <cstddef>

namespace tarrowen::error_context {

namespace {

// The object and its array share one allocator, which lets the shutdown without an argument find
// the allocator through the array.
struct Stack {
    explicit Stack(Allocator &a) : entries(a) {}
    Array<Entry> entries;
};

thread_local Stack *thread_stack = nullptr;

// The size must not exceed the 16 bytes of the union; the largest value pushed here is the vector
// with 12. For a text the pointer itself is copied, not the characters, so the text must live
// until the pop.
void push_entry(const char *label, u32 kind, const void *value, u32 size) {
    Stack *stack = thread_stack;
    if (!stack) return;
    Entry e = {};
    e.label = label;
    e.kind = kind;
    memcpy(e.value.bytes, value, size);
    stack->entries.push_back(e);
}

void append_value(LogLine &out, const Entry &e) {
    // The tag must match the union member that the push filled, so a new kind needs a case here as
    // well as an overload.
    switch (e.kind) {
    case KIND_TEXT:
        out.append(e.value.text);
        break;
    // By the name the data writer listed, where it did: a person can look that up.
    case KIND_ID32:
        out.append(id_names::text(IdString32(e.value.id32)));
        break;
    case KIND_ID64:
        out.append(id_names::text(IdString64(e.value.id64)));
        break;
    case KIND_U64:
        out.append_printf("%llu", (unsigned long long)e.value.u64_value);
        break;
    case KIND_U32:
        out.append_printf("%u", e.value.u32_value);
        break;
    case KIND_F32:
        // Sign, four decimals and exponent: 1.5 prints as +1.5000e+00.
        out.append_printf("%#+.4e", double(e.value.f32_value));
        break;
    case KIND_VECTOR3:
        out.append_printf("%#+.4e, %#+.4e, %#+.4e", double(e.value.vector3[0]), double(e.value.vector3[1]),
                          double(e.value.vector3[2]));
        break;
    case KIND_POINTER:
        // Prints hexadecimal with a 0x prefix; a null pointer prints as a plain 0.
        out.append_printf("%#tx", ptrdiff_t(e.value.pointer));
        break;
    default:
        break;
    }
}

// The calling thread's entries, bottom first; 0 without a stack.
u32 entries(const Entry **out) {
    Stack *stack = thread_stack;
    *out = stack ? stack->entries.data() : nullptr;
    return stack ? stack->entries.size() : 0;
}

} // namespace

void make_thread_error_context(Allocator &a) {
    // The old pointer is replaced unseen, so the thread must not have a stack already.
    thread_stack = make_new<Stack>(a, a);
}

void shutdown_thread(Allocator &a) {
    Stack *stack = thread_stack;
    if (!stack) return;
    make_delete(a, stack); // the entries' storage goes back to the stack's own allocator
    thread_stack = nullptr;
}

void shutdown_thread() {
    // The allocator is fetched before the stack that refers to it is deleted.
    if (Stack *stack = thread_stack) shutdown_thread(stack->entries.allocator());
}

bool has_thread_error_context() {
    return thread_stack != nullptr;
}

void push(const char *label, const char *text) {
    push_entry(label, KIND_TEXT, &text, sizeof text);
}
void push(const char *label, IdString32 id) {
    push_entry(label, KIND_ID32, &id._id, sizeof id._id);
}
void push(const char *label, IdString64 id) {
    push_entry(label, KIND_ID64, &id._id, sizeof id._id);
}
void push(const char *label, u64 value) {
    push_entry(label, KIND_U64, &value, sizeof value);
}
void push(const char *label, u32 value) {
    push_entry(label, KIND_U32, &value, sizeof value);
}
void push(const char *label, float value) {
    push_entry(label, KIND_F32, &value, sizeof value);
}
void push(const char *label, float x, float y, float z) {
    float v[3] = {x, y, z};
    push_entry(label, KIND_VECTOR3, v, sizeof v);
}
void push(const char *label, const void *pointer) {
    push_entry(label, KIND_POINTER, &pointer, sizeof pointer);
}

void pop() {
    // Emptiness is not checked here, so each pop needs a recorded push. Making the stack between a
    // push and its pop breaks the pairing, since that push was dropped.
    if (Stack *stack = thread_stack) stack->entries.pop_back();
}

void print_error_context(ErrorReport *report, void *) {
    const Entry *e;
    u32 n = entries(&e);
    // Messages below error level, and threads with no entries, get no section at all.
    if (report->level < LOG_ERROR || n == 0) return;
    LogLine &out = *report->out;
    out.begin_block_section("Error Context");
    for (u32 i = 0; i < n; ++i) {
        out.append(e[i].label);
        out.append("\t");
        append_value(out, e[i]);
        out.append("\n");
    }
    out.end_block_section("Error Context");
}

} // namespace tarrowen::error_context
