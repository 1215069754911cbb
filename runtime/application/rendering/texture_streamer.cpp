/*
 * Moves textures between mip levels on the render thread through five lists: queued, reading,
 * copying, applying and resident. A request sets a slot's `requested` level and queues it;
 * `update` then opens reads into ranges of one staging buffer, copies finished ones in chunks and
 * records reallocations into the context. `release_staging` gives the ranges back and must wait
 * until that context is submitted, because the recorded surfaces point into the buffer.
 * `in_flight` counts unfinished reads against `max_textures`. Other threads ask
 * `all_levels_loaded`, which searches a sorted list published under a lock.
 */
#include "application/rendering/texture_streamer.h"

#include "application/rendering/small_sort.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

TextureHead head_of(const TextureDescription &t) {
    TextureHead h;
    memcpy(&h, &t, sizeof h);
    return h;
}

// Bytes copied per pass. They grow with the read, so that from 512 KiB up it takes 16 to 32 passes
// whatever its size: 3 MiB gives scale 6, so 196608 bytes a pass and 16 passes.
u32 streamer_chunk(u32 size) {
    const u32 scale = size / 524288;
    return 32768 * (scale > 1 ? scale : 1);
}

} // namespace

// The heap base is built before the members, so the arrays can already allocate from `*this`.
// `units` rounds down: a tail shorter than 1024 bytes is not handed out.
TextureStreamer::TextureStreamer(u32 size, u32 max, const TextureStreamSource &s)
    : HeapAllocator("texture_streamer_allocator", memory_globals::page_allocator(), 1u, u64(1) << 30, 0u),
      allocator(this), source(s), slots(*this), screen(*this), free_slots(*this),
      by_handle(*this), lists{List(*this), List(*this), List(*this), List(*this), List(*this)},
      buffer(nullptr), buffer_size(size), units(size / UNIT), free_ranges(*this), max_textures(max),
      in_flight(0), steps(0), order(*this), publishing(*this), published(*this) {
    if (size) buffer = static_cast<u8 *>(allocate(size, 16).pointer);
    free_ranges.push_back({0, units});
}

// Reads still open are released through the source, so what `source.user` points at must outlive
// the streamer.
TextureStreamer::~TextureStreamer() {
    for (u32 i = 0; i < slots.size(); ++i)
        if (slots[i].active && (slots[i].state == READING || slots[i].state == COPYING) &&
            slots[i].source_request)
            source.release(source.user, slots[i].source_request);
    if (buffer) allocator->deallocate(buffer);
}

// A list's length includes its holes, so the free positions are taken off to get the textures in
// it.
u32 TextureStreamer::pending() const {
    u32 n = 0;
    for (u32 state = QUEUED; state < RESIDENT; ++state)
        n += lists[state].entries.size() - lists[state].free_positions.size();
    return n;
}

// Expects the slot to be in no list, or its old entry would stay behind and name it a second time.
// Callers run `leave` first or clear the entry by hand, as `poll_reading` does.
void TextureStreamer::enter(u32 slot, u32 state) {
    List &l = lists[state];
    u32 position;
    if (!l.free_positions.empty()) {
        position = l.free_positions.back();
        l.free_positions.pop_back();
        l.entries[position] = slot;
    } else {
        position = l.entries.size();
        l.entries.push_back(slot);
    }
    slots[slot].state = state;
    slots[slot].position = position;
}

// Leaves a hole instead of closing the gap, so a loop over the list by index can drop the entry it
// stands on. The staging range is not touched here; it stays with the slot until `free_staging`.
void TextureStreamer::leave(u32 slot) {
    Slot &s = slots[slot];
    if ((s.state == READING || s.state == COPYING) && s.source_request) {
        source.release(source.user, s.source_request);
        s.source_request = 0;
    }
    List &l = lists[s.state];
    l.entries[s.position] = NONE;
    l.free_positions.push_back(s.position);
    s.state = NONE;
}

void TextureStreamer::move(u32 slot, u32 state) {
    if (slots[slot].state != NONE) leave(slot);
    enter(slot, state);
}

