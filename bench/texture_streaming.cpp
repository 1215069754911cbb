// One frame of texture streaming over 5000 registered textures with 50 reads in flight: 20000
// drawn entries noted, the screen requests, the budget walks (the pool holds a quarter of what is
// asked), ageing, the requeue, the queued sort, starting reads and polling them, applying, and the
// end of the pass. Ours (TextureStreamer and ResourceStreamingManager) beside a plain reference
// making the same decisions over std::vector, std::sort (std::stable_sort for the queued list) and
// absl::flat_hash_map; both are checked to reach the same states.

#include "application/rendering/resource_streaming_manager.h"
#include "application/rendering/texture_streamer.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine_memory_main.h"
#include "foundation/memory/memory_globals.h"

#include <absl/container/flat_hash_map.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

using namespace tarrowen;

namespace {

// Drives the streamer and a plain reference with one fixed draw list and times a whole frame of
// each. In Reference a texture is a Slot that sits in one list per state; a frame notes the draws,
// turns the largest one per texture into a wanted level, lowers wishes until they fit the pool,
// then starts reads from the staging buffer and applies what is ready. The order matters, since
// later steps use the area, keep_alive and requested values left by earlier ones. Three untimed
// frames fill the reads in flight, and the ours benchmark compares both sides after them.
constexpr u32 TEXTURES = 5000, DRAWS = 20000, IN_FLIGHT = 50, BASE_LEVELS = 4, STREAMED = 3, FULL = 128;
constexpr u32 SCREEN_W = 1920, SCREEN_H = 1080;
constexpr float DT = 1.0f / 60.0f;

// Reads that never finish: 50 stay in flight and are polled every frame.
u32 open_read(void *user, u64, u32, u32) {
    // The counter belongs to the caller and is raised before use, so the first read gets number 1.
    return ++*static_cast<u32 *>(user);
}
bool never_done(void *, u32) {
    return false;
}
u32 read_nothing(void *, u32, u32, void *, u32) {
    return 0;
}
void release_read(void *, u32) {}

struct Draw {
    float m[4];
    u32 handle;
};

// The streamed mips of a FULL x FULL texture of 4 bytes a texel, largest first.
void mip_table(TextureStreamer::MipEntry (&mips)[TextureStreamer::MAX_STREAMED]) {
    // For 128 x 128 the sizes are 65536, 16384 and 4096 bytes at offsets 0, 65536 and 81920, 86016
    // bytes in all.
    u32 offset = 0, size = FULL * FULL * 4;
    for (u32 k = 0; k < STREAMED; ++k, size /= 4) {
        mips[k] = {offset, size};
        offset += size;
    }
}

// The seed is fixed, so both benchmarks get the same draws. With 20000 draws over 5000 textures, a
// texture is drawn four times on average, which exercises the choice of the largest draw.
std::vector<Draw> make_draws() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> at(-1.0f, 0.7f), half(0.002f, 0.3f);
    std::uniform_int_distribution<u32> texture(0, TEXTURES - 1);
    std::vector<Draw> draws(DRAWS);
    for (Draw &d : draws) {
        const float x = at(random), y = at(random), w = half(random), h = half(random);
        d = {{x, y, x + 2 * w, y + 2 * h}, 0x40000000u | texture(random)};
    }
    return draws;
}

// Bytes of streamed mips needed to hold a level, from that level's largest mip to the end of the
// table. With base 4 and max 7, level 5 costs 4096, level 6 costs 20480, level 7 costs 86016, and
// level 4 or less costs nothing. level must not exceed max, or the index wraps.
u64 level_bytes_of(const TextureStreamer::MipEntry *mips, u32 streamable, u32 base, u32 max, u32 level) {
    if (level <= base) return 0;
    const TextureStreamer::MipEntry &last = mips[streamable - 1];
    return last.offset + last.size - mips[max - level].offset;
}

// ---- Ours ----

struct Ours {
    // Declared ahead of the streamer, which keeps its address as the user pointer of the read
    // callbacks.
    u32 reads = 0;
    TextureStreamer streamer;
    ResourceStreamingManager manager = {};
    RenderResourceHandleAllocator handles{memory_globals::default_allocator()};
    RenderResourceContext context{
        {&memory_globals::default_allocator(), &memory_globals::default_allocator()}, handles, nullptr};

