#pragma once

#include "engine/renderer/render_object.h"
#include "engine/renderer/state_reflection_stream.h"
#include "foundation/thread/mutex.h"

namespace tarrowen {

class Camera;
class Gui;
struct CallbackBlock;
class ShadingEnvironment;
class LODObject;
class Light;
class Material;
class MeshObject;
class RenderInterface;
class SceneGraph;
class TerrainObject;

// A world's side of its render twin: hands out render object ids and writes the records that
// create and destroy objects on the render thread into the world's current buffer.
class RenderWorldProxy {
public:
    enum : u32 { CREATE = 0, DESTROY = 1, DESTROY_MARK = 0xFFFF };
    // Builds an object's render-side twin on the calling thread; the twin's memory comes from the
    // render world, reached through the buffer.
    using MakeTwin = void *(*)(void *object, StateReflectionBuffer &buffer);

    RenderWorldProxy(Allocator &a, RenderInterface *render_interface, bool rendering_enabled);

    u32 allocate_id();
    // The render world gives an id back once it applied the object's destroy record.
    void release_id(u32 id);

    // Gives the object an id and, with rendering on, writes its twin's creation record. An object
    // that already has an id is left alone.
    void register_object(RenderObjectReference &object, u32 class_id, MakeTwin make_twin, void *source);
    // The same for the objects whose twins these builders make (RenderMaterial, RenderCamera,
    // RenderLight); the buffer's owner is the render world's services.
    void register_material(Material &material);
    void register_camera(Camera &camera);
    void register_light(Light &light);
    // Registers a GUI; its twin takes a copy of its settings.
    void register_gui(Gui &gui);
    // Registers the mesh's materials, then the mesh (its twin gets the occlusion id and the name of
    // the resource it came from), and sends the mesh's skinning record.
    void register_mesh(MeshObject &mesh, u32 occlusion_id, u64 resource_tag);
    // Registers a unit's LOD object after its meshes: its twin names the meshes of every step.
    void register_lod_object(LODObject &lod, const MeshObject *const *meshes, u32 mesh_count,
                             u32 occlusion_id);
    // Registers the terrain's materials, then the terrain.
    void register_terrain(TerrainObject &terrain);
    // Destroy records for the terrain's materials, then for the terrain.
    void unregister_terrain(const TerrainObject &terrain);
    // Gives the environment an id and, with rendering on, builds its twin here.
    void register_shading_environment(ShadingEnvironment &environment);
    // Gives the block an id and the address of the current buffer; with rendering on, makes the user
    // data (create, on this thread) and the twin. `owner` is the owner's registration record.
    void register_callback_object(CallbackBlock &block, void *owner);
    // Gives the graph its render id and its twin, which every later pose record of the graph names.
    void register_scene_graph(SceneGraph &graph);
    void destroy_scene_graph(const SceneGraph &graph);
    // Writes the destroy record; the id stays taken until the render world gives it back.
    void destroy_object(const RenderObjectReference &object);

    RenderInterface *render_interface;
    u8 rendering_enabled;
    StateReflectionBuffer *current;
    u32 next_id;
    Array<u32> free_ids;
    Mutex id_lock;
};

// The payload of a create or destroy record.
struct RenderWorldRecord {
    u32 target_class, target_id;
    u32 class_id, padding;
    u64 twin;
};

} // namespace tarrowen
