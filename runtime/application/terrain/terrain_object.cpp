/*
 * Holds the game-side state of a terrain and reports its changes to the render side. The
 * constructor takes layers and a material from the unit's data; the setters change the local state
 * and send records through `write`, which does nothing while the terrain is unregistered.
 * Materials are owned copies, and a record names them by render object id, so a new material has
 * to be registered before the list is sent.
 */
#include "application/terrain/terrain_object.h"
#include "application/terrain/terrain_object_records.h"

#include "application/rendering/render_interface.h"
#include "application/rendering/render_world_proxy.h"
#include "application/unit/unit_resource.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/sorted_search.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/unaligned.h"

#include <algorithm>
#include <cstring>

namespace tarrowen {

namespace {

// The binary search needs the unit's materials sorted by slot. It gives a position even without a
// match: looking for 15 among slots 10 and 20 yields 1, hence the slot comparison, made after the
// range test because the position may equal the size. A resource that the manager can't supply
// gives null.
const void *table_material(const UnitTerrainDesc &d, const UnitResource &unit, ResourceManager *manager) {
    static const IdString64 MATERIAL("material");
    const u32 i = lower_bound_by_key(unit.materials.data(), unit.materials.size(), d.material_slot,
                                     [](const UnitMaterialEntry &e) { return e.slot; });
    if (i >= unit.materials.size() || unit.materials[i].slot != d.material_slot) {
        error_handler::error(
            CRASH_KIND_ASSERTION, "runtime/application/terrain/terrain", __LINE__,
            "tarrowen::TerrainObject::TerrainObject", "Terrain '%s' material '%s' not found in unit '%s'",
            IdString32(d.name).to_string(), IdString32(d.material_slot).to_string(), unit.name.to_string());
    }
    const IdString64 name(unit.materials[i].material);
    return manager && manager->can_get(MATERIAL, name) ? manager->get_void_ptr(MATERIAL, name) : nullptr;
}

// A single material's copy, or the set's material of the slot (its first without one); null when
// there is nothing to copy.
Material *terrain_material(Allocator &a, const void *resource, u32 slot) {
    if (!resource) return nullptr;
    if (material_resource::is_single(resource)) return Material::create(resource, a);
    MaterialManager *set = static_cast<MaterialManager *>(material_resource::object(resource));
    MaterialSlot *found = set ? set->find(slot) : nullptr;
    if (!found && set && !set->slots.empty()) found = set->slots[0];
    // The set keeps its own material; the terrain takes a copy, because it later destroys whatever
    // its entry holds.
    return found && found->material ? make_new<Material>(a, a, *found->material, 1) : nullptr;
}

} // namespace

u32 TerrainObject::class_id() {
    return render_object_classes::ids[RENDER_CLASS_TERRAIN_OBJECT];
}

// Keeps a pointer to the description, which must outlive the terrain. A layer whose texture is
// missing still counts, with a null texture. The one material entry is added even when its
// material is null, so that `set_material` can fill the slot later.
TerrainObject::TerrainObject(Allocator &a, const UnitTerrainDesc &d, const UnitResource &unit,
                             const void *material_resource, ResourceManager *resource_manager)
    : tag(TYPE_TAG), allocator(&a), scene_graph(nullptr), node(0), description(&d),
      material_slot(d.material_slot), layers{}, layer_count(0), materials(a), pass_flags(0) {
    if (!material_resource) material_resource = table_material(d, unit, resource_manager);
    for (u32 i = 0; i < d.layer_count && i < MAX_LAYERS; ++i) {
        const UnitTerrainDesc::Layer &l = d.layers[i];
        layers[i].texture = resource_manager && l.texture
                                ? render_globals::find_texture(*resource_manager, IdString64(l.texture))
                                : nullptr;
        layers[i].role = l.role;
        layer_count = i + 1;
    }
    materials.push_back({material_slot, terrain_material(a, material_resource, material_slot)});
}

// Frees the materials that the entries own; the layers' textures are merely pointed to and stay.
TerrainObject::~TerrainObject() {
    for (MaterialEntry &e : materials)
        Material::destroy(*allocator, e.material);
}

// The copy is limited to the smaller of the two sizes. A visibility record is 16 bytes as a struct
// but 13 as payload, so its reserved tail is cut off; a materials record has 16 bytes copied and
// the zeroed space after them is left for the caller's list.
template <typename Payload> u8 *TerrainObject::write(u32 kind, Payload record, u32 payload_size) {
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    u8 *p = static_cast<u8 *>(s->update_stream(0).write(kind, payload_size, alignof(Payload)));
    memset(p, 0, payload_size);
    record.head = {class_id(), reference.id};
    memcpy(p, &record, std::min(u32(sizeof record), payload_size));
    return p;
}

// The value is not stored in the terrain, so a call made before registration leaves no trace.
// Terrains whose description has neither visibility flag send nothing.
void TerrainObject::set_visibility(u8 value) {
    if (!(description->flags & VISIBILITY_FLAGS)) return;
    TerrainVisibilityRecord r = {};
    r.culling_flags = description->flags;
    r.visibility = value;
    write(SET_VISIBILITY, r, TERRAIN_VISIBILITY_RECORD_BYTES);
}

// The flags are kept even when no record can be written, and the twin's constructor copies them
// from here.
void TerrainObject::set_shader_pass_flags(u64 flags) {
    if (flags == pass_flags) return;
    pass_flags = flags;
    TerrainPassFlagsRecord r = {};
    r.pass_flags = flags;
    write(SET_PASS_FLAGS, r);
}

// One record holds the header and the list: two materials take 16 + 2 * 8 = 32 bytes, with entries
// at 16 and 24. The refresh record follows it, so the twin already has the new ids when it sets up
// shaders.
void TerrainObject::reflect_materials() {
    const u32 n = materials.size();
    TerrainMaterialsRecord r = {};
    r.list_offset = sizeof r;
    r.count = n;
    u8 *p = write(SET_MATERIALS, r, sizeof r + 8 * n);
    if (!p) return;
    for (u32 i = 0; i < n; ++i) {
        store_unaligned(p, r.list_offset + 8 * i, materials[i].slot);
        store_unaligned(p, r.list_offset + 8 * i + 4,
                        materials[i].material ? materials[i].material->reference.id
                                              : u32(RenderObjectReference::NOT_REGISTERED));
    }
    write(REFRESH_MATERIALS, TerrainRefreshMaterialsRecord{});
}

// The order matters: the proxy needs the old material's reference, so it goes before the material
// is destroyed, and the new one is registered before its id is reflected. A null resource empties
// the slot; there is no fallback to the unit's table as in the constructor.
void TerrainObject::set_material(u32 slot, const void *material_resource, RenderWorldProxy *proxy) {
    MaterialEntry *e = std::find_if(materials.begin(), materials.end(),
                                    [slot](const MaterialEntry &m) { return m.slot == slot; });
    if (e == materials.end()) return;
    const bool registered = reference.registered() != nullptr;
    if (e->material && proxy) proxy->destroy_object(e->material->reference);
    Material::destroy(*allocator, e->material);
    e->material = terrain_material(*allocator, material_resource, slot);
    if (!registered || !proxy) return;
    if (e->material) proxy->register_material(*e->material);
    reflect_materials();
}

// Searches the description, not the `layers` copy, and stops at the first entry with the name, in
// layer order. A result of 0 can also be a stored value, and an index of 5 or more gives 0 as
// well.
u32 TerrainObject::layer_value(u32 name, u32 index) const {
    if (index >= VALUES_PER_ENTRY) return 0;
    for (u32 l = 0; l < description->layer_count && l < MAX_LAYERS; ++l) {
        const UnitTerrainDesc::Layer &layer = description->layers[l];
        for (u32 i = 0; i < layer.entry_count && i < UnitTerrainDesc::MAX_LAYER_ENTRIES; ++i)
            if (layer.entries[i].key == name) return layer.entries[i].values[index];
    }
    return 0;
}

} // namespace tarrowen
