#pragma once

#include "engine/renderer/resources/render_resource.h"
#include "engine/renderer/resources/texture_resource.h"
#include "foundation/collection/array.h"
#include "foundation/collection/hash_map.h"
#include "foundation/memory/heap_allocator.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class RenderResourceContext;

// Where a streamed texture's top mips are read from: a range of the resource's streamable data.
// The engine reads through the resource manager and the file queue; tests give their own.
struct TextureStreamSource {
    void *user;
    // Starts reading `size` bytes at `offset`; 0 when the read cannot start.
    u32 (*open)(void *user, u64 name, u32 offset, u32 size);
    bool (*is_done)(void *user, u32 request);
    // Copies up to `size` bytes of a finished read, starting at `at`; the bytes copied (fewer only
    // when the read failed or came short).
    u32 (*read)(void *user, u32 request, u32 at, void *destination, u32 size);
    void (*release)(void *user, u32 request);
};

// The first 48 bytes of a texture description: what a reallocation copies.
struct TextureHead {
    RenderResource resource;
    u32 format, image_kind, word, width, height, layers, mip_levels;
    u8 srgb;
    u64 name;
};
static_assert(sizeof(TextureHead) == 48);

// Streams the top mips of registered textures in and out, one step of each texture's state machine
// per frame on the render thread. What level each texture should reach is set by requests and by
// the streaming policy (resource_streaming_manager.h). The streamer is its own named heap
// ("texture_streamer_allocator"): its arrays, staging buffer and posted requests live in it and go
// with it.
class TextureStreamer : public HeapAllocator {
public:
    enum : u32 { QUEUED, READING, COPYING, APPLYING, RESIDENT, STATE_COUNT };
    enum : u32 { MAX_STREAMED = 16, UNIT = 1024, NONE = 0xFFFFFFFFu };
    static constexpr float KEEP_ALIVE = 90.0f;

    struct MipEntry {
        u32 offset, size;
    };
    struct StagingRange {
        u32 offset, first, end;
    };
    struct FreeRange {
        u32 first, end;
    };
    struct Registration {
        u32 streamable; // D
        u32 full_width, full_height;
        MipEntry mips[MAX_STREAMED]; // entry 0 is the largest mip
        TextureHead base;
    };
    // One streamed texture; slots are reused. What the policy reads every frame comes first, in
    // one cache line: it walks every slot.
    struct Slot {
        u8 active;
        u8 failed;    // a read failed: the screen request leaves it alone until a script request
        u8 counted;   // its staging holds an unfinished read (counted in flight)
        u8 too_large; // a level of it cannot fit the staging buffer (said once)
        u32 base_level, streamable, max_level, level, requested; // E, D, A, B, C
        float keep_alive;
        u32 state, position;
        u32 full_width, full_height;
        MipEntry mips[MAX_STREAMED];
        TextureHead base, current;
        u32 source_request; // while reading or copying
        u8 *staging;
        u32 copied, total;
        // The level the staged piece reaches: the request, or below it when the levels up to
        // the request do not fit the staging buffer at once (the rest follow in later pieces).
        u32 piece;
        StagingRange range;
    };
    // How large a slot's texture was drawn this frame: the largest instance's screen area and
    // half extents, and whether it was seen at all. Apart from the slots, so that noting every
    // draw of a frame walks 16 bytes a texture rather than the whole slot.
    struct ScreenSize {
        float area, seen, half_width, half_height;
    };
    // A state's slots; a removed entry becomes NONE and its position is reused.
    struct List {
        explicit List(Allocator &a) : entries(a), free_positions(a) {}
        Array<u32> entries;
        Array<u32> free_positions;
    };

    TextureStreamer(u32 buffer_size, u32 max_textures, const TextureStreamSource &source);
    ~TextureStreamer() override;
    TextureStreamer(const TextureStreamer &) = delete;
    TextureStreamer &operator=(const TextureStreamer &) = delete;

    // The registration of a loaded texture from its streaming header.
    static void registration_of(const TextureStreamingHeader &header, const TextureDescription &texture,
                                Registration &out);
    // Mip-table entries that are not contiguous end the process naming the texture.
    void register_texture(const Registration &registration);
    void unregister_texture(u32 handle);

    // The per-frame pass: requeue_changed, update (records into the context), then, once the
    // context is submitted, release_staging.
    void requeue_changed();
    void update(RenderResourceContext &rc);
    void release_staging();

    void set_requested_level(u64 name, u32 level);
    void request_levels_for_textures(const u32 *handles, u32 count);
    void request_highest_levels();
    void flush_streamed_textures();
    void flush_staging();

    // Bytes of the streamed mips up to level `level` (0 at the base level).
    static u32 level_bytes(const Slot &s, u32 level) {
        if (level <= s.base_level) return 0;
        const MipEntry &last = s.mips[s.streamable - 1];
        return last.offset + last.size - s.mips[s.max_level - level].offset;
    }
    void requeue(u32 slot) { move(slot, QUEUED); }
    // Leaves the slot's state (releasing a read in flight) and enters `state`.
    void move(u32 slot, u32 state);
    // The slot of a render resource handle, or NONE. Inline: the policy asks once a drawn texture.
    u32 slot_of(u32 handle) const {
        const u32 i = by_handle.find(handle);
        return i == HASH_MAP_END ? NONE : by_handle.entries[i].value;
    }
    u32 pending() const; // textures queued, reading, copying or applying
    // A read of some texture is on its way.
    bool reading() const { return lists[READING].entries.size() > lists[READING].free_positions.size(); }
    // Any thread: false when one of the handles is a streamed texture below its full level as of
    // the end of the last pass (one frame old at most).
    bool all_levels_loaded(const u32 *handles, u32 count);
    // First fit in the staging buffer's free ranges; the slot's range is freed and merged back.
    bool allocate_staging(u32 bytes, StagingRange &out);
    void free_staging(Slot &s);

    Allocator *allocator; // this heap
    TextureStreamSource source;
    Array<Slot> slots;
    Array<ScreenSize> screen; // by slot, as `slots`
    Array<u32> free_slots;
    HashMap<u32, u32> by_handle;
    List lists[STATE_COUNT];
    u8 *buffer;
    u32 buffer_size, units;
    Array<FreeRange> free_ranges;
    u32 max_textures, in_flight;
    // Bumped whenever a texture moves on (a read starts, finishes or copies, levels are applied,
    // a texture gives up): a pass that leaves it as it was, with no read on its way, made no
    // progress, and repeating it would do the same.
    u32 steps;
    // Scratch for the queued and budget sorts: the keys beside the slot, so that sorting reads a
    // small contiguous array, not the table; `sequence` (the place in the list sorted) breaks ties,
    // keeping equal textures in their order.
    struct SortKey {
        float keep_alive, area;
        u32 slot, sequence;
    };
    Array<SortKey> order;
    // Handles of the textures below their full level, sorted, published at the end of each pass:
    // other threads never read the table the render thread grows.
    Array<u32> publishing, published;
    Mutex published_lock;

private:
    void enter(u32 slot, u32 state);
    void leave(u32 slot);
    void start(u32 slot);
    void poll_reading();
    void copy();
    void apply(RenderResourceContext &rc);
    void fail(u32 slot);
    void give_up_too_large(u32 slot, u32 level);
    void publish_levels();
};

} // namespace tarrowen
