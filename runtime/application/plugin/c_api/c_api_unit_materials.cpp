/*
 * Writes shader variables into the materials of a unit's meshes, swaps the materials themselves,
 * and answers material queries along a line segment. The typed setters are thin: each passes its
 * function name and value to one of three templates, which resolve the unit and walk its meshes,
 * by one slot name, by a list of slot names, or over the whole unit and optionally its children.
 * The type of the value picks the material setter at compile time. Replacing materials, by
 * contrast, is left to the unit's own methods after a lookup in its resource manager.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/terrain/terrain_object.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/actor.h"
#include "engine/renderer/render_globals.h"
#include "engine/renderer/shader_pass_flags.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/math_helpers.h"

#include <math.h>

// The unit C functions of a unit's materials: a missing material is the placeholder with the
// "missing_shader" shader.
namespace tarrowen::plugin_api::unit {

namespace {

// Searches the resource manager the unit itself points to, under the type "material". The result
// is untyped and may be a single material or a material set, so code that needs one kind has to
// test for it.
const void *material(const Unit &unit, IdString64 name) {
    return unit.resource_manager->get_void_ptr(IdString64("material"), name);
}

// The kind's material setter, by value type.
void write(Material &m, u32 variable, float value) {
    // A new value type needs an overload here, and an explicit instantiation of
    // `set_for_all_materials` if other sources are to use it there.
    m.set_scalar(variable, value);
}
void write(Material &m, u32 variable, const Vector2 &value) {
    m.set_vector2(variable, value);
}
void write(Material &m, u32 variable, const Vector3 &value) {
    m.set_vector3(variable, value);
}
void write(Material &m, u32 variable, const Vector4 &value) {
    m.set_vector4(variable, value);
}
void write(Material &m, u32 variable, const Matrix4x4 &value) {
    m.set_matrix4x4(variable, value);
}

// The first slot of each mesh with that name.
template <typename T> void write_slot(const Unit &unit, u32 slot_name, u32 variable, const T &value) {
    // The unit is const, but its meshes are held by pointer, so the materials behind them can
    // still be changed.
    for (MeshObject *mesh : unit.meshes) {
        // Slot names live in the geometry and the materials in the mesh, matched by position. A
        // mesh without geometry has no names to compare and is passed over.
        const u32 n = mesh->geometry ? mesh->geometry->materials.size() : 0;
        // Bounded by both arrays: with 3 slot names and 2 materials only slots 0 and 1 are looked
        // at, which keeps `materials[slot]` in range.
        for (u32 slot = 0; slot < n && slot < mesh->materials.size(); ++slot) {
            if (mesh->geometry->materials[slot] != slot_name) continue;
            // An empty slot takes no value, yet the search still ends at it, so a later slot of
            // the same name is not used in its place.
            if (mesh->materials[slot]) write(*mesh->materials[slot], variable, value);
            break;
        }
    }
}

// Ignores slot names, so it also reaches meshes without geometry.
template <typename T> void write_all(const Unit &unit, u32 variable, const T &value, bool recurse) {
    for (MeshObject *mesh : unit.meshes)
        for (Material *m : mesh->materials)
            if (m) write(*m, variable, value);
    if (!recurse) return;
    // Goes depth first through the child list. The flag is passed on as true, so grandchildren and
    // deeper units are covered too, with one stack frame per level of linking.
    for (const Unit *child = unit.first_child; child; child = child->next_sibling)
        write_all(*child, variable, value, true);
}

template <typename T>
void for_material(UnitReference reference, const char *function, IdString32 slot, IdString32 variable,
                  const T &value) {
    // The function name comes from the calling setter, since `__LINE__` here is this line for
    // whichever setter was called.
    write_slot(resolve(reference, __LINE__, function), slot.id(), variable.id(), value);
}

template <typename T>
void for_array(UnitReference reference, const char *function, const Array<IdString32> &slots,
               IdString32 variable, const T &value) {
    // Resolved once, before the loop, so an invalid reference is fatal even when the list of slots
    // is empty.
    const Unit &unit = resolve(reference, __LINE__, function);
    // Slots are written in list order and each one walks the meshes again, so the cost is slots
    // times meshes. A name listed twice only writes the same value again.
    for (IdString32 slot : slots)
        write_slot(unit, slot.id(), variable.id(), value);
}

template <typename T>
void for_all(UnitReference reference, const char *function, IdString32 variable, const T &value,
             bool recurse) {
    write_all(resolve(reference, __LINE__, function), variable.id(), value, recurse);
}

} // namespace

// Appends to `results` without clearing it. On the terrain path that is one value per key in key
// order, or nothing at all when the first actor is missing, so a caller has to check the size
// before reading by key.
void query_material(UnitReference reference, const Vector3 &from, const Vector3 &to, const Array<u32> &keys,
                    Array<u32> &results) {
    const Unit &unit = RESOLVE(reference, "query_material");
    Array<u32> values(keys.allocator());
    if (!unit.terrains.empty()) {
        // A terrain unit answers from its first actor; without one there is nothing to cast against.
        if (unit.actors.empty() || !unit.actors[0]) return;
        // Sized up front because the terrain path fills the values by index.
        values.resize(keys.size());
        const Vector3 d = {to.x - from.x, to.y - from.y, to.z - from.z};
        const float length = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // A segment of no length has no direction and would divide by zero, so each key answers 0
        // and no ray is cast.
        if (length == 0) {
            for (u32 &v : values)
                v = 0;
        } else {
            // From (0, 0, 10) to (0, 0, 0) the length is 10 and the direction (0, 0, -1). Below
            // 0.0001 the division is avoided and the ray is cast with a zero direction.
            const Vector3 direction =
                length < 0.0001f ? Vector3{0, 0, 0} : Vector3{d.x / length, d.y / length, d.z / length};
            ActorRaycastHit hit = {};
            hit.material = 0xFFFFFFFF;
            unit.actors[0]->raycast(hit, from, direction, length);
            // A miss gives 0xFFFFFFFF whatever the raycast left in `material`. `layer_value` is
            // still called with it for each key, so a miss also yields one value per key.
            const u32 index = hit.hit ? hit.material : 0xFFFFFFFF;
            for (u32 i = 0; i < keys.size(); ++i)
                values[i] = unit.terrains[0]->layer_value(keys[i], index);
        }
    } else {
        unit.query_material(from, to, keys, values);
    }
    // The remainder keeps each result below 0x7FFFFFFF, so it fits a signed 32-bit integer.
    // Smaller values pass unchanged, but 0x7FFFFFFF becomes 0 and 0xFFFFFFFF becomes 1, so a
    // caller cannot look for those values in the results.
    for (u32 v : values)
        results.push_back(v % 0x7FFFFFFFu);
}

void set_scalar_for_material(UnitReference u, IdString32 slot, IdString32 variable, float value) {
    for_material(u, UNIT_API "set_scalar_for_material", slot, variable, value);
}
void set_vector2_for_material(UnitReference u, IdString32 slot, IdString32 variable, const Vector2 &value) {
    for_material(u, UNIT_API "set_vector2_for_material", slot, variable, value);
}
void set_vector3_for_material(UnitReference u, IdString32 slot, IdString32 variable, const Vector3 &value) {
    for_material(u, UNIT_API "set_vector3_for_material", slot, variable, value);
}
void set_vector4_for_material(UnitReference u, IdString32 slot, IdString32 variable, const Vector4 &value) {
    for_material(u, UNIT_API "set_vector4_for_material", slot, variable, value);
}
void set_matrix4x4_for_material(UnitReference u, IdString32 slot, IdString32 variable,
                                const Matrix4x4 &value) {
    for_material(u, UNIT_API "set_matrix4x4_for_material", slot, variable, value);
}

void set_scalar_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                                   float value) {
    for_array(u, UNIT_API "set_scalar_for_material_array", slots, variable, value);
}
void set_vector2_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector2 &value) {
    for_array(u, UNIT_API "set_vector2_for_material_array", slots, variable, value);
}
void set_vector3_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector3 &value) {
    for_array(u, UNIT_API "set_vector3_for_material_array", slots, variable, value);
}
void set_vector4_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                                    const Vector4 &value) {
    for_array(u, UNIT_API "set_vector4_for_material_array", slots, variable, value);
}
void set_matrix4x4_for_material_array(UnitReference u, const Array<IdString32> &slots, IdString32 variable,
                                      const Matrix4x4 &value) {
    for_array(u, UNIT_API "set_matrix4x4_for_material_array", slots, variable, value);
}

void set_scalar_for_all_materials(UnitReference u, IdString32 variable, float value, bool recurse) {
    for_all(u, UNIT_API "set_scalar_for_all_materials", variable, value, recurse);
}
void set_vector2_for_all_materials(UnitReference u, IdString32 variable, const Vector2 &value, bool recurse) {
    for_all(u, UNIT_API "set_vector2_for_all_materials", variable, value, recurse);
}
void set_vector3_for_all_materials(UnitReference u, IdString32 variable, const Vector3 &value, bool recurse) {
    for_all(u, UNIT_API "set_vector3_for_all_materials", variable, value, recurse);
}
void set_vector4_for_all_materials(UnitReference u, IdString32 variable, const Vector4 &value, bool recurse) {
    for_all(u, UNIT_API "set_vector4_for_all_materials", variable, value, recurse);
}
void set_matrix4x4_for_all_materials(UnitReference u, IdString32 variable, const Matrix4x4 &value,
                                     bool recurse) {
    for_all(u, UNIT_API "set_matrix4x4_for_all_materials", variable, value, recurse);
}

void set_color_for_materials(UnitReference u, IdString32 variable, const Vector4 &color, bool recurse) {
    // Takes the same path as `set_vector4_for_all_materials`; only the function name in a report
    // differs.
    for_all(u, UNIT_API "set_color_for_materials", variable, color, recurse);
}

// For callers that already hold the unit: it does no reference check, so the unit must be alive.
template <typename T>
void set_for_all_materials(const Unit &unit, IdString32 variable, const T &value, bool recurse) {
    write_all(unit, variable.id(), value, recurse);
}
// The template body is visible in this source only, so other sources can link just against the
// types instantiated here.
template void set_for_all_materials(const Unit &, IdString32, const float &, bool);
template void set_for_all_materials(const Unit &, IdString32, const Vector2 &, bool);
template void set_for_all_materials(const Unit &, IdString32, const Vector3 &, bool);
template void set_for_all_materials(const Unit &, IdString32, const Vector4 &, bool);
template void set_for_all_materials(const Unit &, IdString32, const Matrix4x4 &, bool);

void set_shader_pass_flag_for_meshes(UnitReference reference, IdString32 flag, bool enabled, bool recurse) {
    Unit &unit = RESOLVE(reference, "set_shader_pass_flag_for_meshes");
    const ShaderPassFlags &flags = render_globals::shader_pass_flags();
    // Checked before the lookup below, so an unknown flag name is reported instead of being turned
    // into a flag value.
    UNIT_API_CHECK(flags.has_flag(flag), "render_globals::shader_pass_flags().has_flag(flag)",
                   "set_shader_pass_flag_for_meshes", "Shader pass flag \"%s\" not found in render globals.",
                   flag.to_string());
    unit.set_shader_pass_flag_for_meshes(u32(flags.flag(flag)), enabled, recurse);
}

void set_material(UnitReference reference, IdString32 slot) {
    // Null stands for "no material given"; the overload with a name passes the looked-up resource
    // instead.
    RESOLVE(reference, "set_material").set_material(slot.id(), nullptr);
}

void set_material(UnitReference reference, IdString32 slot, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_material");
    unit.set_material(slot.id(), material(unit, name));
}

void set_all_materials(UnitReference reference) {
    RESOLVE(reference, "set_all_materials").set_all_materials(nullptr);
}

void set_all_materials(UnitReference reference, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_all_materials");
    unit.set_all_materials(material(unit, name));
}

void set_material_variation(UnitReference reference, IdString64 name) {
    Unit &unit = RESOLVE(reference, "set_material_variation");
    const void *resource = material(unit, name);
    // Must come before the cast: `object` is cast to `MaterialManager` with no type check of its
    // own, and a single material would be treated as a set.
    UNIT_API_CHECK(
        !material_resource::is_single(resource), "material_resource->type == material_resource::MATERIAL_SET",
        "set_material_variation",
        "set_material_variation() can only be used with material sets. The provided material was not a "
        "material set.");
    unit.set_material_variation(static_cast<MaterialManager *>(material_resource::object(resource)));
}

} // namespace tarrowen::plugin_api::unit
