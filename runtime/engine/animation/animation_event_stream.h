#pragma once

#include "foundation/collection/array.h"

#include <cstring>

namespace tarrowen::animation_event_stream {

// Records of an event stream are {u32 payload size, u32 type, payload}; an animation event's
// payload is {u32 event id, u32 not set, u64 unit}.
enum : u32 { ANIMATION_EVENT = 364286386, ANIMATION_EVENT_PAYLOAD_BYTES = 16 };

// Array's range insert hands its pointers to memmove even for no bytes, which a null array makes
// undefined.
inline void append_bytes(Array<u8> &stream, const Array<u8> &bytes) {
    if (!bytes.empty()) stream.insert(stream.end(), bytes.begin(), bytes.end());
}

inline void write_animation_event(Array<u8> &stream, u32 event, const void *unit) {
    u8 record[8 + ANIMATION_EVENT_PAYLOAD_BYTES];
    const u32 head[4] = {ANIMATION_EVENT_PAYLOAD_BYTES, ANIMATION_EVENT, event, 0};
    const u64 owner = reinterpret_cast<u64>(unit);
    memcpy(record, head, sizeof head);
    memcpy(record + sizeof head, &owner, sizeof owner);
    stream.insert(stream.end(), record, record + sizeof record);
}

} // namespace tarrowen::animation_event_stream
