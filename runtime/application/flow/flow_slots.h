#pragma once

#include "application/flow/flow_context.h"

// Reads and writes of instance slots by node data words. Instance blocks of subroutines are only
// 4-byte aligned, so values are copied. An unconnected input reads as its fallback; writes to an
// unconnected slot go nowhere.
namespace tarrowen {
namespace flow {

inline bool connected(u32 slot) {
    return slot != NOT_CONNECTED;
}

template <typename T> T read_slot(const FlowContext *context, u32 slot, T fallback = T()) {
    if (!connected(slot)) return fallback;
    T v;
    memcpy(&v, context->instance + slot, sizeof v);
    return v;
}

template <typename T> void write_slot(const FlowContext *context, u32 slot, T value) {
    if (connected(slot)) memcpy(context->instance + slot, &value, sizeof value);
}

inline bool read_bool(const FlowContext *context, u32 slot) {
    return read_slot<u32>(context, slot) != 0;
}

// A string slot's text: at most the field's 128 bytes are read, as a field may lack its terminator.
inline const char *text_at(const FlowContext *context, u32 slot) {
    return reinterpret_cast<const char *>(context->instance + slot);
}
inline u32 text_length(const FlowContext *context, u32 slot) {
    return u32(strnlen(text_at(context, slot), STRING_FIELD_SIZE));
}

// Writes at most 127 characters of the text and a terminator to a string slot.
inline void write_text(const FlowContext *context, u32 slot, const char *text, u32 length) {
    if (!connected(slot)) return;
    if (length > STRING_FIELD_SIZE - 1) length = STRING_FIELD_SIZE - 1;
    char *out = reinterpret_cast<char *>(context->instance + slot);
    memmove(out, text, length);
    out[length] = 0;
}
inline void write_text(const FlowContext *context, u32 slot, const char *text) {
    write_text(context, slot, text, u32(strnlen(text, STRING_FIELD_SIZE)));
}

// The node record whose data starts at `node_data`.
inline const FlowNode *record_of(const u32 *node_data) {
    return reinterpret_cast<const FlowNode *>(node_data - 2);
}

} // namespace flow
} // namespace tarrowen
