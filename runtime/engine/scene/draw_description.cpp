/*
 * Manages a draw header and its resource heads as one memory block, reading size, list offset and
 * count from words in the header itself. Growing can move the block, so callers must continue with
 * the pointer add_resource returns.
 */
#include "engine/scene/draw_description.h"

#include "engine/renderer/device/render_context.h"
#include "foundation/memory/allocator.h"
#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

namespace draw_description {

namespace {

u32 word(const u8 *d, u32 offset) {
    return load_unaligned<u32>(d, offset);
}

void set_word(u8 *d, u32 offset, u32 v) {
    store_unaligned(d, offset, v);
}

} // namespace

u8 *allocate(Allocator &a, u32 heads) {
    const u32 size = HEADER_SIZE + 8 * heads;
    u8 *d = static_cast<u8 *>(a.allocate(size, 4).pointer);
    if (!d) return nullptr;
    memset(d, 0, size);
    set_word(d, DRAW_RESOURCE_LIST_OFFSET, HEADER_SIZE);
    set_word(d, DRAW_SIZE, size);
    return d;
}

u32 resource_count(const u8 *d) {
    return word(d, DRAW_RESOURCE_COUNT);
}

RenderResource *resources(u8 *d) {
    return reinterpret_cast<RenderResource *>(d + word(d, DRAW_RESOURCE_LIST_OFFSET));
}

const RenderResource *resources(const u8 *d) {
    return reinterpret_cast<const RenderResource *>(d + word(d, DRAW_RESOURCE_LIST_OFFSET));
}

u8 *add_resource(Allocator &a, u8 *d, RenderResource head) {
    const u32 count = resource_count(d);
    const u32 size = word(d, DRAW_SIZE);
    const u32 list = word(d, DRAW_RESOURCE_LIST_OFFSET);
    // Signed 64-bit arithmetic keeps the subtraction from wrapping. A block made for one head has
    // size 120; with that head used, 120 - 112 - 8 = 0 is below 8, so it grows to 112 + 8 * 3 =
    // 136.
    if (i64(size) - i64(list) - 8 * i64(count) < 8) {
        const u32 new_size = HEADER_SIZE + 8 * (count + 2);
        u8 *moved = static_cast<u8 *>(a.allocate(new_size, 4).pointer);
        // The old block comes back without the new head; only the unchanged count tells.
        if (!moved) return d;
        memset(moved, 0, new_size);
        memcpy(moved, d, HEADER_SIZE + 8 * count);
        set_word(moved, DRAW_SIZE, new_size);
        a.deallocate(d);
        d = moved;
    }
    memcpy(d + word(d, DRAW_RESOURCE_LIST_OFFSET) + 8 * count, &head, 8);
    set_word(d, DRAW_RESOURCE_COUNT, count + 1);
    return d;
}

void remove_resource(u8 *d, u32 handle) {
    RenderResource *list = resources(d);
    const u32 count = resource_count(d);
    u32 kept = 0;
    // Compacts in place. The block keeps its size, so later additions reuse the freed slots.
    for (u32 i = 0; i < count; ++i)
        if (list[i].handle != handle) list[kept++] = list[i];
    set_word(d, DRAW_RESOURCE_COUNT, kept);
}

} // namespace draw_description

} // namespace tarrowen
