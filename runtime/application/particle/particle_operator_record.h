#pragma once

#include "application/particle/particle_operator.h"

#include <cstring>

namespace tarrowen::particle_record {

enum : u32 { NONE = 0xFFFFFFFFu };

// Records sit at any 4-byte offset of the resource and in the data area at any byte offset, so
// they are copied out rather than cast.
template <typename T> inline T load(const u8 *p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
}
// A list record at the spawn or output cursor; the cursor moves past it.
template <typename T> inline T take(const u8 **cursor) {
    const T value = load<T>(*cursor);
    *cursor += sizeof(T);
    return value;
}
// A spawn operator's record, taken from the cursor; false when the batch is empty and there is
// nothing else to do (the rest of the context may then be unset).
template <typename T> inline bool take_batch(SpawnOperatorContext *c, T *record) {
    *record = take<T>(c->cursor);
    return c->new_count != 0;
}
// The first new particle; the new ones run to the end of the live range.
inline u32 first_new(const SpawnOperatorContext *c) {
    return c->channels->count - c->new_count;
}
template <typename T> inline T simulate_record(const SimulateOperatorContext *c) {
    return load<T>(c->data_area + c->record_offset);
}

// Float to integer as the processor truncates: NaN and values out of range give INT32_MIN.
inline i32 truncate_i32(float x) {
    return x >= -2147483648.0f && x < 2147483648.0f ? i32(x) : i32(0x80000000u);
}

// Record checks.
// True when `offset` is where a channel of `element` bytes starts in the layout.
bool starts_channel(const u32 *layout, u32 offset, u32 element);
// As starts_channel, or NONE.
inline bool optional_channel(const u32 *layout, u32 offset, u32 element) {
    return offset == NONE || starts_channel(layout, offset, element);
}
inline bool variable(const OperatorCheckScope &scope, u32 index) {
    return index < scope.variable_count;
}
inline bool optional_variable(const OperatorCheckScope &scope, u32 index) {
    return index == NONE || index < scope.variable_count;
}
// `bytes` of state at `offset` lie inside the cloud's state area.
inline bool state_fits(const OperatorCheckScope &scope, u32 offset, u32 bytes) {
    return u64(offset) + bytes <= scope.state_size;
}
// A ParticleCurve: 1 to 10 keys (its count field is its last word).
inline bool curve(const u8 *curve) {
    const u32 n = load<u32>(curve + 80);
    return n >= 1 && n <= 10;
}

} // namespace tarrowen::particle_record
