/*
 * Hands out ids to engine objects and queues records in the current reflection buffer that create
 * and destroy their render twins. A registration sets the id, builds the twin at once on the
 * calling thread and writes a creation record holding the twin's pointer. Destruction queues a
 * record with the id alone; giving the id back is a separate call to release_id. With rendering
 * off or no current buffer, ids are still assigned but no records are written.
 */
#include "application/rendering/render_world_proxy.h"
#include "application/gui/gui.h"
#include "application/gui/render_gui.h"

#include "application/rendering/callback_object.h"
#include "application/rendering/lod_object.h"
#include "application/rendering/render_interface.h"
#include "application/rendering/render_shading_environment.h"
#include "application/rendering/shading_environment.h"
#include "application/terrain/render_terrain_object.h"
#include "engine/renderer/render_world_services.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_material.h"
#include "engine/scene/render_mesh_object.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"

#include <cstring>

namespace tarrowen {

// A null render_interface turns rendering off; it is tested before rendering() is called on it.
RenderWorldProxy::RenderWorldProxy(Allocator &a, RenderInterface *render_interface, bool enabled)
    : render_interface(render_interface),
      rendering_enabled(enabled && render_interface && render_interface->rendering()), current(nullptr),
      next_id(0), free_ids(a), id_lock(4000) {}

// Released ids are reused before new ones are made, the latest release first. After 0, 1 and 2 are
// handed out and 1 is released, the next calls return 1 and then 3.
u32 RenderWorldProxy::allocate_id() {
    ScopedLock l(id_lock);
    if (free_ids.empty()) return next_id++;
    const u32 id = free_ids.back();
    free_ids.pop_back();
    return id;
}

// Release an id once per allocation: duplicates are not detected, and a second push would give the
// same id to two objects.
void RenderWorldProxy::release_id(u32 id) {
    ScopedLock l(id_lock);
    free_ids.push_back(id);
}

void RenderWorldProxy::register_object(RenderObjectReference &object, u32 class_id, MakeTwin make_twin,
                                       void *source) {
    // Registering twice is harmless, which lets several meshes share a material: only the first
    // call assigns an id and writes a record.
    if (object.id != RenderObjectReference::NOT_REGISTERED) return;
    object.id = allocate_id();
    // The object keeps the address of the member, not the buffer itself, so it follows when
    // current is switched. The proxy must therefore stay at its address while registered objects
    // use it.
    object.buffer = &current;
    // The id is already set here, so an object registered without a buffer counts as registered,
    // and a later call will not make its twin.
    if (!rendering_enabled || !current) return;
    void *twin = make_twin ? make_twin(source, *current) : nullptr;
    const RenderWorldRecord r = {render_object_classes::ids[RENDER_CLASS_RENDER_WORLD], object.id, class_id,
                                 0, reinterpret_cast<u64>(twin)};
    memcpy(current->create_stream.write(CREATE, sizeof r, 8), &r, sizeof r);
}

void RenderWorldProxy::register_material(Material &material) {
    register_object(material.reference, Material::class_id, make_render_material, &material);
}

void RenderWorldProxy::register_camera(Camera &camera) {
    register_object(camera.reference, Camera::class_id, make_render_camera, &camera);
}

void RenderWorldProxy::register_gui(Gui &gui) {
    register_object(gui.reference, render_object_classes::ids[RENDER_CLASS_GUI], RenderGui::make, &gui);
}

void RenderWorldProxy::register_light(Light &light) {
    register_object(light.reference, Light::class_id, make_render_light, &light);
}

void RenderWorldProxy::register_mesh(MeshObject &mesh, u32 occlusion_id, u64 resource_tag) {
    // Materials go first so that their creation records precede the mesh's in the stream.
    for (Material *m : mesh.materials)
        if (m) register_material(*m);
    RenderMeshSource source = {&mesh, occlusion_id, resource_tag};
    register_object(mesh.reference, MeshObject::class_id, make_render_mesh_object, &source);
    // Runs after registration, which is what gives the mesh's reference its id and buffer.
    mesh.reflect_skinning();
}

void RenderWorldProxy::register_lod_object(LODObject &lod, const MeshObject *const *meshes, u32 mesh_count,
                                           u32 occlusion_id) {
    // The source lives on this stack frame. The factory runs before register_object returns, and
    // must not keep the struct's address.
    RenderLODSource source = {&lod, meshes, mesh_count, occlusion_id};
    register_object(lod.reference, LODObject::class_id, make_render_lod_object, &source);
}

void RenderWorldProxy::register_terrain(TerrainObject &terrain) {
    for (TerrainObject::MaterialEntry &e : terrain.materials)
        if (e.material) register_material(*e.material);
    register_object(terrain.reference, TerrainObject::class_id(), make_render_terrain_object, &terrain);
}

void RenderWorldProxy::unregister_terrain(const TerrainObject &terrain) {
    for (const TerrainObject::MaterialEntry &e : terrain.materials)
        if (e.material) destroy_object(e.material->reference);
    destroy_object(terrain.reference);
}

// The environment stores a bare id, so a temporary reference carries it in, where an existing id
// stops a second registration, and the result is copied back.
void RenderWorldProxy::register_shading_environment(ShadingEnvironment &environment) {
    RenderObjectReference r;
    r.id = environment.id;
    register_object(r, render_object_classes::ids[RENDER_CLASS_SHADING_ENVIRONMENT],
                    make_render_shading_environment, &environment);
    environment.id = r.id;
}

// Follows the same steps as register_object, but by hand, because the id and buffer live in the
// block and the twin also needs user data from the block's create callback.
void RenderWorldProxy::register_callback_object(CallbackBlock &block, void *owner) {
    if (block.id != RenderObjectReference::NOT_REGISTERED) return;
    block.id = allocate_id();
    block.buffer = &current;
    if (!rendering_enabled || !current) return;
    // The twin comes from the world's own allocator, reached through the buffer's owner. The cast
    // is unchecked, so the owner has to be a RenderWorldServices.
    Allocator &a = static_cast<RenderWorldServices *>(current->owner)->render_allocator();
    RenderCallbackObject *twin = make_new<RenderCallbackObject>(a);
    const CallbackCreationContext context = {&a, render_interface, owner};
    twin->user = block.create ? block.create(context, a) : nullptr;
    // Copied only after the id and buffer are filled in, so that the twin's block has them too.
    twin->block = block;
    const RenderWorldRecord r = {render_object_classes::ids[RENDER_CLASS_RENDER_WORLD], block.id,
                                 render_object_classes::ids[RENDER_CLASS_CALLBACK_OBJECT], 0,
                                 reinterpret_cast<u64>(twin)};
    memcpy(current->create_stream.write(CREATE, sizeof r, 8), &r, sizeof r);
}

namespace {
void *make_render_scene_graph(void *graph, StateReflectionStream &buffer) {
    RenderWorldServices &world = *static_cast<RenderWorldServices *>(buffer.owner);
    return make_new<RenderSceneGraph>(world.render_allocator(), world.render_allocator(),
                                      *static_cast<const SceneGraph *>(graph));
}
} // namespace

void RenderWorldProxy::register_scene_graph(SceneGraph &graph) {
    RenderObjectReference r;
    r.id = graph.render_id;
    register_object(r, RenderSceneGraph::class_id, make_render_scene_graph, &graph);
    graph.render_id = r.id;
    // Set even when rendering is off and no twin was made.
    graph.render_world = this;
}

void RenderWorldProxy::destroy_scene_graph(const SceneGraph &graph) {
    RenderObjectReference r;
    // destroy_object reads only the id, so the temporary's buffer can stay unset.
    r.id = graph.render_id;
    destroy_object(r);
}

// The reference is const and keeps its id, so a second call would queue a second record. An object
// that was never registered is skipped.
void RenderWorldProxy::destroy_object(const RenderObjectReference &object) {
    if (!rendering_enabled || !current || object.id == RenderObjectReference::NOT_REGISTERED) return;
    // DESTROY_MARK takes the place where a creation record has the twin's class, and the pointer
    // is 0: the id alone identifies the twin.
    const RenderWorldRecord r = {render_object_classes::ids[RENDER_CLASS_RENDER_WORLD], object.id,
                                 DESTROY_MARK, 0, 0};
    memcpy(current->destroy_stream.write(DESTROY, sizeof r, 8), &r, sizeof r);
}

} // namespace tarrowen
