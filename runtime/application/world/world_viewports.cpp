/*
 * Creates viewports together with a render-side twin, passes them on to the render stream and
 * destroys both again. Registration returns an id and a stream pointer; the viewport stores them,
 * and destruction rebuilds the reference from them.
 */
#include "application/rendering/render_world_proxy.h"
#include "application/script/lua_environment.h"
#include "application/script/script_data.h"
#include "application/world/world.h"
#include "engine/renderer/render_world_services.h"
#include "engine/renderer/viewport.h"

#include <cstring>

namespace tarrowen {

namespace {

enum : u32 { REFLECT_VIEWPORT = 1 };

void *make_viewport_twin(void *source, StateReflectionBuffer &buffer) {
    // The buffer's owner supplies the render allocator, which both holds the twin and serves its
    // own allocations.
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderViewport>(world.render_allocator(), *static_cast<Viewport *>(source),
                                    world.render_allocator());
}

RenderObjectReference reference_of(const Viewport &v) {
    RenderObjectReference r;
    r.id = v.render_handle;
    r.buffer = const_cast<StateReflectionStream **>(v.state_writer);
    return r;
}

} // namespace

Viewport *World::create_viewport(const ViewportTemplate &t, IdString32 template_name) {
    Viewport *v = make_new<Viewport>(allocator, t, allocator);
    v->template_name = template_name;
    RenderObjectReference r;
    proxy->register_object(r, Viewport::class_id, make_viewport_twin, v);
    v->render_handle = r.id;
    v->state_writer = r.buffer;
    if (viewports.size() == viewports.capacity()) viewports.reserve(viewports.capacity() * 2 + 10);
    viewports.push_back(v);
    return v;
}

bool World::destroy_viewport(Viewport *viewport) {
    u32 i = 0;
    while (i < viewports.size() && viewports[i] != viewport)
        ++i;
    // An unknown viewport is refused before anything has been released.
    if (i == viewports.size()) return false;
    script_data::release_references(viewport->script_data);
    if (lua_environment) lua_environment->forget_object(viewport);
    // The reference is read from the viewport, so this has to come before the delete.
    proxy->destroy_object(reference_of(*viewport));
    make_delete(allocator, viewport);
    viewports[i] = viewports.back();
    viewports.pop_back();
    return true;
}

void World::reflect_viewports() {
    StateReflectionStream *stream = proxy->current;
    // Without a current stream there is nowhere to write, and nothing is reflected.
    if (!stream) return;
    for (Viewport *v : viewports) {
        struct {
            u32 class_id, object;
            const Viewport *viewport;
        } payload = {Viewport::class_id, v->render_handle, v};
        // The record carries the viewport's address, not a copy of its state, and the 8-byte
        // alignment suits that pointer.
        memcpy(stream->update_stream(0).write(REFLECT_VIEWPORT, sizeof(payload), 8), &payload,
               sizeof(payload));
    }
}

} // namespace tarrowen
