/*
 * Makes the world's line drawers and line objects, sends their lines to the renderer and destroys
 * them. `line_object_owners` maps each object to the drawer that made it, so later calls can find
 * the drawer and ignore objects they don't know. Lines reach rendering only through a drawer whose
 * reference is registered.
 */
#include "application/rendering/render_world_proxy.h"
#include "application/world/world.h"
#include "engine/renderer/render_line_object.h"

namespace tarrowen {

void World::make_line_drawers() {
    const IdString32 depth_tested("line_object"), over_everything("line_object:DEPTH_TEST_DISABLED");
    line_drawers[0] = make_new<LineObjectDrawer>(allocator, allocator, depth_tested, 0, 0.95f);
    line_drawers[1] = make_new<LineObjectDrawer>(allocator, allocator, over_everything, 0, 1.0f);
    line_drawers[2] = make_new<LineObjectDrawer>(allocator, allocator, over_everything, 1, 0.0f);
    // A world that is not drawn drops its pending records, twins and all: it registers nothing.
    if (proxy && !config.rendering_disabled)
        for (LineObjectDrawer *d : line_drawers)
            proxy->register_object(d->reference, LineObjectDrawer::class_id, RenderLineObject::make, d);
    // Objects 0 and 1 share the depth-tested drawer; objects 2 and 3 use drawers 2 and 1, in that
    // crossed order.
    line_objects[0] = create_line_object(*line_drawers[0]);
    line_objects[1] = create_line_object(*line_drawers[0]);
    line_objects[2] = create_line_object(*line_drawers[2]);
    line_objects[3] = create_line_object(*line_drawers[1]);
    for (u8 &sent : own_lines_sent)
        sent = 0;
}

void World::dispatch_own_line_objects() {
    for (u32 i = 0; i < 4; ++i) {
        LineObject *o = line_objects[i];
        // An object that has just become empty is dispatched once more, to clear its twin. With
        // lines in one frame and none in the next two, it is sent, sent empty, then skipped.
        if (o->lines.empty() && !own_lines_sent[i]) continue;
        dispatch_line_object(o);
        own_lines_sent[i] = !o->lines.empty();
    }
}

void World::destroy_line_drawers() {
    for (LineObjectDrawer *d : line_drawers) {
        // The proxy needs the drawer's reference, so this comes before the delete. Drawers that
        // were never registered skip it.
        if (proxy && d->reference.id != RenderObjectReference::NOT_REGISTERED)
            proxy->destroy_object(d->reference);
        make_delete(allocator, d); // its line objects with it
    }
}

LineObject *World::create_line_object(LineObjectDrawer &drawer) {
    LineObject *o = drawer.create_line_object();
    line_object_owners[o] = &drawer;
    return o;
}

void World::destroy_line_object(LineObjectDrawer &drawer, LineObject *object) {
    const u32 i = line_object_owners.find(object);
    // The lookup uses the pointer's value alone, so nothing is read from an object the map doesn't
    // hold. One made by another drawer is left alone too.
    if (i == HASH_MAP_END || line_object_owners.entries[i].value != &drawer) return;
    // The twin keeps an object's lines until a dispatch without any.
    if (StateReflectionStream *stream = drawer.reference.registered()) {
        object->reset();
        LineObject::dispatch(drawer, *stream, *object);
    }
    // The entry goes before the object does, so the map never keeps a pointer to a destroyed
    // object.
    line_object_owners.remove(object);
    drawer.destroy_line_object(object);
}

void World::dispatch_line_object(LineObject *object) {
    const u32 i = line_object_owners.find(object);
    if (i == HASH_MAP_END) return;
    const LineObjectDrawer &drawer = *line_object_owners.entries[i].value;
    if (StateReflectionStream *stream = drawer.reference.registered())
        LineObject::dispatch(drawer, *stream, *object);
}

} // namespace tarrowen
