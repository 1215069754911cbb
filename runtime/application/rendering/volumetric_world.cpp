/*
 * Keeps the list of units whose volumes are rendered and mirrors each change to it as records on
 * the proxy's create stream, addressed to one callback object. Registering appends an entry and
 * writes an add record per volume; taking an entry out writes a remove record per volume. The
 * removes are built from the unit's node ids and scene graph id as they stand then, so these must
 * still match what was added.
 */
#include "application/rendering/volumetric_world.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/rendering/volumetric_render.h"
#include "application/unit/unit.h"

#include <cstring>

namespace tarrowen {

namespace {

// The create stream: adds and removes keep their order, and both come before the destroy records of
// the frame, which may take a unit's scene graph.
u8 *write(VolumetricWorld::CallbackRecord &r, u32 kind, u32 size) {
    RenderWorldProxy *proxy = r.proxy;
    // Without a proxy, with rendering off, with no current frame state or with an unset block id
    // nothing is written, and callers stop at the null.
    if (!proxy || !proxy->rendering_enabled || !proxy->current || r.block.id == 0xFFFFFFFF) return nullptr;
    u8 *p = static_cast<u8 *>(proxy->current->create_stream.write(kind, size, 8));
    // Zeroed first because callers leave gaps: an add record fills bytes 8 to 15 and 24 to 83 of
    // its 88, after the 8-byte head.
    memset(p, 0, size);
    const u32 head[2] = {render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT], r.block.id};
    memcpy(p, head, sizeof head);
    return p;
}

void put(u8 *p, u32 offset, const void *value, u32 size) {
    memcpy(p + offset, value, size);
}

void remove_volumes(VolumetricWorld::CallbackRecord &r, const Unit &unit) {
    for (const UnitVolume &v : unit.volumes) {
        u8 *p = write(r, VolumetricWorld::REMOVE_VOLUME, VolumetricWorld::REMOVE_VOLUME_SIZE);
        if (!p) return;
        put(p, 8, &v.node, 4);
        put(p, 12, &unit.scene_graph.render_id, 4);
    }
}

bool remove_first(Array<Unit *> &units, const Unit &unit) {
    u32 i = 0;
    while (i < units.size() && units[i] != &unit)
        ++i;
    if (i == units.size()) return false;
    // Shifts the rest down, so the other entries keep their order: A, B, A, C without its first A
    // is B, A, C.
    for (; i + 1 < units.size(); ++i)
        units[i] = units[i + 1];
    units.pop_back();
    return true;
}

} // namespace

VolumetricWorld::VolumetricWorld(Allocator &a, RenderWorldProxy *proxy) : record(), units(a) {
    make_callback_record(record, proxy);
}

VolumetricWorld::~VolumetricWorld() {
    if (!record.proxy) return;
    RenderObjectReference r;
    r.id = record.block.id;
    record.proxy->destroy_object(r);
}

void VolumetricWorld::make_callback_record(CallbackRecord &r, RenderWorldProxy *proxy) {
    r.proxy = proxy;
    r.block = volumetric_render::callbacks();
    if (proxy) proxy->register_callback_object(r.block, &r);
}

void VolumetricWorld::register_volume(Unit &unit, const Vector3 &a, float b, float c, const Vector3 &d) {
    units.push_back(&unit);
    for (const UnitVolume &v : unit.volumes) {
        u8 *p = write(record, ADD_VOLUME, ADD_VOLUME_SIZE);
        if (!p) return;
        put(p, 8, &v.node, 4);
        put(p, 12, &unit.scene_graph.render_id, 4);
        put(p, 24, &v.min, 12);
        put(p, 36, &v.max, 12);
        put(p, 48, &v.parameter, 4);
        put(p, 52, &a, 12);
        put(p, 64, &b, 4);
        put(p, 68, &c, 4);
        put(p, 72, &d, 12);
    }
}

void VolumetricWorld::unregister_volume(Unit &unit) {
    if (remove_first(units, unit)) remove_volumes(record, unit);
}

void VolumetricWorld::unit_destroyed(Unit &unit) {
    // A unit registered twice is listed twice and needs two rounds of remove records.
    while (remove_first(units, unit))
        remove_volumes(record, unit);
}

} // namespace tarrowen
