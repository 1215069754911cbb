/*
 * Keeps the entity hierarchy and turns local transforms into world poses. The spawn callbacks and
 * the pose setters store a local transform and run update(), which works down the subtree, queues
 * instances that own a render graph in `dirty` and tells the scene-graph component which entities
 * moved. refresh_render_scene_graphs() later drains `dirty` and writes the poses to the render
 * stream. The per-instance arrays share one block that create() may replace. Index 0 stands for no
 * parent, child or sibling and holds the identity pose.
 */
#include "application/entity/transform_component.h"

#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/rendering/render_world_proxy.h"
#include "engine/renderer/state_reflection_stream.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/memory/temp_allocator.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/math_helpers.h"
#include "foundation/utility/temp_printf.h"

#include <cmath>
#include <cstring>

namespace tarrowen {

namespace {

const Matrix4x4 IDENTITY = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const LocalTransform IDENTITY_LOCAL = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}, {1, 1, 1}};
const u32 NONE = 0xFFFFFFFF;

float row_length(const float *r) {
    return sqrtf(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

float determinant3(const Matrix4x4 &m) {
    const float(&a)[4][4] = m.m;
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Records of 68 bytes: the 64-byte local transform slot, then the parent node name (NONE: follow
// the parent's transform).
void spawn_transforms(void *context, const Entity *entities, u32 n, const u32 *indices, const void *data,
                      u32 data_size) {
    auto &self = *static_cast<TransformComponent *>(context);
    TW_ASSERT(u64(n) * TransformComponent::SPAWN_RECORD_BYTES <= data_size,
              "Corrupt entity data: %u transforms in %u bytes", n, data_size);
    const u8 *records = static_cast<const u8 *>(data);
    for (u32 i = 0; i < n; ++i) {
        const u8 *record = records + u64(i) * TransformComponent::SPAWN_RECORD_BYTES;
        const u32 instance = self.create(entities[indices[i]]);
        memcpy(&self.local[instance], record, sizeof(TransformSlot));
        self.update(instance);
        // Holds a node name until link_spawned() turns it into an index; update() does not read it
        // in an instance without a parent.
        memcpy(&self.parent_node[instance], record + sizeof(TransformSlot), 4);
    }
}

void link_spawned(void *context, const Entity *entities, u32 entity_count, const u32 *parents) {
    auto &self = *static_cast<TransformComponent *>(context);
    for (u32 e = 0; e < entity_count; ++e) {
        if (parents[e] == NONE) continue;
        const Entity parent_entity = entities[parents[e]];
        const u32 parent = self.create(parent_entity);
        const u32 child = self.create(entities[e]); // may move the arrays: read them after
        u32 node = NONE;
        if (self.parent_node[child] != NONE) {
            const SceneGraph *graph =
                self.scene_graphs ? self.scene_graphs->scene_graph(parent_entity) : nullptr;
            for (u32 k = 0; graph && k < graph->node_count && node == NONE; ++k)
                if (graph->names[k] == self.parent_node[child]) node = k;
        }
        const LocalTransform local = self.local[child].transform;
        // The order of the entities does not matter: if a child is linked before its own parent
        // is, the parent's later update() reaches it again.
        self.set_local_linked(child, parent, node, local);
    }
}

} // namespace

TransformComponent::TransformComponent(Allocator &backing, EntityManager &entities,
                                       RenderWorldProxy *render_world)
    : ComponentManager("transform_component", backing, entities), render_world(render_world),
      scene_graphs(nullptr), local(nullptr), world(nullptr), parent(nullptr), parent_node(nullptr),
      first_child(nullptr), next_sibling(nullptr), scene_graph(nullptr), dirty(allocator) {
    allocate(256);
    on_create(0); // the pose of entities without a transform instance
}

TransformComponent::~TransformComponent() {
    // Done here because the base destructor can no longer reach this class's on_destroy(), which
    // gives the render graphs back. Slot 0 belongs to no entity and is skipped.
    for (u32 i = 1; i < count; ++i)
        if (entity_of[i]) on_destroy(i);
}

void TransformComponent::register_types(EntitySpawner &spawner) {
    spawner.register_component_type("transform", spawn_transforms, link_spawned, this);
}

// Lays the arrays out one after another and copies the old contents, so the old block must still
// be readable. Per instance they take 64 + 64 + 4 * 4 + 8 = 152 bytes, which is INSTANCE_BYTES; an
// array added here has to be counted there and handled in on_create() and move() too.
void TransformComponent::relocate_data(void *data, u32 new_capacity, u32 old_capacity) {
    u8 *p = static_cast<u8 *>(data);
    const auto place = [&](auto *&array, u64 element) {
        using T = std::remove_reference_t<decltype(*array)>;
        T *moved = reinterpret_cast<T *>(p);
        if (old_capacity) memcpy(static_cast<void *>(moved), array, element * old_capacity);
        array = moved;
        p += element * new_capacity;
    };
    place(local, sizeof(TransformSlot));
    place(world, sizeof(Matrix4x4));
    place(parent, 4);
    place(parent_node, 4);
    place(first_child, 4);
    place(next_sibling, 4);
    place(scene_graph, sizeof(SceneGraph *));
}

void TransformComponent::on_create(u32 i) {
    local[i] = {IDENTITY_LOCAL, 0};
    world[i] = IDENTITY;
    parent[i] = 0;
    parent_node[i] = NONE;
    first_child[i] = 0;
    next_sibling[i] = 0;
    scene_graph[i] = nullptr;
}

void TransformComponent::on_destroy(u32 i) {
    // The children stay where they are, as roots.
    while (const u32 c = first_child[i]) {
        // Takes c off the front of the list, so first_child[i] moves on and the loop ends.
        unlink(c);
        // A root's frame is the identity, so its world pose becomes its local transform and no
        // update() is needed.
        local[c].transform = LocalTransform::from_matrix4x4(world[c]);
    }
    unlink(i);
    release_scene_graph(i);
}

void TransformComponent::release_scene_graph(u32 i) {
    if (!scene_graph[i]) return;
    if (render_world) render_world->destroy_scene_graph(*scene_graph[i]);
    make_delete(allocator, scene_graph[i]);
    scene_graph[i] = nullptr;
}

// Points the neighbours of s at d: the parent's or previous sibling's link, then the parent field
// of the children. It has to run before move(), which clears the links read here.
void TransformComponent::before_move(u32 d, u32 s) {
    if (const u32 p = parent[s]) {
        u32 *link = &first_child[p];
        while (*link != s)
            link = &next_sibling[*link];
        *link = d;
    }
    for (u32 c = first_child[s]; c; c = next_sibling[c])
        parent[c] = d;
}

void TransformComponent::move(u32 d, u32 s) {
    local[d] = local[s];
    world[d] = world[s];
    parent[d] = parent[s];
    parent_node[d] = parent_node[s];
    first_child[d] = first_child[s];
    next_sibling[d] = next_sibling[s];
    scene_graph[d] = scene_graph[s];
    local[s] = {IDENTITY_LOCAL, 0};
    world[s] = IDENTITY;
    parent[s] = parent_node[s] = first_child[s] = next_sibling[s] = 0;
    scene_graph[s] = nullptr;
    // A pending refresh must follow the instance to its new slot, or the graph would keep its old
    // pose.
    for (u32 &k : dirty)
        if (k == s) k = d;
}

Matrix4x4 TransformComponent::parent_world(u32 i) const {
    const u32 p = parent[i];
    if (parent_node[i] == NONE) return world[p];
    const SceneGraph *graph = scene_graphs ? scene_graphs->scene_graph(entity_of[p]) : nullptr;
    return graph && parent_node[i] < graph->node_count ? graph->world[parent_node[i]] : world[p];
}

const Matrix4x4 *TransformComponent::world_pose(Entity entity) const {
    const u32 i = lookup(entity);
    return i ? &world[i] : nullptr;
}

void TransformComponent::update(u32 instance) {
    // Breadth first: a parent's pose is final before any child is taken, so each child's frame is
    // looked up when it is taken rather than queued beside it. The queue is the call's own: the
    // scene-graph component updates the children on its nodes from inside the loop.
    TempAllocator2048 scratch;
    Array<u32> queue(scratch);
    queue.reserve(16);
    queue.push_back(instance);
    for (u32 head = 0; head < queue.size(); ++head) {
        const u32 i = queue[head];
        const u32 p = parent[i];
        Matrix4x4 node_frame;
        const Matrix4x4 *frame = &IDENTITY;
        if (p && parent_node[i] == NONE) {
            frame = &world[p];
        } else if (p) {
            node_frame = parent_world(i);
            frame = &node_frame;
        }
        // Vectors are rows, so the local matrix stands on the left and the position is in row 3.
        // Without rotation or scale, a local x of 2 in a frame at x 10 gives a world x of 12.
        world[i] = math::multiply(matrix4x4_from_local_transform(local[i].transform), *frame);
        if (scene_graph[i]) dirty.push_back(i);
        if (scene_graphs) scene_graphs->transform_changed(entity_of[i]);
        for (u32 c = first_child[i]; c; c = next_sibling[c])
            queue.push_back(c);
    }
}

bool TransformComponent::link(u32 i, u32 p, u32 node) {
    // Meeting i on the way from the new parent to the root means a cycle; p == i is caught at the
    // first step. The test comes before unlink(), so a refused link leaves the old one in place.
    for (u32 a = p; a; a = parent[a]) {
        if (a != i) continue;
        logging::log_error(
            "TransformComponent",
            temp_printf("Cannot link entity %u below entity %u: it would become its own ancestor",
                        entity_of[i], entity_of[p]));
        return false;
    }
    unlink(i);
    parent_node[i] = node;
    if (!p) return true;
    parent[i] = p;
    next_sibling[i] = first_child[p];
    first_child[p] = i;
    return true;
}

void TransformComponent::set_local_linked(u32 i, u32 p, u32 node, const LocalTransform &l) {
    if ((parent[i] != p || parent_node[i] != node) && !link(i, p, node)) return;
    local[i].transform = l;
    update(i);
}

// Takes the instance out of its parent's list; walking by link address makes the first child no
// special case. The local transform and world pose are left alone, so a caller has to convert or
// update them.
void TransformComponent::unlink(u32 i) {
    if (const u32 p = parent[i]) {
        u32 *link = &first_child[p];
        while (*link != i)
            link = &next_sibling[*link];
        *link = next_sibling[i];
    }
    parent[i] = 0;
    parent_node[i] = NONE;
    next_sibling[i] = 0;
}

void TransformComponent::set_world_rotation_position(u32 i, const Quaternion &q, const Vector3 &p) {
    Matrix3x3 r;
    math::matrix3x3_from_quaternion(&r, q);
    Matrix4x4 &w = world[i];
    for (u32 k = 0; k < 3; ++k) {
        // A row's length is the scale of that axis. A world row of length 2 and a rotation row of
        // length 1 give the factor 2, so the scale survives the new rotation.
        const float factor = row_length(w.m[k]) / row_length(r.m[k]);
        for (u32 c = 0; c < 3; ++c)
            w.m[k][c] = r.m[k][c] * factor;
        w.m[k][3] = 0.0f;
    }
    w.m[3][0] = p.x;
    w.m[3][1] = p.y;
    w.m[3][2] = p.z;
    w.m[3][3] = 1.0f;
    Matrix4x4 m = w;
    if (parent[i]) {
        const Matrix4x4 frame = parent_world(i);
        // A flattened frame cannot be inverted. The old local transform then stands and update()
        // puts back the pose it gives, dropping the new one. A uniform scale of 0.02 already
        // counts, as its determinant is 0.000008.
        if (fabsf(determinant3(frame)) <= 1e-5f) {
            update(i);
            return;
        }
        m = math::multiply(w, math::inverse(frame));
    }
    local[i].transform = LocalTransform::from_matrix4x4(m);
    update(i);
}

// Makes the one-node graph on first use. It is an allocation of its own, so the reference survives
// a move of the instance. The real pose arrives with the next refresh, for which the instance is
// queued.
SceneGraph &TransformComponent::render_scene_graph(u32 i) {
    if (scene_graph[i]) return *scene_graph[i];
    SceneGraph *g = make_new<SceneGraph>(allocator, allocator, 1u);
    g->local[0] = IDENTITY_LOCAL;
    g->mark_changed(0);
    if (g->previous_world) memcpy(static_cast<void *>(g->previous_world), g->world, sizeof(Matrix4x4));
    g->update_transforms_linked();
    if (render_world) render_world->register_scene_graph(*g);
    scene_graph[i] = g;
    dirty.push_back(i);
    return *g;
}

void TransformComponent::refresh_render_scene_graphs() {
    StateReflectionStream *buffer = render_world ? render_world->current : nullptr;
    CommandStream *stream = buffer ? &buffer->update_stream(buffer->streams_in_use) : nullptr;
    for (u32 i : dirty) {
        SceneGraph *g = scene_graph[i];
        if (!g) continue;
        g->local[0] = LocalTransform::from_matrix4x4(world[i]);
        g->mark_changed(0);
        // Saved before the recomputation below, so previous_world holds the pose of the last
        // refresh.
        if (g->previous_world) memcpy(static_cast<void *>(g->previous_world), g->world, sizeof(Matrix4x4));
        g->update_transforms_linked();
        if (!stream || !g->node_count || g->render_id == NONE) continue;
        if (SceneGraphTransformEntry *e = RenderSceneGraph::write_transforms(*stream, *g, 1))
            *e = {g->world[0], 0};
    }
    dirty.clear();
}

} // namespace tarrowen