// Ranges are whole 1024-byte units with `end` exclusive. From a free range starting at unit 2,
// 5000 bytes get offset 2048 and end at byte 7048, which rounds up to unit 7. When nothing fits,
// `out` keeps its value.
bool TextureStreamer::allocate_staging(u32 bytes, StagingRange &out) {
    for (u32 i = 0; i < free_ranges.size(); ++i) {
        FreeRange &r = free_ranges[i];
        const u64 offset = (u64(r.first) * UNIT + 3) & ~u64(3);
        if (offset + bytes > u64(r.end) * UNIT) continue;
        const u32 end = u32((offset + bytes + UNIT - 1) / UNIT);
        out = {u32(offset), r.first, end};
        r.first = end;
        // A used-up range is replaced by the last one, so the list is in no particular order and
        // merging has to search all of it.
        if (r.first == r.end) {
            r = free_ranges.back();
            free_ranges.pop_back();
        }
        return true;
    }
    return false;
}

// Does nothing for a slot without a range. Neighbours are merged so that a large read can find the
// space again: freeing units 2 to 7 between free ranges 0 to 2 and 7 to 10 leaves one range, 0 to
// 10. `counted` makes sure an unfinished read is taken off `in_flight` only once.
void TextureStreamer::free_staging(Slot &s) {
    if (s.range.first == NONE) return;
    if (s.range.end <= units) {
        u32 before = NONE, after = NONE;
        for (u32 i = 0; i < free_ranges.size(); ++i) {
            if (free_ranges[i].end == s.range.first) before = i;
            if (free_ranges[i].first == s.range.end) after = i;
        }
        if (before != NONE && after != NONE) {
            free_ranges[before].end = free_ranges[after].end;
            free_ranges[after] = free_ranges.back();
            free_ranges.pop_back();
        } else if (before != NONE) {
            free_ranges[before].end = s.range.end;
        } else if (after != NONE) {
            free_ranges[after].first = s.range.first;
        } else {
            free_ranges.push_back({s.range.first, s.range.end});
        }
    }
    if (s.counted && in_flight) --in_flight;
    s.counted = 0;
    s.range = {NONE, NONE, NONE};
}

void TextureStreamer::registration_of(const TextureStreamingHeader &h, const TextureDescription &t,
                                      Registration &r) {
    memset(&r, 0, sizeof r);
    r.streamable = h.streamed_levels < TextureStreamingHeader::LEVEL_ENTRIES
                       ? h.streamed_levels
                       : TextureStreamingHeader::LEVEL_ENTRIES;
    r.full_width = h.streamed_width;
    r.full_height = h.streamed_height;
    for (u32 k = 0; k < r.streamable; ++k)
        memcpy(&r.mips[k], h.levels[k], 8);
    memcpy(&r.base, &t, sizeof r.base);
}

// A level is a number of mips counted from the smallest, so the entry that completes level L is
// `mips[max_level - L]`. With 7 base levels and 3 streamed ones `max_level` is 10: level 10 is
// entry 0 and level 8 is entry 2. The mips must be contiguous because one read covers several of
// them.
void TextureStreamer::register_texture(const Registration &r) {
    const TextureHead &t = r.base;
    const u32 d = r.streamable < MAX_STREAMED ? r.streamable : MAX_STREAMED;
    if (d && u64(r.mips[d - 1].offset) + r.mips[d - 1].size > 0xFFFFFFFFu)
        TW_ERROR("Texture `%s`: its streamed mips end past 4 GiB", IdString64(t.name).to_string());
    for (u32 k = 0; k + 1 < d; ++k)
        if (u64(r.mips[k + 1].offset) != u64(r.mips[k].offset) + r.mips[k].size)
            TW_ERROR("Texture `%s`: its streamed mips are not contiguous (mip %u)",
                     IdString64(t.name).to_string(), k + 1);
    u32 slot;
    if (!free_slots.empty()) {
        slot = free_slots.back();
        free_slots.pop_back();
    } else {
        slot = slots.size();
        slots.resize(slot + 1);
        screen.resize(slot + 1);
    }
    Slot &s = slots[slot];
    memset(&s, 0, sizeof s);
    screen[slot] = {};
    s.active = 1;
    s.keep_alive = KEEP_ALIVE;
    s.base = s.current = t;
    s.range = {NONE, NONE, NONE};
    s.base_level = s.level = t.mip_levels;
    s.streamable = d;
    s.max_level = d + s.base_level;
    s.full_width = r.full_width;
    s.full_height = r.full_height;
    memcpy(s.mips, r.mips, sizeof s.mips);
    s.state = NONE;
    by_handle[t.resource.handle] = slot;
    enter(slot, RESIDENT);
}