    explicit Ours(u64 pool)
        : streamer(16u << 20, IN_FLIGHT,
                   TextureStreamSource{&reads, open_read, never_done, read_nothing, release_read}) {
        manager.pool_size = pool;
        manager.max_textures = IN_FLIGHT;
        manager.automatic = 1;
        // The manager points into this same object, so an Ours must stay where it was built.
        manager.streamer = &streamer;
        for (u32 i = 0; i < TEXTURES; ++i) {
            TextureStreamer::Registration r = {};
            r.streamable = STREAMED;
            r.full_width = r.full_height = FULL;
            mip_table(r.mips);
            r.base.resource.handle = 0x40000000u | i;
            r.base.width = r.base.height = FULL >> STREAMED;
            r.base.mip_levels = BASE_LEVELS;
            r.base.name = 1000 + i;
            streamer.register_texture(r);
        }
    }
    void frame(const std::vector<Draw> &draws) {
        for (const Draw &d : draws)
            manager.note_visible(d.m[0], d.m[1], d.m[2], d.m[3], &d.handle, 1);
        manager.request_from_screen(SCREEN_W, SCREEN_H);
        manager.frame(DT, context);
        context.reset();
        streamer.release_staging();
    }
};

// ---- The reference ----

struct Reference {
    // same compares these values with the streamer's states as numbers, so their order must match.
    // The reference never enters COPYING. STATES is the number of lists.
    enum : u32 { QUEUED, READING, COPYING, APPLYING, RESIDENT, STATES };
    // Stands for no state, an empty place in a list and no staging range; 0 would not do, as it is
    // a valid value for all three.
    static constexpr u32 NONE = 0xFFFFFFFFu;
    struct Slot {
        u32 handle, state, position;
        // Levels count mips held, from base_level 4 to max_level 7 here. A requested of 0 means
        // that nothing is asked for.
        u32 base_level, streamable, max_level, level, requested;
        float area, seen, half_width, half_height, keep_alive;
        u32 range_first, range_end, range_offset;
        // Set while this slot is included in in_flight, so that releasing its range lowers the
        // count once.
        bool counted;
        u32 request;
        TextureStreamer::MipEntry mips[TextureStreamer::MAX_STREAMED];
    };
    // Leaving a list punches a hole of NONE rather than shifting the entries. Positions stored in
    // slots stay valid, and a loop over one list may move its slots to another list while it runs.
    struct List {
        std::vector<u32> entries, free_positions;
    };
    struct Realloc {
        TextureHead from, to;
        std::vector<const u8 *> surfaces;
    };

    std::vector<Slot> slots;
    absl::flat_hash_map<u32, u32> by_handle;
    List lists[STATES];
    std::vector<std::pair<u32, u32>> free_ranges; // units [first, end)
    std::vector<u32> order, publishing, published;
    std::vector<Realloc> reallocs;
    std::vector<u8> buffer;
    std::mutex lock;
    u32 units, in_flight = 0, reads = 0;
    u64 pool, usage = 0;

