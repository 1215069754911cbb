/*
 * Owns one copied scene graph per instance and keeps its world poses in step with the entity's
 * transform. A new scene, a changed local pose or a moved entity leads to update_instance, which
 * recomputes the poses, updates the transforms attached to the graph's nodes and notes the
 * instance in dirty. flush later writes the poses of the noted graphs to the render world's
 * current stream and empties the list. A graph's render twin is registered in set_scene and
 * destroyed with it in release.
 */
#include "application/entity/scene_graph_component.h"

#include "application/entity/entity_spawner.h"
#include "application/entity/transform_component.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "engine/scene_resource/scene_resource.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/assert.h"

#include <cstring>

namespace tarrowen {

namespace {

// Records of 8 bytes: the IdString64 name of a "scene" resource per instance.
void spawn_scene_graphs(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                        u32 data_size) {
    auto &self = *static_cast<SceneGraphComponent *>(context);
    // The product is taken in 64 bits, so a huge n cannot wrap round and pass.
    TW_ASSERT(u64(n) * SceneGraphComponent::NAME_RECORD_BYTES <= data_size,
              "Corrupt entity data: %u scene graphs in %u bytes", n, data_size);
    static const IdString64 SCENE("scene");
    for (u32 i = 0; i < n; ++i) {
        u64 name;
        memcpy(&name, static_cast<const u8 *>(data) + u64(i) * SceneGraphComponent::NAME_RECORD_BYTES, 8);
        const auto *scene =
            static_cast<const SceneResource *>(self.resources->get_void_ptr(SCENE, IdString64(name)));
        self.set_scene(self.create(entities[indices[i]]), scene->scene_graph);
    }
}

} // namespace

SceneGraphComponent::SceneGraphComponent(Allocator &backing, EntityManager &entities,
                                         RenderWorldProxy *render_world, ResourceManager *resources,
                                         TransformComponent *transforms)
    : ComponentManager("SceneGraphComponent", backing, entities), render_world(render_world),
      resources(resources), transforms(transforms), graphs(nullptr), dirty(allocator) {
    // Called from the body because allocate needs this class's relocate_data, which reads and sets
    // graphs.
    allocate(256);
}

SceneGraphComponent::~SceneGraphComponent() {
    for (u32 i = 1; i < count; ++i)
        release(i);
}

void SceneGraphComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("scene_graph", spawn_scene_graphs, nullptr, this);
}

void SceneGraphComponent::move(u32 d, u32 s) {
    graphs[d] = graphs[s];
    graphs[s] = nullptr;
    // dirty holds instance numbers, so a pending update has to follow its graph to the new number;
    // under the old one flush would find null and drop it.
    for (u32 &k : dirty)
        if (k == s) k = d;
}

void SceneGraphComponent::relocate_data(void *data, u32, u32 old_capacity) {
    auto *moved = static_cast<SceneGraph **>(data);
    if (old_capacity) memcpy(static_cast<void *>(moved), graphs, sizeof(SceneGraph *) * old_capacity);
    graphs = moved;
}

void SceneGraphComponent::release(u32 i) {
    if (!graphs[i]) return;
    // The proxy is handed the graph itself, so this has to precede the delete.
    if (render_world) render_world->destroy_scene_graph(*graphs[i]);
    make_delete(allocator, graphs[i]);
    graphs[i] = nullptr;
}

void SceneGraphComponent::set_scene(u32 i, const SceneGraph &source) {
    release(i);
    SceneGraph *g = make_new<SceneGraph>(allocator, allocator, source);
    // The copy is a new object: it has no render twin yet.
    g->render_id = 0xFFFFFFFF;
    g->render_world = nullptr;
    graphs[i] = g;
    // Computes the poses before the graph is registered, so the render world is not handed those
    // of the source.
    update_instance(i);
    if (render_world) render_world->register_scene_graph(*g);
}

void SceneGraphComponent::update_instance(u32 i) {
    SceneGraph &g = *graphs[i];
    const Entity entity = entity_of[i];
    const u32 t = transforms ? transforms->lookup(entity) : 0;
    // Saved before the recomputation, so previous_world holds the poses from before this update.
    if (g.previous_world)
        memcpy(static_cast<void *>(g.previous_world), g.world, sizeof(Matrix4x4) * g.node_count);
    g.update_all_transforms(transforms ? &transforms->world[t] : nullptr);
    // Children with NO_NODE do not hang on a node of the graph and are left alone here.
    if (t)
        for (u32 c = transforms->first_child[t]; c; c = transforms->next_sibling[c])
            if (transforms->parent_node[c] != TransformComponent::NO_NODE) transforms->update(c);
    // An instance updated twice before a flush is listed twice, and both entries then send its
    // latest poses.
    dirty.push_back(i);
}

void SceneGraphComponent::set_local_pose(u32 i, u32 node, const LocalTransform &l) {
    SceneGraph &g = *graphs[i];
    g.local[node] = l;
    g.mark_changed(node);
    update_instance(i);
}

void SceneGraphComponent::flush() {
    StateReflectionStream *buffer = render_world ? render_world->current : nullptr;
    if (buffer) {
        CommandStream &stream = buffer->update_stream(buffer->streams_in_use);
        for (u32 i : dirty) {
            const SceneGraph *g = graphs[i];
            // The graph is null when the instance was destroyed after its update.
            if (!g || g->render_id == 0xFFFFFFFF) continue;
            SceneGraphTransformEntry *e = RenderSceneGraph::write_transforms(stream, *g, g->node_count);
            for (u32 k = 0; e && k < g->node_count; ++k)
                e[k] = {g->world[k], k};
        }
    }
    // Cleared even when there is no stream to write to, so the list does not keep growing without
    // a render world.
    dirty.clear();
}

SceneGraph *SceneGraphComponent::scene_graph(Entity entity) const {
    const u32 i = lookup(entity);
    return i ? graphs[i] : nullptr;
}

const Matrix4x4 *SceneGraphComponent::world_pose(Entity entity, u32 node) const {
    const SceneGraph *g = scene_graph(entity);
    return g && node < g->node_count ? &g->world[node] : nullptr;
}

void SceneGraphComponent::transform_changed(Entity entity) {
    // The graph is still null between create and set_scene.
    if (const u32 i = lookup(entity))
        if (graphs[i]) update_instance(i);
}

} // namespace tarrowen
