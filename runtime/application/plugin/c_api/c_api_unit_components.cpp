/*
 * Turns a unit reference plus a name or index into a pointer to one of the unit's render objects,
 * or into a count or a yes/no answer. Lookups by name first become an index through a linear scan,
 * and both kinds of lookup then share one bounds check that reports the unit and the index. Asking
 * whether an object exists is harmless, while fetching one that does not exist is fatal, so
 * callers unsure of a name ask first. Meshes have no fetch by name: the caller finds the index and
 * passes it back.
 */
#include "application/plugin/c_api/c_api_unit.h"
#include "application/plugin/c_api/c_api_unit_checks.h"

#include "application/rendering/lod_object.h"
#include "application/terrain/terrain_object.h"
#include "application/unit/unit_resource.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_object.h"

// The unit C functions of a unit's render objects: cameras, LOD objects, lights, terrains and
// meshes, by name or index.
namespace tarrowen::plugin_api::unit {

namespace {

// These overloads let one `find` template serve four types. Cameras and lights hold their name
// hash themselves; LOD objects and terrains reach it through their description, which must
// therefore be set. A further type used with `find` needs its own overload here.
u32 name_of(const Camera *c) {
    return c->name;
}
u32 name_of(const LODObject *l) {
    return l->description->name;
}
u32 name_of(const Light *l) {
    return l->name;
}
u32 name_of(const TerrainObject *t) {
    return t->description->name;
}

// The first object of that name; UINT_MAX when none has it.
template <typename T> u32 find(const Array<T *> &objects, IdString32 name) {
    // With names A, B, B a search for B gives 1; the second B can be reached by index only. An
    // empty array skips the loop.
    for (u32 i = 0; i < objects.size(); ++i)
        if (name_of(objects[i]) == name.id()) return i;
    return UINT32_MAX;
}

// A missing name reads as index UINT_MAX and fails the same check as a bad index.
template <typename T>
T *object_at(const Unit &unit, const Array<T *> &objects, u32 index, int line, const char *function,
             const char *expression, const char *message) {
    // The size is a u32, so UINT32_MAX can never be below it and a failed `find` is caught even on
    // a full array. In the report the cast to int shows that index as -1. The read below relies on
    // the assertion not returning.
    if (index >= objects.size())
        error_handler::assertion_failed(expression, SOURCE, line, function, message, int(index),
                                        unit.resource->name.to_string());
    return objects[index];
}

// These are macros rather than functions so that `__LINE__` is the line of the C function using
// them. The name and index overloads of a fetch report the same function name, so the line tells
// them apart.
#define CAMERA_AT(unit, index)                                                                               \
    object_at(unit, unit.cameras, index, __LINE__, UNIT_API "camera", "index < unit->num_cameras()",         \
              "Camera index %i out of bounds in Unit `%s`")
#define LOD_OBJECT_AT(unit, index)                                                                           \
    object_at(unit, unit.lod_objects, index, __LINE__, UNIT_API "lod_objects",                               \
              "index < unit->num_lod_objects()", "Lod object index %i out of bounds in Unit `%s`")
#define LIGHT_AT(unit, index)                                                                                \
    object_at(unit, unit.lights, index, __LINE__, UNIT_API "light", "index < unit->num_lights()",            \
              "Light index %i out of bounds in Unit `%s`")
#define TERRAIN_AT(unit, index)                                                                              \
    object_at(unit, unit.terrains, index, __LINE__, UNIT_API "terrain", "index < unit->num_terrains()",      \
              "Terrain index %i out of bounds in Unit `%s`")

} // namespace

u32 num_camera(UnitReference reference) {
    return RESOLVE(reference, "num_camera").cameras.size();
}

bool has_camera(UnitReference reference, IdString32 name) {
    // Compares the index instead of fetching the object, which keeps a missing name from ending
    // the process.
    return find(RESOLVE(reference, "has_camera").cameras, name) != UINT32_MAX;
}

Camera *camera(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "camera");
    // `find` runs on the same resolved unit as the bounds check, so the index cannot belong to
    // another unit's array.
    return CAMERA_AT(unit, find(unit.cameras, name));
}

Camera *camera(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "camera");
    return CAMERA_AT(unit, index);
}

u32 num_lod_objects(UnitReference reference) {
    return RESOLVE(reference, "num_lod_objects").lod_objects.size();
}

bool has_lod_objects(UnitReference reference, IdString32 name) {
    return find(RESOLVE(reference, "has_lod_objects").lod_objects, name) != UINT32_MAX;
}

LODObject *lod_objects(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "lod_objects");
    return LOD_OBJECT_AT(unit, find(unit.lod_objects, name));
}

LODObject *lod_objects(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "lod_objects");
    return LOD_OBJECT_AT(unit, index);
}

u32 num_lights(UnitReference reference) {
    return RESOLVE(reference, "num_lights").lights.size();
}

bool has_light(UnitReference reference, IdString32 name) {
    return find(RESOLVE(reference, "has_light").lights, name) != UINT32_MAX;
}

Light *light(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "light");
    return LIGHT_AT(unit, find(unit.lights, name));
}

Light *light(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "light");
    return LIGHT_AT(unit, index);
}

u32 num_terrains(UnitReference reference) {
    return RESOLVE(reference, "num_terrains").terrains.size();
}

bool has_terrain(UnitReference reference, IdString32 name) {
    return find(RESOLVE(reference, "has_terrain").terrains, name) != UINT32_MAX;
}

void *terrain(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "terrain");
    // The terrain leaves as an untyped pointer; a caller that casts it back must use
    // `TerrainObject`.
    return TERRAIN_AT(unit, index);
}

void *terrain(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "terrain");
    return TERRAIN_AT(unit, find(unit.terrains, name));
}

u32 num_meshes(UnitReference reference) {
    return RESOLVE(reference, "num_meshes").meshes.size();
}

u32 find_mesh(UnitReference reference, IdString32 name) {
    const Unit &unit = RESOLVE(reference, "find_mesh");
    for (u32 i = 0; i < unit.meshes.size(); ++i)
        if (unit.meshes[i]->name == name.id()) return i;
    // Unlike the fetches by name above, a missing mesh is an ordinary result here. The caller must
    // compare with UINT32_MAX before calling `mesh`, which refuses that value.
    return UINT32_MAX;
}

MeshObject *mesh(UnitReference reference, u32 index) {
    const Unit &unit = RESOLVE(reference, "mesh");
    // Has its own check because the report also gives the mesh count: index 3 in a unit of 3
    // meshes fails and prints both numbers, the valid indices being 0 to 2.
    UNIT_API_CHECK(index < unit.meshes.size(), "index < unit->num_meshes()", "mesh",
                   "UnitApi mesh failed, index %i is out of bounds in unit `%s`, num_meshes is %i",
                   int(index), unit.resource->name.to_string(), int(unit.meshes.size()));
    return unit.meshes[index];
}

} // namespace tarrowen::plugin_api::unit
#undef CAMERA_AT
#undef LOD_OBJECT_AT
#undef LIGHT_AT
#undef TERRAIN_AT
