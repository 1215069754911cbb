/*
 * Turns compiled texture data into a description with a render resource, and takes it down again.
 * load parses the DDS part, then the streaming header and category, lets skip_mips shrink both
 * header and description, and only then allocates the resource and registers a streamable texture
 * with the streamer. unload goes the other way: unregister, release the resource, delete the
 * description. The placeholder pair makes and deletes bare descriptions without touching the
 * archive or the context.
 */
#include "engine/renderer/resources/texture_resource.h"

#include "engine/renderer/render_globals.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "foundation/io/input_archive.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"

#include <cstring>

namespace tarrowen {
namespace texture_resource {

namespace {

DDSImage *new_description(Allocator &a, const IdString64 *name) {
    DDSImage *t = make_new<DDSImage>(a, a);
    t->format = PIXEL_FORMAT_UNKNOWN;
    t->name = name ? name->id() : 0;
    return t;
}

// The name is copied out first because the message needs it after the description is gone.
// Surfaces are not freed here, so a caller that has loaded them gives them back to the scratch
// allocator beforehand.
[[noreturn]] void corrupt(DDSImage *t, Allocator &a, const char *fault) {
    const IdString64 name(t->name);
    make_delete(a, t);
    TW_ERROR("Corrupt resource: the compiled `texture` data of `%s` %s", name.to_string(), fault);
}

// A level is dropped only while the halved sizes stay multiples of 4 from 8 up.
bool halvable(u32 width, u32 height) {
    // 16 passes (it becomes 8) and so does 24 (12), but 8 would become 4 and 12 would become 6, so
    // dropping stops there.
    const u32 w = width / 2, h = height / 2;
    return w >= 5 && h >= 5 && w % 4 == 0 && h % 4 == 0;
}

TextureStreamerHolder *streamer_of(void *holder) {
    TextureStreamerHolder *h = static_cast<TextureStreamerHolder *>(holder);
    return h && h->streamer ? h : nullptr;
}

} // namespace

// `dropped` runs on through both loops, so streamed levels use up the count before resident ones.
// With a count of 2, a streamed size of 1024x512 goes to 256x128 and no resident level is touched.
void skip_mips(DDSImage &t, TextureStreamingHeader &header, u32 count) {
    u32 dropped = 0;
    if (header.streamable) {
        while (dropped < count && halvable(header.streamed_width, header.streamed_height)) {
            header.streamed_width /= 2;
            header.streamed_height /= 2;
            if (header.streamed_levels) --header.streamed_levels;
            ++dropped;
        }
        if (dropped) {
            // The level table shifts along with the sizes, so entry 0 goes on matching the
            // streamed size. After 2 drops, 11 of the 13 entries move down and the last 2 become
            // zero.
            const u32 kept = TextureStreamingHeader::LEVEL_ENTRIES - dropped;
            memmove(header.levels[0], header.levels[dropped], 8 * u64(kept));
            memset(header.levels[kept], 0, 8 * u64(dropped));
        }
        if (header.streamed_levels == 0) header.streamable = 0;
    }
    u32 resident = 0;
    // A drop needs at least three levels, so this loop never leaves fewer than two.
    while (dropped < count && halvable(t.width, t.height) && t.mip_levels >= 3) {
        t.width /= 2;
        t.height /= 2;
        --t.mip_levels;
        ++dropped;
        ++resident;
    }
    // Clamped so that the unsigned subtractions below cannot wrap when there are fewer surfaces
    // than dropped levels.
    const u32 n = resident < t.surfaces.size() ? resident : t.surfaces.size();
    memmove(t.surfaces.data(), t.surfaces.data() + n, sizeof(void *) * u64(t.surfaces.size() - n));
    t.surfaces.resize(t.surfaces.size() - n);
}

void *load(void *holder, const IdString64 *name, InputArchive &archive, Allocator &a, void *context) {
    DDSImage *t = new_description(a, name);
    ErrorContextScope scope("Loading texture", IdString64(t->name));
    RenderResourceContext *rc = static_cast<RenderResourceContext *>(context);
    // Without a render context the archive stays unread and the handle is 0; unload skips its
    // release step for a null context too.
    if (!rc) {
        t->resource.handle = 0;
        return t;
    }
    // The surfaces live until the render thread has made the texture from them.
    if (const char *error = DDSImage::load(*t, archive, rc->scratch())) corrupt(t, a, error);

    TextureStreamingHeader header;
    u32 category;
    // One check covers the three steps below: 4 + 144 + 4 = 152 bytes.
    if (archive.remaining() < 4 + sizeof header + sizeof category) {
        rc->scratch().deallocate(const_cast<void *>(t->surfaces[0]));
        corrupt(t, a, "ends before its streaming header and category");
    }
    archive.skip(4);
    archive.read(header);
    archive.read(category);
    if (header.streamed_levels > TextureStreamingHeader::LEVEL_ENTRIES) {
        rc->scratch().deallocate(const_cast<void *>(t->surfaces[0]));
        corrupt(t, a, "streams more levels than its header lists");
    }
    t->category = category;

    const u32 skip = render_globals::initialized() ? render_globals::mip_skip(category) : 0;
    if (t->image_kind == IMAGE_KIND_2D && skip > 0) skip_mips(*t, header, skip);
    // Tested after skip_mips, which clears `streamable` when no streamed level is left.
    if (header.streamable) t->streaming = 1;
    rc->alloc(&t->resource);
    TextureStreamerHolder *streamer = streamer_of(holder);
    if (header.streamable && streamer) {
        streamer->register_texture(streamer->streamer, header, IdString64(t->name), category, *t);
        if (streamer->immediate) streamer->start_streaming(streamer->streamer, *t);
    }
    return t;
}

void unload(void *holder, void *texture, Allocator &a, void *context) {
    DDSImage *t = static_cast<DDSImage *>(texture);
    if (RenderResourceContext *rc = static_cast<RenderResourceContext *>(context)) {
        TextureStreamerHolder *streamer = streamer_of(holder);
        // The streamer lets go of the texture before its resource is released and its description
        // deleted.
        if (t->streaming && streamer) streamer->unregister_texture(streamer->streamer, *t);
        rc->dealloc(&t->resource);
    }
    make_delete(a, t);
}

void *load_placeholder(void *, const IdString64 *name, InputArchive &, Allocator &a, void *) {
    DDSImage *t = new_description(a, name);
    t->resource.handle = 0;
    return t;
}

void unload_placeholder(void *, void *texture, Allocator &a, void *) {
    make_delete(a, static_cast<DDSImage *>(texture));
}

} // namespace texture_resource
} // namespace tarrowen