// `leave` and `free_staging` need the slot's state, request and range, so both run before the
// memset. Zero would mean QUEUED and a range starting at unit 0, hence the resets to NONE after
// it. An unknown handle is ignored.
void TextureStreamer::unregister_texture(u32 handle) {
    const u32 slot = slot_of(handle);
    if (slot == NONE) return;
    leave(slot);
    Slot &s = slots[slot];
    free_staging(s);
    memset(&s, 0, sizeof s);
    screen[slot] = {};
    s.range = {NONE, NONE, NONE};
    s.state = NONE;
    free_slots.push_back(slot);
    by_handle.remove(handle);
}

// A `requested` of 0 means no request. A resident texture already at its requested level drops the
// request; one asked for more or fewer levels is queued.
void TextureStreamer::requeue_changed() {
    List &l = lists[RESIDENT];
    for (u32 i = 0; i < l.entries.size(); ++i) {
        const u32 slot = l.entries[i];
        if (slot == NONE) continue;
        Slot &s = slots[slot];
        if (s.requested == s.level)
            s.requested = 0;
        else if (s.requested != 0)
            requeue(slot);
    }
}

// A slot that gets no read or no staging simply stays queued and is tried again in the next pass.
void TextureStreamer::start(u32 slot) {
    Slot &s = slots[slot];
    u32 target = s.requested;
    if (target > s.max_level)
        target = s.max_level;
    else if (target < s.base_level)
        target = s.base_level;
    s.requested = target;
    // Dropping levels needs no bytes from the file, so the slot skips reading and copying and is
    // applied later in this same pass.
    if (target <= s.level) {
        s.piece = target;
        move(slot, APPLYING);
        ++steps;
        return;
    }
    // As many of the missing levels as the staging buffer can hold at once, the smallest first;
    // the larger ones follow in later pieces. A level larger than the whole buffer never can.
    const MipEntry &last = s.mips[s.max_level - s.level - 1];
    const u64 capacity = u64(units) * UNIT;
    u32 piece = target;
    // Say the base level is 7, levels 8, 9 and 10 take 4, 16 and 64 KiB, and the buffer is 32 KiB.
    // Reaching 10 needs 84 KiB and reaching 9 needs 20 KiB, so the piece is 9. Next time level 10
    // alone is still too large, the piece equals the current level and the texture gives up at 9.
    while (piece > s.level && last.offset + last.size - s.mips[s.max_level - piece].offset > capacity)
        --piece;
    if (piece == s.level) {
        // Without a buffer nothing is ever read; requests wait for one.
        if (units) give_up_too_large(slot, piece + 1);
        return;
    }
    const u32 start_offset = s.mips[s.max_level - piece].offset;
    const u32 size = last.offset + last.size - start_offset;
    // A read cancelled by a new request can have left its range with the slot; overwriting it
    // below would lose those units for good.
    free_staging(s);
    if (in_flight >= max_textures || !allocate_staging(size, s.range)) return;
    if (s.range.end > units) {
        s.range = {NONE, NONE, NONE};
        return;
    }
    const u32 request = source.open(source.user, s.base.name, start_offset, size);
    move(slot, READING);
    ++steps;
    s.source_request = request;
    s.staging = buffer + s.range.offset;
    s.copied = 0;
    s.total = size;
    s.piece = piece;
    ++in_flight;
    s.counted = 1;
    // Tested last, when the slot is already READING and counted, because that is the state `fail`
    // undoes.
    if (!request) fail(slot);
}

void TextureStreamer::give_up_too_large(u32 slot, u32 level) {
    Slot &s = slots[slot];
    if (!s.too_large) {
        const u32 skip = s.max_level - level;
        // Each skipped level halves the size, which is held at 1: a 1024 x 64 texture at skip 8 is
        // 4 x 1.
        const u32 width = s.full_width >> skip ? s.full_width >> skip : 1;
        const u32 height = s.full_height >> skip ? s.full_height >> skip : 1;
        logging::log(LOG_ERROR, "TextureStreamer",
                     temp_printf("Texture `%s`: its %u x %u level (%u bytes) cannot fit the %u-byte staging "
                                 "buffer (streaming_buffer_size); it keeps %u of %u levels",
                                 IdString64(s.base.name).to_string(), width, height, s.mips[skip].size,
                                 units * UNIT, s.level, s.max_level));
        s.too_large = 1;
    }
    s.requested = 0;
    s.failed = 1;
    move(slot, RESIDENT);
    ++steps;
}

