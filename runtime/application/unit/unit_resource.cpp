/*
 * Builds an empty unit resource and tears a filled one down. The destructor releases the physics
 * objects first, then deletes the objects held by pointer through the allocator given at
 * construction.
 */
#include "application/unit/unit_resource.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/scene_resource/skin.h"

namespace tarrowen {

namespace {

// Dropping the capacity frees the array's storage too, so no dangling pointers stay behind in it.
template <typename T> void delete_all(Allocator &a, Array<T *> &objects) {
    for (T *object : objects)
        make_delete(a, object);
    objects.set_capacity(0);
}

} // namespace

UnitMeshResource::UnitMeshResource() : name(0), node(0), geometry(nullptr), skin(nullptr), flags(0) {
    // The bounds are kept as float bit patterns. The minimum starts at the largest float and the
    // maximum at the most negative one, an inverted box that holds no point.
    for (u32 i = 0; i < 3; ++i) {
        bounds[i] = EMPTY_BOUNDS;
        bounds[3 + i] = EMPTY_BOUNDS_NEGATIVE;
    }
    bounds[6] = 0;
}

// The last two arrays allocate from physics_data, so that member must stay declared before them.
UnitResource::UnitResource(Allocator &a)
    : allocator(&a), mesh_geometries(a), skins(a), simple_animation(a), simple_animation_groups(a),
      scene_graph(a, 0), meshes(a), actors(a), cameras(a), lights(a), lod_objects(a), terrains(a), joints(a),
      movers(a), keyed_texts(a), has_animation(0), state_machine(a), script_data(a), visibility_groups(a),
      flow_data(a), flow_instance_data(a), geometry_extra(a), physics_scene(a), default_material(0),
      materials(a), data_block_e(a), vehicles(a), bones(0), name(), flow_resolved(false),
      mesh_geometry_allocator("MeshGeometry", a), physics_data{PhysicsDataAllocator(a),
                                                               PhysicsDataAllocator(a)},
      physics_meshes(physics_data[0]), height_fields(physics_data[1]) {}

UnitResource::~UnitResource() {
    // Offline releases these; a resource destroyed while online must not leak them.
    for (PhysicsMesh *m : physics_meshes)
        m->release();
    for (PhysicsMesh *m : height_fields)
        m->release();
    physics_meshes.set_capacity(0);
    height_fields.set_capacity(0);
    Allocator &a = *allocator;
    // Arrays that hold their elements by value, such as joints and movers, need no call here:
    // their own destructors clear them.
    delete_all(a, mesh_geometries);
    delete_all(a, skins);
    delete_all(a, meshes);
    delete_all(a, actors);
    delete_all(a, cameras);
    delete_all(a, lights);
    delete_all(a, lod_objects);
    delete_all(a, terrains);
    delete_all(a, vehicles);
}

} // namespace tarrowen