    explicit Reference(u64 pool_size) : buffer(16u << 20), units((16u << 20) / 1024), pool(pool_size) {
        free_ranges.push_back({0, units});
        slots.resize(TEXTURES);
        for (u32 i = 0; i < TEXTURES; ++i) {
            Slot &s = slots[i];
            memset(&s, 0, sizeof s);
            s.handle = 0x40000000u | i;
            s.keep_alive = TextureStreamer::KEEP_ALIVE;
            s.base_level = s.level = BASE_LEVELS;
            s.streamable = STREAMED;
            s.max_level = BASE_LEVELS + STREAMED;
            s.range_first = s.range_end = s.range_offset = NONE;
            mip_table(s.mips);
            by_handle[s.handle] = i;
            s.state = NONE;
            enter(i, RESIDENT);
        }
    }
    u64 bytes(const Slot &s, u32 level) const {
        return level_bytes_of(s.mips, s.streamable, s.base_level, s.max_level, level);
    }
    void enter(u32 i, u32 state) {
        List &l = lists[state];
        u32 position;
        // The hole freed last is filled first, so a slot moved to the list it is already in gets
        // its old place back.
        if (!l.free_positions.empty()) {
            position = l.free_positions.back();
            l.free_positions.pop_back();
            l.entries[position] = i;
        } else {
            position = u32(l.entries.size());
            l.entries.push_back(i);
        }
        slots[i].state = state;
        slots[i].position = position;
    }
    void leave(u32 i) {
        Slot &s = slots[i];
        lists[s.state].entries[s.position] = NONE;
        lists[s.state].free_positions.push_back(s.position);
        s.state = NONE;
    }
    void move(u32 i, u32 state) {
        if (slots[i].state != NONE) leave(i);
        enter(i, state);
    }
    // Returns the slot's range and joins it with the free ranges that touch it. With units 0 to 10
    // and 20 to 30 free, releasing 10 to 20 leaves the single range 0 to 30. Does nothing for a
    // slot without a range.
    void free_staging(Slot &s) {
        if (s.range_first == NONE) return;
        size_t before = NONE, after = NONE;
        for (size_t k = 0; k < free_ranges.size(); ++k) {
            if (free_ranges[k].second == s.range_first) before = k;
            if (free_ranges[k].first == s.range_end) after = k;
        }
        if (before != NONE && after != NONE) {
            // The front range is widened before the back one is overwritten by the last entry; if
            // the front range is itself that last entry, its new end is carried along.
            free_ranges[before].second = free_ranges[after].second;
            free_ranges[after] = free_ranges.back();
            free_ranges.pop_back();
        } else if (before != NONE) {
            free_ranges[before].second = s.range_end;
        } else if (after != NONE) {
            free_ranges[after].first = s.range_first;
        } else {
            free_ranges.push_back({s.range_first, s.range_end});
        }
        if (s.counted && in_flight) --in_flight;
        s.counted = false;
        s.range_first = s.range_end = s.range_offset = NONE;
    }
    // First fit, in whole units of 1024 bytes. 86016 bytes placed at unit 10 start at byte 10240
    // and end at unit 94. On failure the slot is left unchanged.
    bool allocate(u32 size, Slot &s) {
        for (size_t k = 0; k < free_ranges.size(); ++k) {
            auto &r = free_ranges[k];
            const u64 offset = (u64(r.first) * 1024 + 3) & ~u64(3);
            if (offset + size > u64(r.second) * 1024) continue;
            const u32 end = u32((offset + size + 1023) / 1024);
            s.range_offset = u32(offset), s.range_first = r.first, s.range_end = end;
            r.first = end;
            if (r.first == r.second) {
                r = free_ranges.back();
                free_ranges.pop_back();
            }
            return true;
        }
        return false;
    }

