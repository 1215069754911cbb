#pragma once

#include "engine/scene_graph/scene_graph.h"
#include "foundation/collection/array.h"

namespace tarrowen {

struct InputArchive;
struct IdString64;
struct MeshGeometry;
struct Skin;
class PhysicsMesh;
class PhysicsMeshFactory;

// An imported collection of geometry: named render meshes (each optionally skinned), the cooked
// physics meshes that go with them and the scene graph of the imported nodes.
struct SceneResource {
    struct CookedMesh {
        void *data;
        u32 size;
    };
    struct MeshLookup {
        MeshGeometry *mesh;
        Skin *skin;
    };

    explicit SceneResource(Allocator &a);

    // The first mesh with the id and its skin; {null, null} when there is none.
    MeshLookup find_mesh(u32 mesh_id) const;

    Allocator *allocator;
    Array<u32> mesh_ids;
    Array<u32> mesh_skin_ids; // 0: no skin
    Array<MeshGeometry *> meshes;
    Array<u32> triangle_mesh_ids;
    Array<CookedMesh> triangle_mesh_data; // until brought online
    Array<PhysicsMesh *> triangle_meshes; // while online
    Array<u32> convex_mesh_ids;
    Array<CookedMesh> convex_mesh_data;
    Array<PhysicsMesh *> convex_meshes;
    SceneGraph scene_graph;
    Array<u32> skin_ids;
    Array<Skin *> skins;
};

namespace scene_resource {

// A compiled scene: bytes the load skips, four u32 counts (meshes, triangle meshes, convex meshes,
// skins), then the records.
enum : u32 { HEADER_SKIPPED = 80, COUNTS_END = 96 };

// The "scene" type's callbacks. `context` is a RenderResourceContext or null.
SceneResource *load(const IdString64 *name, InputArchive &archive, Allocator &allocator, void *context);
void bring_online(PhysicsMeshFactory &factory, SceneResource &scene);
void bring_offline(SceneResource &scene);
void destroy(SceneResource *scene, Allocator &allocator, void *context);
} // namespace scene_resource

} // namespace tarrowen