// The texture keeps the level it had, since nothing is reallocated before all bytes of a piece are
// staged. The message comes first because it prints counts that are cleared below.
void TextureStreamer::fail(u32 slot) {
    Slot &s = slots[slot];
    logging::log(
        LOG_ERROR, "TextureStreamer",
        temp_printf("Texture `%s`: reading its streamed mips failed (%u of %u bytes); it keeps %u levels",
                    IdString64(s.base.name).to_string(), s.copied, s.total, s.level));
    leave(slot);
    free_staging(s);
    s.staging = nullptr;
    s.copied = s.total = 0;
    s.requested = 0;
    s.failed = 1;
    enter(slot, RESIDENT);
    ++steps;
}

void TextureStreamer::poll_reading() {
    List &l = lists[READING];
    for (u32 i = 0; i < l.entries.size(); ++i) {
        const u32 slot = l.entries[i];
        if (slot == NONE || !source.is_done(source.user, slots[slot].source_request)) continue;
        // Moved by hand: the read stays open while its bytes are copied.
        l.entries[i] = NONE;
        l.free_positions.push_back(i);
        enter(slot, COPYING);
        ++steps;
    }
}

// Copies one chunk per texture and pass. Fewer bytes than asked for means the read failed, even if
// some arrived.
void TextureStreamer::copy() {
    List &l = lists[COPYING];
    for (u32 i = 0; i < l.entries.size(); ++i) {
        const u32 slot = l.entries[i];
        if (slot == NONE) continue;
        Slot &s = slots[slot];
        const u32 left = s.total - s.copied, chunk = streamer_chunk(s.total);
        const u32 want = left < chunk ? left : chunk;
        const u32 got = source.read(source.user, s.source_request, s.copied, s.staging + s.copied, want);
        s.copied += got < want ? got : want;
        if (got) ++steps;
        if (got < want) {
            fail(slot);
            continue;
        }
        if (s.copied < s.total) continue;
        // `move` also releases the read, as the slot leaves COPYING; its bytes are all in staging
        // by now.
        move(slot, APPLYING);
        // The staging stays held until the context is submitted; it no longer counts as a read.
        if (in_flight) --in_flight;
        s.counted = 0;
    }
}

void TextureStreamer::apply(RenderResourceContext &rc) {
    List &l = lists[APPLYING];
    for (u32 i = 0; i < l.entries.size(); ++i) {
        const u32 slot = l.entries[i];
        if (slot == NONE) continue;
        Slot &s = slots[slot];
        const u32 skip = s.max_level - s.piece;
        TextureDescription d(rc.scratch());
        memcpy(static_cast<void *>(&d), &s.base, sizeof s.base);
        d.width = s.full_width >> skip ? s.full_width >> skip : 1;
        d.height = s.full_height >> skip ? s.full_height >> skip : 1;
        d.mip_levels = s.piece;
        if (s.piece > s.level) {
            // Offsets are taken from the piece's largest mip, where the staged read began. Going
            // from level 7 to 9 with entries 1 and 2 at offsets 65536 and 81920, the surfaces
            // point at staging bytes 0 and 16384.
            const u32 first = s.mips[skip].offset;
            for (u32 k = 0; k < s.piece - s.level; ++k)
                d.surfaces.push_back(s.staging + (s.mips[skip + k].offset - first));
        }
        TextureReallocRequest request;
        memcpy(&request, &s.current, sizeof request);
        rc.realloc(request, &d.resource);
        s.level = s.piece;
        // `current` is what the next reallocation starts from. `base` stays as registered, because
        // its handle is the one lookups and the published list use.
        s.current = head_of(d);
        ++steps;
        // A piece short of the request: the next one is queued, its staging freed once this
        // one's context is submitted.
        if (s.level < s.requested) {
            move(slot, QUEUED);
            continue;
        }
        s.requested = 0;
        move(slot, RESIDENT);
    }
}

// The phases run in the order of the states, so a short read found done can be copied and applied
// within one pass. The queue is first copied into `order`, because `start` takes slots out of the
// list.
void TextureStreamer::update(RenderResourceContext &rc) {
    List &queued = lists[QUEUED];
    order.clear();
    for (u32 slot : queued.entries)
        if (slot != NONE) order.push_back({slots[slot].keep_alive, screen[slot].area, slot, order.size()});
    // Most recently seen first, then the largest on screen.
    small_sort(order.data(), order.size(), [](const SortKey &a, const SortKey &b) {
        if (a.keep_alive != b.keep_alive) return a.keep_alive > b.keep_alive;
        if (a.area != b.area) return a.area > b.area;
        // No two keys share a sequence, so the order is fixed even above 32 entries, where
        // `small_sort` does not keep equal elements in place.
        return a.sequence < b.sequence;
    });
    for (const SortKey &k : order)
        start(k.slot);
    poll_reading();
    copy();
    apply(rc);
}

