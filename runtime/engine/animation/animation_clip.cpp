/*
 * Turns the bytes of a resource into a clip block that can be read in place. load takes the whole
 * archive into one allocation and hands it on only after validate has walked the stream from its
 * first item to END. The decoders unpack quantised vectors and rotations and check no bounds, so
 * their input must lie inside the data already.
 */
#include "engine/animation/animation_clip.h"

#include "foundation/io/input_archive.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/assert.h"

#include <cmath>

namespace tarrowen {
namespace animation_clip {

Vector3 decode_vector(const u8 *p) {
    return {decode_component(read<u16>(p)), decode_component(read<u16>(p + 2)),
            decode_component(read<u16>(p + 4))};
}

// Three ten-bit fields become components in steps of 1.5 / 1024 from -0.75, so a raw 512 is 0. The
// fourth follows from unit length, and its positive root is enough because q and -q are the same
// rotation.
Quaternion decode_rotation(u32 r) {
    const float step = 0.00146484375f;
    const float a = float((r >> 2) & 0x3FF) * step - 0.75f;
    const float b = float((r >> 12) & 0x3FF) * step - 0.75f;
    const float c = float(r >> 22) * step - 0.75f;
    const u32 i = r & 3;
    // Three stored components may sum past 1 only in damaged data: the remainder is then 0,
    // never a NaN that would spread through every pose blended with it.
    const float rest = 1.0f - a * a - b * b - c * c;
    float q[4];
    q[i] = rest > 0.0f ? sqrtf(rest) : 0.0f;
    // With i = 2, a goes to slot 3, b to 0 and c to 1.
    q[(i + 1) & 3] = a;
    q[(i + 2) & 3] = b;
    q[(i + 3) & 3] = c;
    return {q[0], q[1], q[2], q[3]};
}

bool validate(const void *data, u64 size) {
    if (!data || size < sizeof(AnimationClipHeader)) return false;
    const u8 *base = static_cast<const u8 *>(data);
    const AnimationClipHeader h = read<AnimationClipHeader>(base);
    // Sums are 64-bit, so no marker or bone count from the file can wrap them.
    u64 at = sizeof(AnimationClipHeader) + u64(h.marker_count) * sizeof(AnimationSyncMarker);
    if (at + 2 > size) return false;

    // The initial pose: the evaluator's windows start from it, so it must be there for every bone.
    const u16 first = read<u16>(base + at);
    if (first == AnimationStreamItem::INITIAL_POSE_COMPRESSED)
        at += 2 + u64(h.bone_count) * COMPRESSED_POSE_BONE_BYTES;
    else if (first == AnimationStreamItem::INITIAL_POSE)
        at += 2 + u64(h.bone_count) * POSE_BONE_BYTES;
    else
        return false;
    if (at > size) return false;

    // Every kind that stays in the loop advances by at least 8 bytes, so the walk ends. Bytes
    // after END are not looked at.
    for (;;) {
        if (at + 2 > size) return false; // the stream ends without END
        const u16 head = read<u16>(base + at);
        u64 bytes = 0;
        u32 bone = 0;
        switch (item_kind(head)) {
        case AnimationStreamItem::END:
            return true;
        case AnimationStreamItem::EVENT:
            bytes = EVENT_BYTES;
            break;
        case AnimationStreamItem::POSITION_KEY:
        case AnimationStreamItem::SCALE_KEY:
        case AnimationStreamItem::ROTATION_KEY:
            bytes = item_kind(head) == AnimationStreamItem::ROTATION_KEY ? ROTATION_KEY_BYTES
                                                                         : POSITION_KEY_BYTES;
            // The bone number ends at byte 4 and must be inside the data before it is read; the
            // full length is tested below.
            if (at + 4 > size) return false;
            bone = read<u16>(base + at + 2);
            break;
        case AnimationStreamItem::POSITION_KEY_COMPRESSED:
        case AnimationStreamItem::SCALE_KEY_COMPRESSED:
        case AnimationStreamItem::ROTATION_KEY_COMPRESSED:
            bytes = item_kind(head) == AnimationStreamItem::ROTATION_KEY_COMPRESSED
                        ? ROTATION_KEY_COMPRESSED_BYTES
                        : VECTOR_KEY_COMPRESSED_BYTES;
            if (at + 4 > size) return false;
            bone = packed_bone(packed_word(base + at)); // below 1024 by its width
            break;
        default:
            return false; // a second initial pose among them
        }
        if (item_kind(head) != AnimationStreamItem::EVENT && bone >= h.bone_count) return false;
        if (at + bytes > size) return false;
        at += bytes;
    }
}

void *load(void *, const IdString64 *name, InputArchive &archive, Allocator &allocator, void *) {
    const u64 size = archive.remaining();
    const char *resource = name ? name->to_string() : "";
    // Comes first because the read below takes a 32-bit count.
    if (size > ~u32(0)) TW_ERROR("animation `%s` is damaged: it is larger than 4 GiB", resource);
    // An empty resource still gets a one-byte block, which validate then rejects.
    void *data = allocator.allocate(size ? size : 1, 16).pointer;
    archive.read(data, u32(size));
    if (!validate(data, size)) {
        // Read before the block is released, and only if the data reaches past that field.
        const u32 bones = size >= 8 ? read<u32>(static_cast<const u8 *>(data) + 4) : 0u;
        allocator.deallocate(data);
        TW_ERROR("animation `%s` is damaged: its stream has an unknown item, a bone outside its %u bones, "
                 "an item past the end of its %llu bytes, or no END",
                 resource, bones, (unsigned long long)size);
    }
    return data;
}

} // namespace animation_clip
} // namespace tarrowen
