/*
 * Finds stories in a level block and checks that their parts lie inside it before they are read in
 * place. check_table walks the story table and hands each readable story to check, which goes
 * through curves, unit list, tracks and clips and returns the first complaint, or null. The
 * lookups and tracks_size do no range checks, so they rely on data that has passed these.
 */
#include "application/story/story_data.h"

namespace tarrowen {
namespace story_data {

namespace {

u32 word(const void *base, u64 offset) {
    u32 w;
    memcpy(&w, static_cast<const u8 *>(base) + offset, 4);
    return w;
}

// Subtracts instead of adding, so a huge offset or byte count cannot wrap round: for size 100 and
// offset 96, 4 bytes fit and 5 do not.
bool fits(u64 size, u64 offset, u64 bytes) {
    return offset <= size && bytes <= size - offset;
}

const char *check_curves(const void *story, u64 size) {
    const StoryHeader &h = header(story);
    const u64 keys = HEADER_SIZE + u64(CURVE_SIZE) * h.curve_count;
    const u64 key_floats = (size - keys) / 4; // keys <= size: the descriptors fit
    for (u32 i = 0; i < h.curve_count; ++i) {
        const StoryCurve &c = curves(story)[i];
        if (c.key_count == 0) return "has a story curve without keys";
        // The sampler reads by kind, not by dimension, so a shorter key would make it read into
        // the next one.
        if (c.dimension < floats_read(c.kind))
            return "has a story curve whose keys are too short for its kind";
        // In 64 bits, so the largest dimension does not wrap to a stride of 0.
        const u64 stride = u64(c.dimension) + 1;
        // The offset is tested first, which keeps the subtraction from wrapping. With 10 key
        // floats, 4 keys of stride 2 fit at offset 2 but not at 3.
        if (c.key_offset > key_floats || stride > key_floats ||
            u64(c.key_count) * stride > key_floats - c.key_offset)
            return "has a story curve whose keys lie outside the data";
    }
    return nullptr;
}

const char *check_tracks(const void *story, u64 size) {
    const StoryHeader &h = header(story);
    if (h.track_count == 0) return nullptr;
    if (h.tracks % 4) return "has story event tracks out of alignment";
    u64 at = h.tracks;
    for (u32 i = 0; i < h.track_count; ++i) {
        // The head must fit before its event count can be read. Heads and times are whole words,
        // so an aligned first track keeps the later ones aligned.
        if (!fits(size, at, TRACK_HEAD_SIZE)) return "has a story event track outside the data";
        const u32 cursor = word(story, at + 4), n = word(story, at + 8);
        if (!fits(size, at + TRACK_HEAD_SIZE, 4ull * n)) return "has a story event track outside the data";
        // The cursor indexes the event times as stored; -1 and n mean none left.
        if (cursor > n && cursor != 0xFFFFFFFF) return "has a story event cursor outside its track";
        at += TRACK_HEAD_SIZE + 4ull * n;
    }
    return nullptr;
}

} // namespace

u32 floats_read(u32 curve_kind) {
    return curve_kind == 1 ? 4 : curve_kind == 2 ? 3 : 1;
}

// Walks from head to head: two tracks with 3 and 0 events take 24 + 12 = 36 bytes.
u64 tracks_size(const void *story) {
    const StoryHeader &h = header(story);
    u64 at = h.tracks;
    for (u32 i = 0; i < h.track_count; ++i)
        at += TRACK_HEAD_SIZE + 4ull * word(story, at + 8);
    return at - h.tracks;
}

const char *check(const void *story, u64 size) {
    if (size < HEADER_SIZE) return "has a story shorter than its header";
    const StoryHeader &h = header(story);
    // Must come before check_curves, which subtracts the descriptors' end from the size.
    if (!fits(size, HEADER_SIZE, u64(CURVE_SIZE) * h.curve_count)) return "has more story curves than bytes";
    if (const char *f = check_curves(story, size)) return f;
    if (h.extra_unit_count && (h.extra_units % 4 || !fits(size, h.extra_units, 4ull * h.extra_unit_count)))
        return "has a story unit list outside the data";
    if (const char *f = check_tracks(story, size)) return f;
    if (h.clip_count && (h.clips % 4 || !fits(size, h.clips, u64(CLIP_SIZE) * h.clip_count)))
        return "has story clips outside the data";
    return nullptr;
}

u32 story_count(const void *block, u32 table) {
    return word(block, table);
}

const void *story(const void *block, u32 table, u32 index) {
    // Offsets count from the end of the pairs. For a table at 64 with 2 stories that is 84, and
    // story 1 has its offset word at 80.
    const u64 first = u64(table) + 4 + 8ull * story_count(block, table);
    return static_cast<const u8 *>(block) + first + word(block, u64(table) + 8 + 8ull * index);
}

u32 find(const void *block, u32 table, u32 name) {
    const u32 n = story_count(block, table);
    for (u32 i = 0; i < n; ++i)
        if (word(block, u64(table) + 4 + 8ull * i) == name) return i;
    return NO_STORY;
}

const char *check_table(const void *block, u64 size, u32 table) {
    // A table offset of 0 means the block has no stories.
    if (table == 0) return nullptr;
    if (table % 4 || !fits(size, table, 4)) return "has its story table outside the data";
    const u32 n = story_count(block, table);
    if (!fits(size, u64(table) + 4, 8ull * n)) return "has its story table outside the data";
    const u64 first = u64(table) + 4 + 8ull * n;
    for (u32 i = 0; i < n; ++i) {
        const u64 at = first + word(block, u64(table) + 8 + 8ull * i);
        // Stories are read as words in place.
        if (at % 4 || !fits(size, at, 4)) return "has a story outside the data";
        const void *s = static_cast<const u8 *>(block) + at;
        // Only the version word is known to fit at this point; other versions are skipped, not
        // refused.
        if (!is_readable(s)) continue;
        if (const char *f = check(s, size - at)) return f;
    }
    return nullptr;
}

} // namespace story_data
} // namespace tarrowen
