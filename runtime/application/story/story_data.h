#pragma once

#include "foundation/types.h"

#include <cstring>

// A story is a little-endian blob inside a level block, read in place: a header of ten words, the
// curve descriptors, the key area right after them, then the extra-unit list, event tracks and
// clip records wherever the header points (byte offsets from the story's start).
namespace tarrowen {

struct StoryHeader {
    u32 version;
    u32 curve_count;
    u32 extra_unit_count;
    u32 track_count;
    u32 clip_count;
    u32 extra_units; // u32 level unit indices the caller resolves besides the curves' units
    u32 tracks;
    u32 clips;
    float start, end;
};
static_assert(sizeof(StoryHeader) == 40);

// What a curve drives and how it is sampled.
struct StoryCurve {
    enum : u32 { TRANSFORM = 0 };
    u32 target_kind; // TRANSFORM, else a render-object parameter
    u32 unit;        // level unit index
    u32 node;        // IdString32 of the node; 0: the root node
    u32 target[8];   // transform: the channel; else the six words of the parameter setter
    u32 kind;        // 0 scalar linear, 1 quaternion, 2 scalar cubic Hermite
    u32 key_count;
    u32 dimension; // floats per key after its time
    u32 before, after;
    u32 key_offset; // in floats from the key area
};
static_assert(sizeof(StoryCurve) == 68);

// Clip records are only 4-byte aligned in the data: read them through `story_data::clip`.
struct StoryClip {
    u64 animation; // IdString64 of an "animation" resource
    u32 unit;
    float start, duration;
    u8 loop;
};

namespace story_data {

enum : u32 {
    VERSION = 7,
    HEADER_SIZE = 40,
    CURVE_SIZE = 68,
    CLIP_SIZE = 24,
    TRACK_HEAD_SIZE = 12, // name, cursor, event count; the event times follow
    NO_STORY = 0xFFFFFFFF,
};

inline const StoryHeader &header(const void *story) {
    return *static_cast<const StoryHeader *>(story);
}
inline const StoryCurve *curves(const void *story) {
    return reinterpret_cast<const StoryCurve *>(static_cast<const u8 *>(story) + HEADER_SIZE);
}
inline const float *key_area(const void *story) {
    return reinterpret_cast<const float *>(static_cast<const u8 *>(story) + HEADER_SIZE +
                                           CURVE_SIZE * header(story).curve_count);
}
inline const u32 *extra_units(const void *story) {
    return reinterpret_cast<const u32 *>(static_cast<const u8 *>(story) + header(story).extra_units);
}
inline StoryClip clip(const void *story, u32 index) {
    const u8 *p = static_cast<const u8 *>(story) + header(story).clips + CLIP_SIZE * index;
    StoryClip c;
    memcpy(&c.animation, p, 8);
    memcpy(&c.unit, p + 8, 4);
    memcpy(&c.start, p + 12, 4);
    memcpy(&c.duration, p + 16, 4);
    c.loop = p[20];
    return c;
}
// The bytes of all event tracks, which follow one another.
u64 tracks_size(const void *story);
// Floats a curve of the kind reads of each key after its time.
u32 floats_read(u32 curve_kind);

// Only version 7 is read; a story of any other version is left alone.
inline bool is_readable(const void *story) {
    return header(story).version == VERSION;
}

// Checks a readable story of at most `size` bytes: null when everything the storyteller reads lies
// inside, else what is wrong. Unknown curve kinds pass: sampling one is fatal.
const char *check(const void *story, u64 size);

// The story table of a level block at `table`: a count, then {IdString32 name, offset} pairs; a
// story starts at the table + 4 + 8 x count + its offset. Checks the table and every readable
// story inside the block.
const char *check_table(const void *block, u64 size, u32 table);
u32 story_count(const void *block, u32 table);
// Story i of the table, and the index of the first story of the name (NO_STORY when none).
const void *story(const void *block, u32 table, u32 index);
u32 find(const void *block, u32 table, u32 name);

} // namespace story_data
} // namespace tarrowen
