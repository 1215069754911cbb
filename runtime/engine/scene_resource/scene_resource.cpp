/*
 * Builds a scene from its compiled bytes and takes it down again. The load walks the records in a
 * fixed order: meshes, triangle meshes, convex meshes, one scene graph, then skins. Cooked physics
 * data stays as raw bytes until bring_online hands it to the physics factory and frees it. A scene
 * that is online must go through bring_offline before destroy, which does not release physics
 * meshes. Ids and the objects they name sit in parallel arrays, matched by index.
 */
#include "engine/scene_resource/scene_resource.h"

#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/physics_mesh_factory.h"
#include "engine/renderer/resources/render_resource_context.h"
#include "engine/scene_resource/geometry_records.h"
#include "engine/scene_resource/skin.h"
#include "foundation/io/input_archive.h"
#include "foundation/io/memory_input_buffer.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/error_context.h"
#include "foundation/utility/id_string.h"

#include <cstring>

namespace tarrowen {

SceneResource::SceneResource(Allocator &a)
    : allocator(&a), mesh_ids(a), mesh_skin_ids(a), meshes(a), triangle_mesh_ids(a), triangle_mesh_data(a),
      triangle_meshes(a), convex_mesh_ids(a), convex_mesh_data(a), convex_meshes(a), scene_graph(a, 0),
      skin_ids(a), skins(a) {}

// Searches linearly, so the first of several equal ids wins. With mesh ids {7, 9} and skin ids {0,
// 4} beside them, looking up 9 finds index 1 and then searches the skins for id 4. A skin id that
// no skin carries gives the mesh with a null skin.
SceneResource::MeshLookup SceneResource::find_mesh(u32 mesh_id) const {
    for (u32 i = 0; i < mesh_ids.size(); ++i) {
        if (mesh_ids[i] != mesh_id) continue;
        const u32 skin_id = mesh_skin_ids[i];
        Skin *skin = nullptr;
        if (skin_id != 0) {
            for (u32 j = 0; j < skin_ids.size() && !skin; ++j)
                if (skin_ids[j] == skin_id) skin = skins[j];
        }
        return {meshes[i], skin};
    }
    return {nullptr, nullptr};
}

namespace scene_resource {

namespace {

// {u32 id; u32 byte size; data}: reads the head, checks the data against what is left and hands
// out an archive over just that data. The scene's archive moves past it.
struct Record {
    u32 id;
    InputArchive data;
};

Record next_record(InputArchive &scene, Allocator &a) {
    u32 id = 0, size = 0;
    scene.read(id);
    scene.read(size);
    // Checked before the skip and before an archive is made over the data.
    TW_ASSERT(size <= scene.remaining(),
              "A scene record of %u bytes runs past the %llu bytes left in the scene", size,
              (unsigned long long)scene.remaining());
    // Taken after the head is read and before the skip, so it points at the record's data. For a
    // record at 96 with 40 bytes of data, the data starts at 104 and the scene's archive moves on
    // to 144. The next record is found correctly even if a reader leaves part of this one unread.
    const u64 base = scene.base + scene.position;
    scene.skip(size);
    return {id, InputArchive(scene.buffer, base, size, a)};
}

void read_cooked(InputArchive &scene, u32 count, Allocator &a, Array<u32> &ids,
                 Array<SceneResource::CookedMesh> &data) {
    for (u32 i = 0; i < count; ++i) {
        Record r = next_record(scene, a);
        const u32 size = u32(r.data.size);
        // An empty record still gets a block of one byte, while its stored size stays 0. The block
        // belongs to the scene until free_cooked.
        void *block = a.allocate(size ? size : 1, 4).pointer;
        r.data.read(block, size);
        ids.push_back(r.id);
        data.push_back({block, size});
    }
}

void free_cooked(Allocator &a, Array<SceneResource::CookedMesh> &data) {
    for (SceneResource::CookedMesh &m : data)
        a.deallocate(m.data);
    // Emptying the list keeps the free_cooked in destroy from freeing the same blocks again after
    // bring_online.
    data.clear();
}

} // namespace

SceneResource *load(const IdString64 *name, InputArchive &archive, Allocator &a, void *context) {
    ErrorContextScope scope("scene", name ? *name : IdString64(u64(0)));
    const u64 total = archive.remaining();
    // The upper limit makes the casts of the total to u32 below lossless.
    TW_ASSERT(total >= COUNTS_END && total < 0xFFFFFFFF, "A scene of %llu bytes cannot hold its header",
              (unsigned long long)total);
    void *bytes = a.allocate(total, 4).pointer;
    archive.read(bytes, u32(total));

    SceneResource *scene = make_new<SceneResource>(a, a);
    {
        // The scope destroys the archives over the bytes before the bytes are freed.
        SharedPtr<InputBuffer> buffer = make_shared<MemoryInputBuffer>(a, bytes, u32(total));
        InputArchive in(buffer, 0, total, a);
        buffer.release();
        in.skip(HEADER_SKIPPED);
        u32 counts[4];
        in.read(&counts, sizeof(counts));
        // The check below adds one for the scene graph, which has a record but no count. With 3
        // meshes, 2 triangle meshes and 1 skin that makes 7 records, or at least 56 bytes. The sum
        // is in 64 bits so that large counts cannot wrap.
        const u32 mesh_count = counts[0], triangle_count = counts[1], convex_count = counts[2],
                  skin_count = counts[3];
        // Every record holds at least its id and size.
        TW_ASSERT(u64(mesh_count) + triangle_count + convex_count + skin_count + 1 <= in.remaining() / 8,
                  "The scene's record counts %u, %u, %u and %u exceed its %llu bytes", mesh_count,
                  triangle_count, convex_count, skin_count, (unsigned long long)total);

        for (u32 i = 0; i < mesh_count; ++i) {
            Record r = next_record(in, a);
            MeshGeometry *mesh = make_new<MeshGeometry>(a, a);
            scene->meshes.push_back(mesh);
            scene->mesh_ids.push_back(r.id);
            u32 skin_id = 0;
            // The skin id is the first word of a mesh record's data, ahead of the geometry.
            r.data.read(skin_id);
            scene->mesh_skin_ids.push_back(skin_id);
            read_mesh_geometry(r.data, *mesh);
        }
        read_cooked(in, triangle_count, a, scene->triangle_mesh_ids, scene->triangle_mesh_data);
        read_cooked(in, convex_count, a, scene->convex_mesh_ids, scene->convex_mesh_data);
        {
            // This record is present even in a scene without meshes or skins; its id is not used.
            Record r = next_record(in, a);
            read_scene_graph(r.data, scene->scene_graph);
        }
        // By now each mesh has passed check_mesh_geometry, so the sizes handed on fit the data.
        for (MeshGeometry *mesh : scene->meshes)
            mesh_geometry::create_render_resources(*mesh, static_cast<RenderResourceContext *>(context));
        for (u32 i = 0; i < skin_count; ++i) {
            Record r = next_record(in, a);
            Skin *skin = make_new<Skin>(a, a);
            scene->skins.push_back(skin);
            // Meshes refer to skins by id, and find_mesh resolves the id on each call, so skins
            // can be read after the meshes that use them.
            scene->skin_ids.push_back(r.id);
            read_skin(r.data, *skin);
        }
    }
    a.deallocate(bytes);
    return scene;
}

void bring_online(PhysicsMeshFactory &factory, SceneResource &scene) {
    for (SceneResource::CookedMesh &m : scene.triangle_mesh_data) {
        MemoryPhysicsInputStream stream(m.data, m.size);
        // The result is stored even when it is null, which keeps the index in step with
        // triangle_mesh_ids; bring_offline tests for null for that reason.
        scene.triangle_meshes.push_back(factory.createTriangleMesh(stream));
    }
    // Freed only after the loop, since the streams read from these blocks.
    free_cooked(*scene.allocator, scene.triangle_mesh_data);
    for (SceneResource::CookedMesh &m : scene.convex_mesh_data) {
        MemoryPhysicsInputStream stream(m.data, m.size);
        scene.convex_meshes.push_back(factory.createConvexMesh(stream));
    }
    free_cooked(*scene.allocator, scene.convex_mesh_data);
}

void bring_offline(SceneResource &scene) {
    for (PhysicsMesh *m : scene.triangle_meshes)
        if (m) m->release();
    // Without the clear, a second call would release the same meshes again.
    scene.triangle_meshes.clear();
    for (PhysicsMesh *m : scene.convex_meshes)
        if (m) m->release();
    scene.convex_meshes.clear();
}

// The allocator must be the one the scene was loaded with, as the scene, its meshes, skins and
// cooked blocks all came from it.
void destroy(SceneResource *scene, Allocator &a, void *context) {
    auto *render = static_cast<RenderResourceContext *>(context);
    for (MeshGeometry *mesh : scene->meshes) {
        // Comes before the delete because it works on the mesh; without a render context this step
        // is skipped.
        if (render) mesh_geometry::release_render_resources(*mesh, *render);
        make_delete(a, mesh);
    }
    for (Skin *skin : scene->skins)
        make_delete(a, skin);
    // A scene destroyed before it was brought online still holds its cooked bytes.
    free_cooked(a, scene->triangle_mesh_data);
    free_cooked(a, scene->convex_mesh_data);
    // Frees the node arrays while the scene still exists; a graph with no nodes is left as it is.
    scene->scene_graph.allocate_nodes(0);
    make_delete(a, scene);
}

} // namespace scene_resource

} // namespace tarrowen