    void note_visible(const Draw &d) {
        const float w = (d.m[2] - d.m[0]) / 2, h = (d.m[3] - d.m[1]) / 2, area = w * h;
        const auto found = by_handle.find(d.handle);
        if (found == by_handle.end()) return;
        Slot &s = slots[found->second];
        // The first draw of a frame replaces the old extents whatever their size; after that only
        // a strictly larger one does.
        if (s.seen == 0.0f || area > s.area) s.half_width = w, s.half_height = h, s.area = area;
        s.seen = 1.0f;
    }
    void request_from_screen() {
        for (u32 i = 0; i < slots.size(); ++i) {
            Slot &s = slots[i];
            // A texture not drawn this frame but still holding a request goes on, using the
            // extents it was last drawn with.
            if (s.seen == 0.0f && s.requested == 0) continue;
            if (s.state != QUEUED && s.state != RESIDENT) continue;
            // Half extents are in a space two units wide, so this is the full size in pixels: a
            // half width of 0.1 covers 192 of 1920.
            const float sx = float(SCREEN_W) * s.half_width, sy = float(SCREEN_H) * s.half_height;
            u32 level = s.max_level, w = FULL, h = FULL;
            // Halves until the texture is smaller than the draw, so the level wanted is one above
            // where it stops. For 50 x 30 pixels it goes 128, 64, 32 and stops at level 5; needed
            // is 6, the 64-texel level.
            while (level > 0 && float(w) >= sx && float(h) >= sy)
                w /= 2, h /= 2, --level;
            s.keep_alive = TextureStreamer::KEEP_ALIVE;
            u32 needed = s.max_level;
            if (level + 1 <= s.max_level) needed = std::max(level + 1, s.base_level);
            // A queued slot is compared with its request alone, so a wish that the budget lowered
            // in one frame is raised again in the next and the budget walk has work every time.
            const u32 current = s.state == RESIDENT ? std::max(s.level, s.requested) : s.requested;
            if (needed <= current) continue;
            s.requested = needed;
            if (s.state == RESIDENT) move(i, QUEUED);
        }
        for (Slot &s : slots)
            s.seen = 0.0f;
    }
    // Takes one step down and keeps usage in line with it: a queued request going from 7 to 6
    // frees 86016 - 20480 = 65536 bytes. Returns false when nothing can be given up, which
    // includes slots being read or applied.
    bool lower_one(u32 i) {
        Slot &s = slots[i];
        if (s.state == QUEUED) {
            if (s.requested <= s.base_level) return false;
            usage -= bytes(s, s.requested);
            --s.requested;
        } else if (s.state == RESIDENT) {
            if (s.level == s.base_level) return false;
            move(i, QUEUED);
            // keep_alive was refilled this frame if the texture was asked for, and ageing comes
            // after this walk. A lower value therefore means it was not wanted, and it falls
            // straight to its base.
            s.requested = s.keep_alive < TextureStreamer::KEEP_ALIVE ? s.base_level : s.level - 1;
            usage -= bytes(s, s.level);
        } else {
            return false;
        }
        if (s.requested > s.base_level) usage += bytes(s, s.requested);
        return true;
    }
    void policy() {
        usage = 0;
        // A resident texture is charged for what it holds, any other for what it asks.
        for (const Slot &s : slots)
            usage += bytes(s, s.state == RESIDENT ? s.level : s.requested);
        if (usage > pool) {
            order.resize(slots.size());
            for (u32 i = 0; i < order.size(); ++i)
                order[i] = i;
            // Ties keep their order (the slots were listed in order).
            std::sort(order.begin(), order.end(), [this](u32 a, u32 b) {
                // The longest unused go first, then the smallest on screen.
                if (slots[a].keep_alive != slots[b].keep_alive)
                    return slots[a].keep_alive < slots[b].keep_alive;
                if (slots[a].area != slots[b].area) return slots[a].area < slots[b].area;
                return a < b;
            });
            // Each round takes at most one level from a texture, so the loss is spread out. A
            // round that changes nothing ends the loop even if usage is still above the pool.
            bool changed = true;
            while (changed && usage > pool) {
                changed = false;
                for (size_t k = 0; k < order.size() && usage > pool; ++k)
                    changed |= lower_one(order[k]);
            }
        }
        // Requests lowered to the level already held need no read. pass then clears them to 0.
        for (u32 i : lists[QUEUED].entries)
            if (i != NONE && slots[i].requested == slots[i].level) move(i, RESIDENT);
        for (u32 i = 0; i < slots.size(); ++i) {
            Slot &s = slots[i];
            s.keep_alive = s.keep_alive > DT ? s.keep_alive - DT : 0.0f;
            if (s.keep_alive == 0.0f && s.level != s.base_level) s.requested = s.base_level, move(i, QUEUED);
        }
    }
    // Starts a read for the missing mips, or goes straight to applying when the request needs
    // none. A slot that finds no free read or no staging room stays queued and is tried again in a
    // later frame.
    void start(u32 i) {
        Slot &s = slots[i];
        s.requested = std::clamp(s.requested, s.base_level, s.max_level);
        if (s.requested <= s.level) {
            move(i, APPLYING);
            return;
        }
        // The mips between the two levels are adjacent in the table. Going from level 4 to 6 reads
        // mips 1 and 2, which is 20480 bytes from offset 65536.
        const u32 first = s.mips[s.max_level - s.requested].offset;
        const TextureStreamer::MipEntry &last = s.mips[s.max_level - s.level - 1];
        const u32 size = last.offset + last.size - first;
        free_staging(s);
        // The read limit is reached before the staging runs out: 50 full reads take 50 * 84 = 4200
        // of the 16384 units.
        if (in_flight >= IN_FLIGHT || !allocate(size, s)) return;
        move(i, READING);
        s.request = ++reads;
        ++in_flight;
        s.counted = true;
    }
    void pass() {
        for (u32 i : lists[RESIDENT].entries) {
            if (i == NONE) continue;
            Slot &s = slots[i];
            if (s.requested == s.level)
                s.requested = 0;
            else if (s.requested != 0)
                move(i, QUEUED);
        }
        // Copied out first because start moves slots between lists. The order is the reverse of
        // the budget's: most recently wanted first, then largest.
        order.clear();
        for (u32 i : lists[QUEUED].entries)
            if (i != NONE) order.push_back(i);
        // Ties keep their place in the list.
        std::stable_sort(order.begin(), order.end(), [this](u32 a, u32 b) {
            return slots[a].keep_alive > slots[b].keep_alive ||
                   (slots[a].keep_alive == slots[b].keep_alive && slots[a].area > slots[b].area);
        });
        for (u32 i : order)
            start(i);
        for (u32 i : lists[READING].entries)
            if (i != NONE) benchmark::DoNotOptimize(never_done(nullptr, slots[i].request));
        for (u32 i : lists[APPLYING].entries) {
            if (i == NONE) continue;
            Slot &s = slots[i];
            Realloc r = {};
            const u32 skip = s.max_level - s.requested;
            r.to.width = std::max(FULL >> skip, 1u), r.to.height = std::max(FULL >> skip, 1u);
            r.to.mip_levels = s.requested;
            // One pointer for each mip gained. The staged bytes begin with mip skip, so offsets
            // are taken relative to it. The first test keeps the unsigned difference from wrapping
            // when a level is dropped.
            for (u32 k = 0; s.requested > s.level && k < s.requested - s.level; ++k)
                r.surfaces.push_back(buffer.data() + s.range_offset +
                                     (s.mips[skip + k].offset - s.mips[skip].offset));
            reallocs.push_back(std::move(r));
            s.level = s.requested;
            s.requested = 0;
            move(i, RESIDENT);
        }
        reallocs.clear();
        // Runs after reallocs is cleared, since its surfaces point into the staging ranges given
        // back here.
        for (u32 i : lists[RESIDENT].entries)
            if (i != NONE && slots[i].range_first != NONE) free_staging(slots[i]);
        // Cleared at the very end, as the budget and the queue order both sort by it.
        for (Slot &s : slots)
            s.area = 0;
        publishing.clear();
        for (const Slot &s : slots)
            if (s.level != s.max_level) publishing.push_back(s.handle);
        std::sort(publishing.begin(), publishing.end());
        // The list is built and sorted outside the lock, which covers just the swap. The old
        // list's storage comes back in publishing for the next frame.
        std::lock_guard<std::mutex> l(lock);
        published.swap(publishing);
    }
    void frame(const std::vector<Draw> &draws) {
        for (const Draw &d : draws)
            note_visible(d);
        request_from_screen();
        policy();
        pass();
    }
};

