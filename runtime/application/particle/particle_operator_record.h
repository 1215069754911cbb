#pragma once

#include "application/particle/particle_operator.h"

#include <atomic>
#include <cstring>

namespace tarrowen::particle_record {

enum : u32 { NONE = 0xFFFFFFFFu };

// Records an operator has reported, by address, so that an effect's record is reported once:
// true the first time `record` asks; past the table's size nothing more is reported.
using ReportedRecords = std::atomic<const u8 *>[32];
bool first_report(ReportedRecords &reported, const u8 *record);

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

// Output records may sit at any byte offset of the output.
template <typename T> inline void store(u8 *p, const T &value) {
    memcpy(p, &value, sizeof value);
}
// Where particle i writes the field at `offset` of its output record.
inline u8 *output_at(const OutputOperatorContext *c, u32 i, u32 offset) {
    return c->out + u64(i) * c->stride + offset;
}

// A channel's array for the operator's particles.
template <typename T> inline T *channel(const SimulateOperatorContext *c, u32 offset) {
    return c->channels->element<T>(offset, 0);
}
template <typename T> inline const T *channel(const OutputOperatorContext *c, u32 offset) {
    return c->channels->element<T>(offset, 0);
}
// The record of an output operator that reads one channel.
struct ChannelOut {
    u32 channel, out;
};

// Float to a particle count: NaN and negative values give 0, values past the range the largest.
inline u32 truncate_count(float x) {
    if (!(x > 0.0f)) return 0;
    return x < 4294967296.0f ? u32(x) : 0xFFFFFFFFu;
}

// Appends an event of `kind` with its payload to the system's event stream. An event that would
// take the stream past 4 GiB is dropped.
inline void append_event(Array<u8> *events, u32 kind, const void *payload, u64 size,
                         const void *tail = nullptr, u64 tail_size = 0) {
    const u64 at = events->size();
    if (at + 4 + size + tail_size > 0xFFFFFFFFu) return;
    events->resize(u32(at + 4 + size + tail_size));
    u8 *p = events->data() + at;
    memcpy(p, &kind, 4);
    memcpy(p + 4, payload, size);
    if (tail_size) memcpy(p + 4 + size, tail, tail_size);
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
// `bytes` at `offset` lie inside one output record.
inline bool output_fits(const OperatorCheckScope &scope, u32 offset, u64 bytes) {
    return u64(offset) + bytes <= scope.stride;
}
// A ParticleCurve: 1 to 10 keys (its count field is its last word).
inline bool curve(const u8 *curve) {
    const u32 n = load<u32>(curve + 80);
    return n >= 1 && n <= 10;
}

} // namespace tarrowen::particle_record
