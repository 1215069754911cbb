#pragma once

#include "foundation/types.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/math_types.h"

#include <cstring>

namespace tarrowen {

class Allocator;
struct InputArchive;

// A compiled "animation" clip, read in place (little-endian, offsets from the first byte):
//   0  u32 not read          4  u32 bone count B       8  f32 length in seconds
//   12 u32 offset of an auxiliary table (handed on, never read)
//   16 u32 sync marker count M, 20: M x AnimationSyncMarker, then the stream.
// The stream is a run of unaligned items, the initial pose first and END last, each key placed
// where the evaluator needs it so that one forward pass serves every channel.
struct AnimationClipHeader {
    u32 reserved;
    u32 bone_count;
    float length;
    u32 auxiliary_offset;
    u32 marker_count;
};
static_assert(sizeof(AnimationClipHeader) == 20);

struct AnimationSyncMarker {
    float time;
    u32 id;
};

// The kind of an item is its u16 header h & 0xC000 when that is not zero (compressed keys, whose
// header bits below belong to their packed word), else h itself.
struct AnimationStreamItem {
    enum : u32 {
        INITIAL_POSE_COMPRESSED = 1, // per bone: 3 x u16 position, u32 packed rotation, 3 x u16 scale
        EVENT = 2,                   // u32 value, f32 time
        END = 3,
        POSITION_KEY = 4,                 // u16 bone, f32 time, 3 x f32
        ROTATION_KEY = 5,                 // u16 bone, f32 time, 4 x f32
        SCALE_KEY = 6,                    // u16 bone, f32 time, 3 x f32
        INITIAL_POSE = 7,                 // per bone: 3 x f32 position, 4 x f32 rotation, 3 x f32 scale
        SCALE_KEY_COMPRESSED = 0x4000,    // packed word, 3 x u16
        POSITION_KEY_COMPRESSED = 0x8000, // packed word, 3 x u16
        ROTATION_KEY_COMPRESSED = 0xC000, // packed word, u32 packed rotation
    };
};

namespace animation_clip {

enum : u32 {
    COMPRESSED_POSE_BONE_BYTES = 16,
    POSE_BONE_BYTES = 40,
    EVENT_BYTES = 10,
    END_BYTES = 2,
    POSITION_KEY_BYTES = 20,
    ROTATION_KEY_BYTES = 24,
    SCALE_KEY_BYTES = 20,
    VECTOR_KEY_COMPRESSED_BYTES = 10,
    ROTATION_KEY_COMPRESSED_BYTES = 8,
};

template <typename T> inline T read(const u8 *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline const AnimationClipHeader &header(const void *clip) {
    return *static_cast<const AnimationClipHeader *>(clip);
}
inline const u8 *stream_start(const void *clip) {
    return static_cast<const u8 *>(clip) + sizeof(AnimationClipHeader) +
           u64(header(clip).marker_count) * sizeof(AnimationSyncMarker);
}
inline AnimationSyncMarker marker(const void *clip, u32 i) {
    return read<AnimationSyncMarker>(static_cast<const u8 *>(clip) + sizeof(AnimationClipHeader) +
                                     u64(i) * sizeof(AnimationSyncMarker));
}

inline u32 item_kind(u16 h) {
    return (h & 0xC000) ? u32(h & 0xC000) : u32(h);
}

// The packed word of a compressed key: the header as its high half, the next u16 as its low half.
// Bits 30-31 the kind, 20-29 the bone, 0-19 the time in milliseconds.
inline u32 packed_word(const u8 *item) {
    return u32(read<u16>(item)) << 16 | read<u16>(item + 2);
}
inline u32 packed_bone(u32 w) {
    return (w >> 20) & 0x3FF;
}
inline float packed_time(u32 w) {
    return float(w & 0xFFFFF) * 0.001f;
}

// A quantised component: -10 to about 10.0003.
inline float decode_component(u16 q) {
    return float(q) * (10.0f / 32767.0f) - 10.0f;
}
Vector3 decode_vector(const u8 *three_u16);
// R & 3 is the component left out, rebuilt as the unit quaternion's remainder.
Quaternion decode_rotation(u32 packed);

// True only for a clip the evaluator can run: the header and markers inside the data, a first
// item that is an initial pose of B bones, every item of a known kind and wholly inside, every
// key's bone below B, and an END item before the data ends.
bool validate(const void *data, u64 size);

// The raw type's load callback: the bytes in one 16-aligned block from `allocator`; data that
// does not validate is a fatal error naming the resource.
void *load(void *user_data, const IdString64 *name, InputArchive &archive, Allocator &allocator,
           void *context);

} // namespace animation_clip
} // namespace tarrowen