// The two reach the same states and levels: the reference makes the decisions ours does.
bool same(const Ours &a, const Reference &b) {
    for (u32 i = 0; i < TEXTURES; ++i) {
        const TextureStreamer::Slot &s = a.streamer.slots[a.streamer.slot_of(0x40000000u | i)];
        const Reference::Slot &r = b.slots[i];
        if (s.state != r.state || s.level != r.level || s.requested != r.requested) return false;
    }
    // Also demands that the reads in flight are at their limit, so the timed frames start from a
    // full set.
    return a.streamer.in_flight == b.in_flight && a.streamer.in_flight == IN_FLIGHT;
}

u64 pool_size() {
    TextureStreamer::MipEntry mips[TextureStreamer::MAX_STREAMED];
    mip_table(mips);
    // Multiplied before dividing: 5000 * 86016 / 4 = 107520000 bytes.
    return u64(TEXTURES) *
           level_bytes_of(mips, STREAMED, BASE_LEVELS, BASE_LEVELS + STREAMED, BASE_LEVELS + STREAMED) / 4;
}

void ours(benchmark::State &state) {
    const std::vector<Draw> draws = make_draws();
    Ours o(pool_size());
    Reference check(pool_size());
    // Both sides see the same draws for the same number of frames, or their states could not be
    // compared.
    for (u32 f = 0; f < 3; ++f)
        o.frame(draws), check.frame(draws);
    if (!same(o, check)) state.SkipWithError("ours and the reference decided differently");
    for (auto _ : state)
        o.frame(draws);
}

void reference(benchmark::State &state) {
    const std::vector<Draw> draws = make_draws();
    Reference r(pool_size());
    // As many warm-up frames as in ours, so both are timed from the same point.
    for (u32 f = 0; f < 3; ++f)
        r.frame(draws);
    for (auto _ : state)
        r.frame(draws);
}

BENCHMARK(ours)->Name("streaming_frame_5000/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(reference)->Name("streaming_frame_5000/std_absl")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    return run_with_memory_globals(argc, argv);
}
