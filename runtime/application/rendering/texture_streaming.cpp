/*
 * Connects the rest of the engine to the texture streamer. Loader hooks and the request functions
 * pack their data into a `StreamerCall` and post it to the render thread, where a matching
 * `render_` function carries it out. What does not fit the call's one argument goes into a block
 * from the streamer's heap, freed by the function that receives it. `all_levels_loaded` posts
 * nothing and answers from the streamer's published list. `RenderInterface` owns the streamer and
 * its reads and runs the passes.
 */
#include "application/rendering/texture_streaming.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/texture_stream_reads.h"
#include "application/rendering/texture_streamer.h"
#include "application/unit/unit.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/resources/dds_image.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/error_context.h"

#include <cstring>

namespace tarrowen {

namespace {

// Command-28 data: the streamer and what the call needs.
struct StreamerCall {
    TextureStreamer *streamer;
    // Holds a handle, a name, a function number or a pointer to a heap block. Nothing in the call
    // says which, so each poster must be paired with the right `render_` function.
    u64 argument;
};

// Takes over the block made by `post_register` and frees it once the slot has its own copy.
void render_register(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    TextureStreamer::Registration *r = reinterpret_cast<TextureStreamer::Registration *>(c->argument);
    c->streamer->register_texture(*r);
    c->streamer->allocator->deallocate(r);
}

// A handle that was never registered, as when streaming was inactive at load, finds no slot and is
// ignored.
void render_unregister(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    c->streamer->unregister_texture(u32(c->argument));
}

// NONE lies above every real level, so the streamer clamps it to the texture's full level.
void render_request_full(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    c->streamer->set_requested_level(c->argument, TextureStreamer::NONE);
}

RenderInterface &owner(void *streamer_hooks) {
    return *static_cast<RenderInterface *>(streamer_hooks);
}

// The registration is filled in on the calling thread, so the render thread reads this copy and
// not the loader's header and image.
void post_register(void *ri, const TextureStreamingHeader &h, IdString64, u32, const DDSImage &t) {
    if (!texture_streaming_active) return;
    RenderInterface &r = owner(ri);
    TextureStreamer::Registration *reg =
        make_new<TextureStreamer::Registration>(*r.texture_streamer->allocator);
    TextureStreamer::registration_of(h, t, *reg);
    const StreamerCall c = {r.texture_streamer, u64(reinterpret_cast<uintptr_t>(reg))};
    r.run_on_render_thread(render_register, &c);
}

void post_unregister(void *ri, const DDSImage &t) {
    RenderInterface &r = owner(ri);
    const StreamerCall c = {r.texture_streamer, t.resource.handle};
    r.run_on_render_thread(render_unregister, &c);
}

// Goes by name and not by handle, so each active slot with this texture's name is raised.
void post_full_levels(void *ri, const DDSImage &t) {
    RenderInterface &r = owner(ri);
    const StreamerCall c = {r.texture_streamer, t.name};
    r.run_on_render_thread(render_request_full, &c);
}

// A name and a level do not fit one 64-bit argument together, so they travel in a heap block that
// `render_request_level` deletes.
struct LevelRequest {
    u64 name;
    u32 level;
};

void render_request_level(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    LevelRequest *request = reinterpret_cast<LevelRequest *>(c->argument);
    c->streamer->set_requested_level(request->name, request->level);
    make_delete(*c->streamer->allocator, request);
}

// The list: its count, then the handles.
void render_request_levels(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    u32 *list = reinterpret_cast<u32 *>(c->argument);
    c->streamer->request_levels_for_textures(list + 1, list[0]);
    c->streamer->allocator->deallocate(list);
}

// A value without a case does nothing.
void render_call(void *data) {
    const StreamerCall *c = static_cast<const StreamerCall *>(data);
    switch (texture_streaming::StreamerFunction(c->argument)) {
    case texture_streaming::HIGHEST_LEVELS:
        c->streamer->request_highest_levels();
        break;
    case texture_streaming::FLUSH_TEXTURES:
        c->streamer->flush_streamed_textures();
        break;
    case texture_streaming::FLUSH_STAGING:
        c->streamer->flush_staging();
        break;
    }
}

} // namespace

namespace texture_streaming {

void request_mip_level(RenderInterface &ri, u64 name, u32 level) {
    if (!ri.texture_streamer) return;
    LevelRequest *request =
        make_new<LevelRequest>(*ri.texture_streamer->allocator, LevelRequest{name, level});
    const StreamerCall c = {ri.texture_streamer, u64(reinterpret_cast<uintptr_t>(request))};
    ri.run_on_render_thread(render_request_level, &c);
}

// The handles are copied, so the caller's array is free to go once this returns.
void request_levels(RenderInterface &ri, const u32 *handles, u32 count) {
    if (!ri.texture_streamer || count == 0) return;
    // Handles 5 and 9 become the list 2, 5, 9 in 12 bytes. The count is widened before one is
    // added, so the size cannot wrap at 32 bits.
    u32 *list = static_cast<u32 *>(ri.texture_streamer->allocator->allocate(4 * (u64(count) + 1), 4).pointer);
    list[0] = count;
    memcpy(list + 1, handles, 4 * u64(count));
    const StreamerCall c = {ri.texture_streamer, u64(reinterpret_cast<uintptr_t>(list))};
    ri.run_on_render_thread(render_request_levels, &c);
}

void call_streamer(RenderInterface &ri, StreamerFunction function) {
    if (!ri.texture_streamer) return;
    const StreamerCall c = {ri.texture_streamer, u64(function)};
    ri.run_on_render_thread(render_call, &c);
}

// Without a streamer there is nothing to wait for, so the answer is true.
bool all_levels_loaded(RenderInterface &ri, const u32 *handles, u32 count) {
    return !ri.texture_streamer || ri.texture_streamer->all_levels_loaded(handles, count);
}

// Appends to `out` without clearing it. A texture used by several materials is listed once per
// use, which the requests and the loaded check both accept.
void streamed_textures(const Array<MeshObject *> &meshes, Array<u32> &out) {
    for (const MeshObject *mesh : meshes)
        for (const Material *m : mesh->materials)
            if (m)
                for (const MaterialTexture &t : m->textures) {
                    const u32 handle = texture_handle(t.texture);
                    if (t.texture && render_resource_handle::is_streamed(handle)) out.push_back(handle);
                }
}

// The handles live in temporary memory that ends with this function; `request_levels` has made its
// own copy by then.
void request_all_mips_for_unit(RenderInterface &ri, const Unit *unit) {
    if (!unit) return;
    ErrorContextScope context("unit", unit->resource ? unit->resource->name : IdString64());
    TempAllocator512 temp;
    Array<u32> handles(temp);
    streamed_textures(unit->meshes, handles);
    request_levels(ri, handles.data(), handles.size());
}

// A null unit, or one without streamed textures, counts as loaded, so that waiting on it ends at
// once.
bool is_all_mips_loaded_for_unit(RenderInterface &ri, const Unit *unit) {
    if (!unit) return true;
    TempAllocator512 temp;
    Array<u32> handles(temp);
    streamed_textures(unit->meshes, handles);
    return all_levels_loaded(ri, handles.data(), handles.size());
}

} // namespace texture_streaming

// The reads come first because the streamer's source points at them. The hooks are set last, when
// the streamer they post to exists.
void RenderInterface::create_texture_streamer() {
    texture_reads = make_new<TextureStreamReads>(*this, *this, setup.resource_manager);
    texture_streamer = make_new<TextureStreamer>(*this, u32(streaming->buffer_size), streaming->max_textures,
                                                 texture_reads->source());
    streaming->streamer = texture_streamer;
    texture_streamer_hooks.streamer = this;
    texture_streamer_hooks.register_texture = post_register;
    texture_streamer_hooks.unregister_texture = post_unregister;
    texture_streamer_hooks.start_streaming = post_full_levels;
}

// The streamer goes first: its destructor releases open reads through `texture_reads`. The null
// pointers make a second call, and later requests through `texture_streaming`, return early.
void RenderInterface::destroy_texture_streamer() {
    if (!texture_streamer) return;
    make_delete(*this, texture_streamer);
    make_delete(*this, texture_reads);
    texture_streamer = nullptr;
    texture_reads = nullptr;
    streaming->streamer = nullptr;
}

// Render thread, at the end of a frame: the policy and the streamer's pass, repeated while an
// immediate flush is asked and anything is still on its way. A repeated pass frees and reuses its
// staging and the textures it replaced within the frame, so each waits for the GPU's copies first.
// A pass that moved nothing on, with no read on its way, ends the repeats: what is left waits for
// what no pass of this frame can give (staging space, a read slot) and tries again next frame.
// The frame's time passes in its first pass only: repeats while a slow read is on its way would
// otherwise age the textures out of their requests and drop the read.
void RenderInterface::run_texture_streaming(float time_step) {
    if (!texture_streamer) return;
    for (float passing = time_step;; passing = 0.0f) {
        // Taken before the pass and compared for equality after it, so only a change matters, not
        // the counter's size.
        const u32 steps = texture_streamer->steps;
        RenderResourceContext *rc = device->allocate_resource_context(true);
        streaming->frame(passing, *rc);
        device->update_resources(1, &rc);
        if (flush_streaming) device->wait_for_gpu_idle();
        device->release_resource_context(rc, true);
        // Comes after `update_resources`, since the recorded surfaces point into the staging that
        // is freed here.
        texture_streamer->release_staging();
        if (!flush_streaming || texture_streamer->pending() == 0) return;
        // An open read keeps the loop polling even when nothing moved. Without one, an unchanged
        // count means another pass would do the same again, for example when a queued texture
        // finds no staging.
        if (texture_streamer->steps == steps && !texture_streamer->reading()) return;
    }
}

} // namespace tarrowen
