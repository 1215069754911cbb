/*
 * Keeps the list of registered worlds and carries their state from the main thread to the render
 * thread. Registration, state, particle and draw requests become commands whose payloads
 * dispatch_world_command copies out and carries out on the render thread; when rendering() is
 * false, state buffers are released and worlds deleted directly instead. The main-thread list,
 * worlds, is searched and changed under worlds_lock when worlds come, go or are updated, while the
 * command handlers keep a list of their own, render_thread_worlds. Recorded state travels by
 * exchange: hand_over gives the proxy a new buffer and passes the filled one on.
 */
#include "application/rendering/render_interface.h"
#include "application/rendering/render_world.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/render_world_view.h"
#include "engine/renderer/device/render_device.h"
#include "engine/renderer/device/swap_chain_backend.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/render_object.h"
#include "engine/renderer/resources/shader_manager.h"
#include "engine/scene/render_camera.h"

#include <cstring>

namespace tarrowen {

namespace {

// A buffer that took nothing since it was stamped this frame.
bool empty(const StateReflectionBuffer &b, u32 frame) {
    // With one stream in use, stream 0 holds all the updates there are, so checking it is enough.
    // A buffer stamped with an earlier frame does not count as empty even when nothing was written
    // to it: at frame 7, one stamped 6 is still exchanged.
    return b.streams_in_use == 1 && b.update_streams[0]->size == 0 && b.create_stream.size == 0 &&
           b.destroy_stream.size == 0 && b.id == frame;
}

void destroy_proxy(Allocator &a, RenderWorldProxy *proxy) {
    make_delete(a, proxy);
}

struct ReloadShaders {
    RenderWorld *world;
    ShaderManager *shaders;
};

// Two 8-byte pointers; a new member, or a target with 4-byte pointers, stops the build here.
static_assert(sizeof(ReloadShaders) == 16); // the data of a render-thread call

void reload_world_shaders(void *data) {
    ReloadShaders r;
    memcpy(&r, data, sizeof r);
    r.world->reload_shaders(r.shaders);
}

} // namespace

void RenderInterface::reload_shaders_of_worlds() {
    for (const WorldEntry &e : worlds) {
        const ReloadShaders r = {e.render_world, shader_manager};
        if (rendering())
            run_on_render_thread(reload_world_shaders, &r);
        else
            e.render_world->reload_shaders(shader_manager);
    }
}

// The render flag is fixed here from `excluded` and the proxy's setting. With 0 the world stays
// listed, but hand_over releases its buffers unapplied, and draw and particle requests for it are
// dropped.
void RenderInterface::register_world(World *world, RenderWorld *rw, RenderWorldProxy *proxy, bool excluded,
                                     const char *name) {
    if (name) {
        strncpy(rw->name, name, sizeof rw->name - 1);
        // strncpy writes no terminator when the name fills the whole count, so the last byte is
        // set by hand. A null name leaves rw->name as it was.
        rw->name[sizeof rw->name - 1] = 0;
    }
    rw->proxy = proxy;
    const u8 render = !excluded && proxy->rendering_enabled ? 1 : 0;
    {
        ScopedLock l(worlds_lock);
        worlds.push_back({world, rw, proxy, render});
    }
    if (rendering()) send(RENDER_COMMAND_REGISTER_WORLD, RegisterWorldPayload{world, rw});
}

// Ownership of the render world and its proxy ends here: the render thread deletes both when it
// handles the command, or they are deleted on the spot when there is no rendering. An unknown
// world changes nothing.
void RenderInterface::unregister_world(World *world) {
    // Passes on what was recorded since the last exchange, while the world can still be found in
    // the list. It takes worlds_lock itself, so it stays outside the locked block below.
    update_world_state(world, 0.0, 0.0f);
    WorldEntry entry = {};
    bool found = false;
    {
        ScopedLock l(worlds_lock);
        for (u32 i = 0; i < worlds.size(); ++i) {
            if (worlds[i].world != world) continue;
            entry = worlds[i];
            // The last entry fills the gap, so the order of the list is not kept.
            worlds[i] = worlds.back();
            worlds.pop_back();
            found = true;
            break;
        }
    }
    if (!found) return;
    if (rendering()) {
        send(RENDER_COMMAND_UNREGISTER_WORLD, UnregisterWorldPayload{entry.render_world, entry.proxy});
    } else {
        Allocator &a = *this;
        make_delete(a, entry.render_world);
        destroy_proxy(a, entry.proxy);
    }
}

// Takes no lock itself, since update_world_states calls it with worlds_lock held. The buffer
// belongs to the receiver once it is sent; the render thread releases it after applying it.
void RenderInterface::hand_over(WorldEntry &entry, double time, float time_step) {
    RenderWorldProxy &proxy = *entry.proxy;
    StateReflectionBuffer *old = proxy.current;
    if (!old || empty(*old, frame_number)) return;
    // The proxy gets its new buffer before the old one is sent, so later records never go into a
    // buffer the render thread may be reading.
    proxy.current = entry.render_world->acquire_buffer(frame_number);
    if (rendering() && entry.render) {
        send(RENDER_COMMAND_UPDATE_WORLD_STATE,
             UpdateWorldStatePayload{&proxy, entry.render_world, old, time, time_step, entry.render, 1});
    } else {
        entry.render_world->release_buffer(old);
    }
}

void RenderInterface::update_world_state(World *world, double time, float time_step) {
    WorldEntry entry = {};
    {
        ScopedLock l(worlds_lock);
        for (const WorldEntry &e : worlds)
            if (e.world == world) entry = e;
    }
    if (entry.world) hand_over(entry, time, time_step);
}

void RenderInterface::update_world_states() {
    ScopedLock l(worlds_lock);
    // Each world's own frame_time is sent back with a step of zero, so its state is applied
    // without moving its clock.
    for (WorldEntry &e : worlds)
        hand_over(e, e.render_world->frame_time, 0.0f);
}

void RenderInterface::render_world(World *world, u32 camera, u32 shadow_cull_camera, u32 viewport,
                                   u32 shading_environment, float aspect_ratio, u64 window) {
    if (!rendering()) return;
    WorldEntry entry = {};
    {
        ScopedLock l(worlds_lock);
        for (const WorldEntry &e : worlds)
            if (e.world == world) entry = e;
    }
    // Only a listed world with rendering off is dropped here. For a world that is not listed the
    // command still goes out with a null render world, which render_view takes as a request for
    // the swap chain alone.
    if (entry.world && !entry.render) return;
    if (shadow_cull_camera == RenderObjectReference::NOT_REGISTERED) shadow_cull_camera = camera;
    send(RENDER_COMMAND_RENDER_WORLD,
         RenderWorldPayload{entry.render_world, camera, shadow_cull_camera, viewport, shading_environment,
                            aspect_ratio, nullptr, window});
}

// The counter rises only when a command is sent, so the update numbers the render thread sees for
// a world have no gaps from skipped calls.
void RenderInterface::update_world_particles(World *world) {
    if (!rendering()) return;
    ScopedLock l(worlds_lock);
    for (const WorldEntry &e : worlds)
        if (e.world == world && e.render)
            send(RENDER_COMMAND_UPDATE_PARTICLES,
                 UpdateParticlesPayload{e.render_world, ++world->particle_updates});
}

void RenderInterface::render_view(const RenderWorldPayload &p, u32 swap_chain) {
    if (!p.render_world) return; // a request only for the swap chain
    ViewRequest request = {};
    request.device = device;
    request.camera = p.camera;
    request.explicit_camera = static_cast<const RenderCamera *>(p.explicit_camera);
    request.shadow_cull_camera = p.shadow_cull_camera;
    request.viewport = p.viewport;
    request.shading_environment = p.shading_environment;
    request.global_resources = global_resources;
    // The lambda captures nothing and so converts to a plain function pointer; the interface it
    // needs travels beside it as templates_user.
    request.find_template = [](const void *self, IdString32 name) {
        return static_cast<const RenderInterface *>(self)->find_viewport_template(name);
    };
    request.templates_user = this;
    request.layer_manager = layer_manager;
    request.generators = generators;
    request.settings = render_globals::initialized() ? &render_globals::settings() : nullptr;
    // A missing shader manager and an unknown context name both give a negative index, which
    // becomes NONE rather than a huge unsigned number.
    const i32 index = shader_manager ? shader_manager->context_index(IdString32("default").id()) : -1;
    request.default_context = index < 0 ? ViewRequest::NONE : u32(index);
    request.swap_chain = swap_chain;
    request.aspect = p.aspect_ratio;
    request.streaming = streaming;
    if (swap_chains)
        swap_chains->back_buffer_size(swap_chain, request.back_buffer_width, request.back_buffer_height);
    static_cast<RenderWorld *>(p.render_world)->render_view(request);
}

// Returns true when the command is finished here, and false when it is not a world command or when
// dispatch_command still has its own part to do, as with the begin and end of a frame.
bool RenderInterface::dispatch_world_command(const RenderCommandHeader &record) {
    // The payload lies directly behind the header. Each case copies it into a local struct, which
    // is valid whatever the alignment of the bytes.
    const u8 *payload = reinterpret_cast<const u8 *>(&record) + sizeof(RenderCommandHeader);
    switch (record.id) {
    case RENDER_COMMAND_REGISTER_WORLD: {
        RegisterWorldPayload p;
        memcpy(&p, payload, sizeof p);
        RenderWorld *rw = static_cast<RenderWorld *>(p.render_world);
        // The world's own debug-drawing resources are made with it.
        RenderResourceContext *context = device ? device->allocate_resource_context(true) : nullptr;
        rw->init_render_thread(context);
        // Without a device the world is still initialised, with a null context, and there is
        // nothing to submit.
        if (context) {
            device->update_resources(1, &context);
            device->release_resource_context(context, true);
        }
        render_thread_worlds.push_back(rw);
        return true;
    }
    case RENDER_COMMAND_UNREGISTER_WORLD: {
        UnregisterWorldPayload p;
        memcpy(&p, payload, sizeof p);
        RenderWorld *rw = static_cast<RenderWorld *>(p.render_world);
        // The world leaves the list before it is deleted, or the next begin or end of a frame
        // would reach freed memory.
        for (u32 i = 0; i < render_thread_worlds.size(); ++i) {
            if (render_thread_worlds[i] != rw) continue;
            render_thread_worlds[i] = render_thread_worlds.back();
            render_thread_worlds.pop_back();
            break;
        }
        RenderResourceContext *context = device->allocate_resource_context(true);
        // Runs before the delete below, while the world still exists to put the release of its
        // resources into the context.
        rw->shutdown_render_thread(context);
        if (context) {
            device->update_resources(1, &context);
            device->release_resource_context(context, true);
        }
        make_delete(*static_cast<Allocator *>(this), rw);
        destroy_proxy(*this, static_cast<RenderWorldProxy *>(p.proxy));
        return true;
    }
    case RENDER_COMMAND_UPDATE_WORLD_STATE: {
        UpdateWorldStatePayload p;
        memcpy(&p, payload, sizeof p);
        RenderWorld *rw = static_cast<RenderWorld *>(p.render_world);
        StateReflectionBuffer *buffer = static_cast<StateReflectionBuffer *>(p.buffer);
        // Step and time are set first, so apply already sees those of the state it is applying.
        rw->frame_delta_time = p.time_step;
        rw->frame_time = p.time;
        RenderResourceContext *contexts[2] = {device->allocate_resource_context(true),
                                              device->allocate_resource_context(true)};
        rw->apply(*buffer, contexts, device);
        // The contexts are submitted in array order, the first before the second; one that could
        // not be allocated is skipped.
        for (RenderResourceContext *c : contexts) {
            if (!c) continue;
            device->update_resources(1, &c);
            device->release_resource_context(c, true);
        }
        // Released only now because apply reads from it; from here acquire_buffer may give it out
        // again.
        rw->release_buffer(buffer);
        return true;
    }
    case RENDER_COMMAND_UPDATE_PARTICLES: {
        UpdateParticlesPayload p;
        memcpy(&p, payload, sizeof p);
        RenderResourceContext *context = device ? device->allocate_resource_context(true) : nullptr;
        static_cast<RenderWorld *>(p.render_world)->update_particles(context, p.update);
        if (context) {
            device->update_resources(1, &context);
            device->release_resource_context(context, true);
        }
        return true;
    }
    case RENDER_COMMAND_BEGIN_FRAME: {
        // The frame number comes with the command: the main thread moves its counter on at once.
        BeginFramePayload p;
        memcpy(&p, payload, sizeof p);
        // Previous poses are the ones the last frame was drawn with.
        for (RenderWorld *rw : render_thread_worlds) {
            rw->render_frame = p.frame;
            rw->store_previous_poses();
        }
        return false; // the frame itself begins in dispatch_command
    }
    case RENDER_COMMAND_END_FRAME:
        // Immediate GUIs are emptied once the frame drew them: the worlds' state for the next frame
        // is applied before its begin-frame command, so emptying them there would lose it.
        for (RenderWorld *rw : render_thread_worlds) {
            RenderResourceContext *context = device->allocate_resource_context(true);
            rw->update_guis(context);
            if (context) {
                device->update_resources(1, &context);
                device->release_resource_context(context, true);
            }
        }
        return false; // the frame ends in dispatch_command
    default:
        return false;
    }
}

} // namespace tarrowen