// Must follow the submission of the context `update` recorded into. No slot is left applying by
// then, and reading or copying slots keep the ranges they are still filling.
void TextureStreamer::release_staging() {
    // Queued textures too: one waiting for its next piece, or asked again while it was reading.
    for (u32 state : {u32(QUEUED), u32(RESIDENT)})
        for (u32 slot : lists[state].entries) {
            if (slot == NONE) continue;
            Slot &s = slots[slot];
            if (s.range.first == NONE && !s.staging) continue;
            free_staging(s);
            s.staging = nullptr;
            s.copied = s.total = 0;
        }
    // Every slot, not only as many as the resident list holds.
    for (ScreenSize &s : screen)
        s.area = 0;
    publish_levels();
}

// Gathering and sorting happen outside the lock, which is held only for the swap. A texture that
// gave up below its full level stays listed.
void TextureStreamer::publish_levels() {
    publishing.clear();
    for (const Slot &s : slots)
        if (s.active && s.level != s.max_level) publishing.push_back(s.base.resource.handle);
    small_sort(publishing.data(), publishing.size(), [](u32 a, u32 b) { return a < b; });
    ScopedLock lock(published_lock);
    published.swap(publishing);
}

// Finds the first published handle not below the one asked for. With 3, 8 and 12 published, 8 is
// found at index 1 and gives false, while 9 lands on 12 and counts as loaded. So does a handle
// that was never registered.
bool TextureStreamer::all_levels_loaded(const u32 *handles, u32 count) {
    ScopedLock lock(published_lock);
    for (u32 k = 0; k < count; ++k) {
        u32 low = 0, high = published.size();
        while (low < high) {
            const u32 mid = (low + high) / 2;
            if (published[mid] < handles[k])
                low = mid + 1;
            else
                high = mid;
        }
        if (low < published.size() && published[low] == handles[k]) return false;
    }
    return true;
}

// Several slots can carry the same name, so the loop does not stop at the first match. A level
// above the maximum, such as NONE, becomes the full level. Clearing `failed` gives a texture that
// gave up another try.
void TextureStreamer::set_requested_level(u64 name, u32 level) {
    for (u32 i = 0; i < slots.size(); ++i) {
        Slot &s = slots[i];
        if (!s.active || s.base.name != name) continue;
        s.requested = level > s.max_level ? s.max_level : (level > s.streamable ? level : s.streamable);
        s.failed = 0;
        requeue(i);
    }
}

// A handle listed twice is harmless: the second requeue puts the slot back into the queue with the
// same request.
void TextureStreamer::request_levels_for_textures(const u32 *handles, u32 count) {
    for (u32 k = 0; k < count; ++k) {
        const u32 slot = slot_of(handles[k]);
        if (slot == NONE || slots[slot].level == slots[slot].max_level) continue;
        slots[slot].requested = slots[slot].max_level;
        slots[slot].failed = 0;
        requeue(slot);
    }
}

void TextureStreamer::request_highest_levels() {
    for (u32 i = 0; i < slots.size(); ++i) {
        if (!slots[i].active) continue;
        slots[i].requested = slots[i].max_level;
        slots[i].failed = 0;
        requeue(i);
    }
}

// With the base level requested, `start` finds nothing to read and the streamed levels go in the
// next `update`.
void TextureStreamer::flush_streamed_textures() {
    for (u32 i = 0; i < slots.size(); ++i) {
        if (!slots[i].active) continue;
        requeue(i);
        slots[i].requested = slots[i].base_level;
    }
}

// Starts the staging buffer afresh. Requeueing releases any open read, and textures caught midway
// are sent back to their base level.
void TextureStreamer::flush_staging() {
    for (u32 i = 0; i < slots.size(); ++i) {
        Slot &s = slots[i];
        if (!s.active || s.state == RESIDENT) continue;
        // A queued texture keeps its request; its staging goes with the rest.
        if (s.state != QUEUED) {
            requeue(i);
            s.requested = s.base_level;
        }
        s.staging = nullptr;
        s.copied = s.total = 0;
        // The range is forgotten, not freed: the free list is rebuilt whole below, and a range
        // kept here would later be given back a second time.
        s.range = {NONE, NONE, NONE};
        s.counted = 0;
    }
    free_ranges.clear();
    free_ranges.push_back({0, units});
    in_flight = 0;
}

} // namespace tarrowen
