/*
 * Keeps a mesh's materials and its visibility, culling and pass state on the main thread, and
 * sends them as records to the render side while the mesh is registered. The mesh owns its
 * materials, one for each material name of the geometry, and destroys a material when another
 * takes its slot. Draw batches are the geometry's ranges, each naming a slot, and the two reflect
 * methods translate from slots to batches. Replacing materials writes no mesh record by itself;
 * reflect_materials does that.
 */
#include "engine/scene/mesh_object.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/material.h"
#include "engine/scene/material_manager.h"
#include "engine/scene/mesh_object_records.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/utility/error_handler.h"
#include "foundation/utility/id_string.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include "foundation/utility/unaligned.h"

#include <cstring>

namespace tarrowen {

u32 MeshObject::class_id = 0;

namespace {

enum : u32 { BLEND_WEIGHTS = 7 };

} // namespace

MeshObject::MeshObject(Allocator &a, const MeshObjectPrototype &p, MeshGeometry *g)
    : tag(0), allocator(&a), culling_flags(p.culling_flags), visibility_flags(0xFF), pass_flags(p.pass_flags),
      name(p.name), scene_graph(p.scene_graph), node(p.node), geometry(g), reserved(p.reserved), skin(p.skin),
      materials(a) {
    memcpy(bounding_volume, p.bounding_volume, sizeof bounding_volume);
    materials.resize(g ? g->materials.size() : 0);
    // Empty slots must be null, because whatever a slot holds is later passed to
    // Material::destroy.
    for (Material *&m : materials)
        m = nullptr;
    tag = TYPE_TAG;
}

MeshObject::~MeshObject() {
    for (Material *m : materials)
        Material::destroy(*allocator, m);
    materials.clear();
    tag = 0;
}

// The material has no resource manager, so it holds no lock and depends on no loaded resource. The
// result is null when the allocation fails.
Material *MeshObject::fallback_material(Allocator &a) {
    void *p = a.allocate(sizeof(Material), alignof(Material)).pointer;
    if (!p) return nullptr;
    Material *m = new (p) Material(a, nullptr);
    m->defer_shader = 1;
    m->set_shader(render_globals::fallback_name(IdString32("missing_shader").id()));
    return m;
}

// Puts the material into the slot, destroying what was there; the old one's id comes back.
Material *MeshObject::take_material(u32 slot, Material *material) {
    // The old material comes back still alive: the caller reads its id if it needs it, then has to
    // destroy it.
    Material *old = materials[slot];
    materials[slot] = material;
    return old;
}

void MeshObject::assign_materials(MaterialManager *manager, u64 unit_resource_name) {
    const u32 n = geometry ? geometry->materials.size() : 0;
    materials.resize(n);
    for (u32 slot = 0; slot < n; ++slot) {
        const u32 material_name = geometry->materials[slot];
        Material *assigned = nullptr;
        // A slot that is found and materialised is copied. One that is found but not yet
        // materialised leaves the mesh slot null without a report, and only an unknown name or a
        // missing manager is reported and gets the fallback.
        if (MaterialSlot *found = manager ? manager->find(material_name) : nullptr) {
            if (found->material) {
                void *p = allocator->allocate(sizeof(Material), alignof(Material)).pointer;
                assigned = p ? new (p) Material(*allocator, *found->material, 1) : nullptr;
            }
        } else {
            const char *material_text = IdString32(material_name).to_string();
            const char *mesh_text = IdString32(name).to_string();
            const char *unit_text = IdString64(unit_resource_name).to_string();
            // At the warning level a failed lookup is only logged; at the other levels the error
            // handler is called first.
            if (render_globals::missing_material_level() != render_globals::MISSING_MATERIAL_WARNING)
                error_handler::error(CRASH_KIND_ASSERTION, "runtime/engine/scene/mesh_object", 54,
                                     "tarrowen::MeshObject::assign_materials",
                                     "Failed looking up material: '%s' in material manager for mesh '%s' in "
                                     "unit '%s'",
                                     material_text, mesh_text, unit_text);
            logging::log(LOG_WARNING, "MeshObject",
                         temp_printf("Failed looking up material: `%s` in material manager for mesh `%s` in "
                                     "unit `%s`",
                                     material_text, mesh_text, unit_text));
            assigned = fallback_material(*allocator);
        }
        Material::destroy(*allocator, take_material(slot, assigned));
    }
}

// Several slots can carry the same name. Each match gets a material of its own and the result
// describes the last one replaced; with no match it stays NO_ID and null.
MeshObject::Replaced MeshObject::set_material(u32 slot_name, const void *resource, u32 material_name) {
    Replaced result = {NO_ID, nullptr};
    const u32 n = geometry ? geometry->materials.size() : 0;
    for (u32 slot = 0; slot < n && slot < materials.size(); ++slot) {
        if (geometry->materials[slot] != slot_name) continue;
        Material *m = nullptr;
        // A single resource is used whatever material_name says; the name only matters for a set.
        // A null resource, an unknown name or a slot without a material gives the fallback.
        if (resource && material_resource::is_single(resource)) {
            m = Material::create(resource, *allocator);
        } else if (resource) {
            MaterialManager *set = static_cast<MaterialManager *>(material_resource::object(resource));
            MaterialSlot *found = set ? set->find(material_name) : nullptr;
            if (found && found->material) {
                void *p = allocator->allocate(sizeof(Material), alignof(Material)).pointer;
                m = p ? new (p) Material(*allocator, *found->material, 1) : nullptr;
            } else {
                m = fallback_material(*allocator);
            }
        } else {
            m = fallback_material(*allocator);
        }
        Material *old = take_material(slot, m);
        // The id has to be read before the old material is destroyed.
        result = {old ? old->reference.id : u32(NO_ID), m};
        Material::destroy(*allocator, old);
    }
    return result;
}

// Appends one result for each slot, in slot order, and each slot gets its own copy. A resource
// passed here must be of the single kind, as Material::create requires.
void MeshObject::set_all_materials(Array<Replaced> &out, const void *resource) {
    for (u32 slot = 0; slot < materials.size(); ++slot) {
        Material *m = resource ? Material::create(resource, *allocator) : fallback_material(*allocator);
        Material *old = take_material(slot, m);
        out.push_back({old ? old->reference.id : u32(NO_ID), m});
        Material::destroy(*allocator, old);
    }
}

// Goes from batch to range to slot, so several batches can share one material. A batch or slot out
// of range gives null.
Material *MeshObject::batch_material(u32 batch) const {
    if (!geometry || batch >= geometry->ranges.size()) return nullptr;
    const u32 slot = geometry->ranges[batch].material_slot;
    return slot < materials.size() ? materials[slot] : nullptr;
}

// The answer is the component count of the first blend weight channel; 0 means there is no
// geometry or no such channel.
u32 MeshObject::skin_weight_count() const {
    if (!geometry) return 0;
    const VertexDescription &d = geometry->channels;
    for (u32 i = 0; i < d.element_count && i < 16; ++i)
        if (d.elements[i].semantic == BLEND_WEIGHTS)
            return mesh_geometry::vertex_format_components(d.elements[i].format);
    return 0;
}

template <typename Payload> u8 *MeshObject::write(u32 kind, Payload record, u32 tail) {
    StateReflectionStream *s = reference.registered();
    if (!s) return nullptr;
    record.head = {class_id, reference.id};
    u8 *p = write_record(s->update_stream(0), kind, record, tail);
    // The tail starts out zeroed, and callers then store their lists into it from sizeof record
    // onwards.
    memset(p + sizeof record, 0, tail);
    return p;
}

// An unregistered mesh keeps its flags unchanged. Setting bits that are all set already sends
// nothing, while clearing always sends: clearing 0x04 from 0xFF leaves 0xFB.
void MeshObject::set_visibility(bool set, u8 mask) {
    if (!reference.registered()) return;
    if (set && (visibility_flags & mask) == mask) return;
    visibility_flags = set ? u8(visibility_flags | mask) : u8(visibility_flags & ~mask);
    MeshVisibilityRecord r = {};
    r.culling_flags = culling_flags;
    r.visibility_flags = visibility_flags;
    write(SET_VISIBILITY, r);
}

// The value is sent but not kept, together with the current culling and visibility flags.
void MeshObject::set_ssm_visibility(u8 value) {
    MeshSsmVisibilityRecord r = {};
    r.value = value;
    r.culling_flags = culling_flags;
    r.visibility_flags = visibility_flags;
    write(SET_SSM_VISIBILITY, r);
}

// The switch is not kept on the mesh, and culling_flags goes along unchanged. The bool is widened
// to a full byte of ones or zeros.
void MeshObject::set_culling(bool enabled) {
    MeshCullingRecord r = {};
    r.culling_flags = culling_flags;
    r.enabled = enabled ? 0xFF : 0x00;
    write(SET_CULLING, r);
}

// The mask is kept even when the mesh is unregistered, but a later call with the same mask then
// sends nothing.
void MeshObject::set_shader_pass_flags(u64 mask) {
    if (mask == pass_flags) return;
    pass_flags = mask;
    MeshPassFlagsRecord r = {};
    r.pass_flags = mask;
    write(SET_PASS_FLAGS, r);
}

void MeshObject::set_instance_key(u32 key) {
    MeshInstanceKeyRecord r = {};
    r.instance_key = key;
    write(SET_INSTANCE_KEY, r);
}

void MeshObject::set_explicit_sort_value(u32 value) {
    MeshSortValueRecord r = {};
    // The value is widened before the shift so that its top bits survive: 3 becomes 6144, and the
    // largest value needs 43 bits.
    r.sort_bits = u64(value) << 11;
    write(SET_SORT_VALUE, r);
}

// Sends one material id for each batch, not for each slot: ranges using slots 0, 1 and 0 give the
// ids of materials 0, 1 and 0 again. Batches without a material get NO_ID. The ids are those held
// at the time of the call, so the materials need their ids before it.
void MeshObject::reflect_materials() {
    const u32 n = geometry ? geometry->ranges.size() : 0;
    MeshMaterialsRecord r = {};
    r.count = n;
    r.list_offset = sizeof r;
    u8 *p = write(SET_MATERIALS, r, 4 * n);
    if (!p) return;
    for (u32 i = 0; i < n; ++i) {
        const Material *m = batch_material(i);
        store_unaligned(p, r.list_offset + 4 * i, m ? m->reference.id : u32(NO_ID));
    }
}

void MeshObject::reflect_skinning() {
    const u32 n = geometry ? geometry->ranges.size() : 0;
    MeshSkinningRecord r = {};
    r.skin_weight_count = skin_weight_count();
    r.count = n;
    r.function_count = 0;
    r.list_offset = sizeof r;
    // Each batch takes 8 bytes for a template pointer, so two batches add 16 bytes behind the
    // record.
    u8 *p = write(SET_SKINNING, r, 8 * n);
    if (!p) return;
    for (u32 i = 0; i < n; ++i) {
        const Material *m = batch_material(i);
        // The templates themselves are not copied, so they must outlive the render thread's
        // reading of the record.
        store_unaligned(p, r.list_offset + 8 * i, m ? m->material_template : nullptr);
    }
}

} // namespace tarrowen
