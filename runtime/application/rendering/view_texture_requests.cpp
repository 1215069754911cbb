/*
 * Tells the streaming manager which streamed textures the visible meshes use and where on the
 * screen they appear. request_textures walks the culling list, gathers the texture handles of each
 * entry's mesh or LOD meshes through collect_mesh, and reports them together with the entry's
 * screen rectangle.
 */
#include "application/rendering/culled_draw.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/resource_streaming_manager.h"
#include "engine/renderer/resources/render_resource.h"
#include "engine/scene/cullable_objects.h"
#include "engine/scene/culling.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_mesh_object.h"
#include "foundation/memory/temp_allocator.h"

namespace tarrowen {
namespace culled_draw {

namespace {

// Appends to out without clearing it or removing duplicates, so several LOD meshes can share one
// list and a texture used by two batches appears twice.
void collect_mesh(const RenderMeshObject &mesh, Array<u32> &out) {
    for (const RenderBatch &b : mesh.batches) {
        if (!b.material) continue;
        for (u32 h : b.material->texture_handles)
            if (render_resource_handle::is_streamed(h)) out.push_back(h);
    }
}

} // namespace

void request_textures(const CulledDraw &view, const CullingList &list, ResourceStreamingManager &streaming) {
    // The rectangles are optional in a culling list; without them there is no screen area to
    // report.
    if (!list.objects || !list.rect_min_x) return;
    const u32 *slots = list.objects->words(CullableObjects::HANDLE);
    const u32 *classes = list.objects->words(CullableObjects::RENDER_CLASS);
    TempAllocator scratch_memory;
    Array<u32> handles(scratch_memory), meshes(scratch_memory);
    for (u32 i = 0; i < list.count; ++i) {
        handles.clear();
        const u32 slot = slots[list.indices[i]], klass = classes[list.indices[i]];
        void *twin = view.objects[slot];
        if (!twin) continue;
        if (klass == MeshObject::class_id) {
            const RenderMeshObject &mesh = *static_cast<const RenderMeshObject *>(twin);
            if ((mesh.culling_flags & 1) && (mesh.visibility_flags & 1)) collect_mesh(mesh, handles);
        } else if (klass == LODObject::class_id) {
            // The resulting slots index the same object table as the entries do. The flag test of
            // the plain mesh branch is not applied to them.
            lod_meshes(view, *static_cast<const RenderLODObject *>(twin), meshes);
            for (u32 m : meshes)
                collect_mesh(*static_cast<const RenderMeshObject *>(view.objects[m]), handles);
        }
        // Rectangles are indexed by the position in the list, whereas slots and classes are
        // indexed by the entry found there.
        if (!handles.empty())
            streaming.note_visible(list.rect_min_x[i], list.rect_min_y[i], list.rect_max_x[i],
                                   list.rect_max_y[i], handles.data(), handles.size());
    }
}

} // namespace culled_draw
} // namespace tarrowen
