/*
 * Checks the transform hierarchy: world poses derived from local ones, links to parents or to
 * nodes of their scene graphs, and the way both survive destruction, compaction and spawning.
 * Tests often write a local transform directly and then call update, which recomputes the
 * instance's world pose and passes it down to its children. Instance 0 stands for "no parent".
 * Matrices hold the axes in rows 0 to 2 and the position in row 3, so m[3][0] is the world x. The
 * spawn tests add an EntitySpawner and feed it compiled resources.
 */
#include "application/entity/entity_resource.h"
#include "application/entity/entity_spawner.h"
#include "application/entity/scene_graph_component.h"
#include "application/entity/transform_component.h"
#include "engine/scene_graph/scene_graph.h"
#include "entity_test_fixture.h"
#include "foundation/utility/math_helpers.h"
#include "game_data/entity_writer.h"
#include "support/archive_over.h"
#include "support/captured_log.h"
#include "support/crash_capture.h"

#include <cmath>
#include <cstring>
#include <gmock/gmock.h>

using namespace tarrowen;
using namespace tarrowen::test;
using namespace game_data;
using entity_resource::NO_PARENT;
using testing::HasSubstr;

namespace {

LocalTransform placed(Vector3 position, Vector3 scale = {1, 1, 1}) {
    return {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, position, scale};
}

void expect_near(const Matrix4x4 &a, const Matrix4x4 &b) {
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << r << "," << c;
}

Vector3 position_of(const Matrix4x4 &m) {
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

// Transforms with the scene-graph component beside them, without a render world.
class TransformComponentTest : public EntityTest {
protected:
    // `graphs` takes the address of `transforms` when built, so the link back can be set only now.
    // Without it, a link to a node could not find the parent's graph.
    TransformComponentTest() { transforms.scene_graphs = &graphs; }
    // A root instance of a fresh entity at the local transform.
    u32 make(const LocalTransform &l) {
        const u32 i = transforms.create(entities.create(this));
        transforms.set_local_linked(i, 0, TransformComponent::NO_NODE, l);
        return i;
    }
    // Instances are created unlinked; the link and the local transform are then set in one step,
    // so the world pose is already computed when this returns.
    u32 child_of(u32 parent, const LocalTransform &l, u32 node = TransformComponent::NO_NODE) {
        const u32 i = transforms.create(entities.create(this));
        transforms.set_local_linked(i, parent, node, l);
        return i;
    }
    // Gives the entity a scene graph of `nodes` root nodes named 100, 101 ..., node k at (0, 0, 10k).
    SceneGraph &graph_of(Entity entity, u32 nodes) {
        SceneGraph source(a, nodes);
        for (u32 k = 0; k < nodes; ++k) {
            source.names[k] = 100 + k;
            source.local[k] = placed({0, 0, 10.0f * k});
            source.links[k] = SCENE_GRAPH_ROOT;
        }
        graphs.set_scene(graphs.create(entity), source);
        return *graphs.scene_graph(entity);
    }

    TransformComponent transforms{a, entities, nullptr};
    SceneGraphComponent graphs{a, entities, nullptr, nullptr, &transforms};
};

TEST_F(TransformComponentTest, AChildFollowsItsMovedParentWithItsLocalUnchanged) {
    const u32 parent = make(placed({1, 0, 0}, {2, 2, 2}));
    const u32 child = child_of(parent, placed({0, 1, 0}));
    const u32 grandchild = child_of(child, placed({0, 0, 1}));
    // A direct write changes only the local pose, so update has to follow. The grandchild then
    // lies at x = 5, y = 2 x 1 and z = 2 x 1: the parent's scale of 2 reaches it through the
    // child, whose own scale is 1.
    transforms.local[parent].transform.pos = {5, 0, 0};
    transforms.update(parent);
    EXPECT_EQ(transforms.local[child].transform.pos.y, 1.0f);
    const Vector3 p = position_of(transforms.world[grandchild]);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
}

TEST_F(TransformComponentTest, DestroyingAParentOfThreeLeavesThreeRootsWhereTheyWere) {
    const u32 parent = make(placed({1, 2, 3}, {2, 1, 0.5f}));
    u32 children[3];
    Matrix4x4 before[3];
    for (u32 k = 0; k < 3; ++k) {
        children[k] = child_of(parent, placed({float(k), 1, 0}));
        before[k] = transforms.world[children[k]];
    }
    // The children become roots, so their local transforms must take over what the parent
    // contributed. Child k, for example, stood at (1 + 2k, 3, 3).
    transforms.destroy(parent);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(transforms.parent[children[k]], 0u);
        // Recomputes the world pose from the local one. Without this, an unchanged world matrix
        // would hide a local transform that had not been converted.
        transforms.update(children[k]);
        expect_near(transforms.world[children[k]], before[k]);
    }
}

TEST_F(TransformComponentTest, PhysicsPosesReplaceTheRotationAndKeepTheScales) {
    const u32 i = make(placed({0, 0, 0}, {2, 3, 4}));
    const float h = sqrtf(0.5f);
    // With h = sqrt(1/2), (0, 0, h, h) is a quarter turn about z; doubled, it also tests that the
    // quaternion is normalized. The x axis turns to +y with its scale 2, and the y axis to -x with
    // its scale 3, hence the rows (0, 2, 0) and (-3, 0, 0) below.
    transforms.set_world_rotation_position(i, {0, 0, 2 * h, 2 * h},
                                           {1, 2, 3}); // length 2: 90 degrees about z
    const Matrix4x4 &w = transforms.world[i];
    expect_near(w, {{{0, 2, 0, 0}, {-3, 0, 0, 0}, {0, 0, 4, 0}, {1, 2, 3, 1}}});
    EXPECT_NEAR(transforms.local[i].transform.scale.y, 3.0f, 1e-5f);

    // Below a parent with a flat axis the local transform stays and the pose is recomputed.
    const u32 flat = make(placed({0, 0, 0}, {0, 1, 1}));
    // The parent's x scale of 0 cannot be inverted, so no local transform of the child could
    // produce the requested pose. The request is dropped instead of dividing by zero.
    const u32 child = child_of(flat, placed({1, 1, 1}));
    const Matrix4x4 kept = transforms.world[child];
    transforms.set_world_rotation_position(child, {0, 0, 0, 1}, {7, 7, 7});
    EXPECT_EQ(transforms.local[child].transform.pos.x, 1.0f);
    expect_near(transforms.world[child], kept);
}

TEST_F(TransformComponentTest, CompactionRenumbersTheChildrensParent) {
    const u32 hole = make(placed({0, 0, 0}));
    const u32 child = make(placed({0, 0, 0}));
    const u32 parent = make(placed({3, 0, 0}));
    transforms.set_local_linked(child, parent, TransformComponent::NO_NODE, placed({1, 0, 0}));
    transforms.destroy(hole);
    global_random() = STATE_BEFORE_QUARTER; // the step looks at instance 1 of 4
    transforms.compact();
    // Instances 1, 2 and 3 were the hole, the child and the parent. The parent moved from 3 to 1,
    // so `parent` is a stale number from here on and `hole` names the moved instance. The child's
    // link up and the parent's link down both have to follow.
    const u32 moved = transforms.lookup(transforms.entity_of[hole]);
    ASSERT_EQ(moved, hole); // the last instance filled the hole
    EXPECT_EQ(transforms.parent[child], hole);
    EXPECT_EQ(transforms.first_child[hole], child);
    transforms.local[hole].transform.pos.x = 10;
    transforms.update(hole);
    EXPECT_FLOAT_EQ(transforms.world[child].m[3][0], 11.0f);
}

TEST_F(TransformComponentTest, ALinkThatWouldMakeAnInstanceItsOwnAncestorIsRefused) {
    const u32 a_ = make(placed({1, 0, 0}));
    const u32 b = child_of(a_, placed({1, 0, 0}));
    const u32 c = child_of(b, placed({1, 0, 0}));
    graph_of(transforms.entity_of[c], 2);
    CapturedLog log;
    // The chain runs from a_ over b to c, so putting a_ below c would close a loop and an update
    // walking down the children would not end. The node case is the same loop, because the graph
    // of c moves with c.
    EXPECT_FALSE(transforms.link(a_, c, TransformComponent::NO_NODE));
    EXPECT_FALSE(transforms.link(a_, c, 1)); // through a node of c's graph
    EXPECT_FALSE(transforms.link(b, b, TransformComponent::NO_NODE));
    // The refused link must also discard the local transform that came with it, or a_ would jump
    // to (9, 9, 9) while keeping its old parent.
    transforms.set_local_linked(a_, b, TransformComponent::NO_NODE, placed({9, 9, 9}));
    EXPECT_EQ(transforms.parent[a_], 0u);
    EXPECT_EQ(transforms.local[a_].transform.pos.x, 1.0f);
    EXPECT_THAT(log.text, HasSubstr("its own ancestor"));
    transforms.update(a_);
    EXPECT_FLOAT_EQ(transforms.world[c].m[3][0], 3.0f);
}

TEST_F(TransformComponentTest, AChildOfASceneGraphNodeFollowsTheNodeOrTheParentWithoutOne) {
    const u32 parent = make(placed({1, 0, 0}));
    graph_of(transforms.entity_of[parent], 3);
    // Node 2 lies at (0, 0, 20) in the parent's graph, so the child ends at (1, 1, 20).
    const u32 on_node = child_of(parent, placed({0, 1, 0}), 2);
    EXPECT_FLOAT_EQ(position_of(transforms.world[on_node]).z, 20.0f);
    EXPECT_FLOAT_EQ(position_of(transforms.world[on_node]).x, 1.0f);
    // Moving the parent moves its graph, and the child on the node with it.
    transforms.local[parent].transform.pos.x = 3.0f;
    transforms.update(parent);
    EXPECT_FLOAT_EQ(position_of(transforms.world[on_node]).x, 3.0f);
    const u32 bare = make(placed({4, 0, 0}));
    // The parent has no graph, so node 2 does not exist and the child falls back to the parent's
    // own pose.
    const u32 on_missing = child_of(bare, placed({0, 1, 0}), 2);
    EXPECT_FLOAT_EQ(position_of(transforms.world[on_missing]).x, 4.0f);
}

TEST_F(TransformComponentTest, TheOneNodeRenderGraphFollowsTheWorldPoseAtTheRefresh) {
    const u32 i = make(placed({1, 2, 3}));
    // The first call creates the graph and later ones return the same object, so callers may keep
    // the reference. An update only lists the instance as dirty; the refresh copies the world pose
    // into node 0 and clears the list.
    SceneGraph &g = transforms.render_scene_graph(i);
    EXPECT_EQ(&transforms.render_scene_graph(i), &g);
    transforms.local[i].transform.pos = {4, 5, 6};
    transforms.update(i);
    transforms.refresh_render_scene_graphs();
    EXPECT_FLOAT_EQ(g.world[0].m[3][2], 6.0f);
    EXPECT_TRUE(transforms.dirty.empty());
}

// Builds one spawn record: the local transform at the start and the name of the parent's node at
// byte 64. Bytes not written stay zero.
std::vector<u8> transform_record(const LocalTransform &l, u32 parent_node_name) {
    std::vector<u8> out(TransformComponent::SPAWN_RECORD_BYTES, 0);
    memcpy(out.data(), &l, sizeof l);
    memcpy(out.data() + 64, &parent_node_name, 4);
    return out;
}

class TransformSpawnTest : public TransformComponentTest {
protected:
    TransformSpawnTest() { transforms.register_types(spawner); }
    // The result belongs to the caller, who must give it back to `a` after spawning.
    void *load(const std::vector<u8> &resource) {
        ArchiveOver in(a, resource);
        const IdString64 name("entities/cart");
        return entity_resource::load(nullptr, &name, in.archive, a, nullptr);
    }
    Entity spawn(const std::vector<u8> &resource) {
        void *data = load(resource);
        const Entity first = spawner.spawn(data, this);
        a.deallocate(data);
        return first;
    }
    EntitySpawner spawner{a, entities};
};

TEST_F(TransformSpawnTest, SpawnedChildrenLinkToTheirParentOrANamedNodeOfIt) {
    const u32 TRANSFORM = IdString32("transform").id();
    std::vector<u8> data = transform_record(placed({1, 0, 0}), NO_PARENT);
    // Three ways to name the node: none at all, a name the graph lacks, and 101, the name of node
    // 1. The first two must link to the parent itself.
    for (u32 name : {u32(NO_PARENT), 999u, 101u}) {
        const std::vector<u8> r = transform_record(placed({0, 1, 0}), name);
        data.insert(data.end(), r.begin(), r.end());
    }
    // The parent's scene graph exists before the children are linked: give the next entity one.
    const Entity root = spawn(entity_resource_bytes({NO_PARENT}, {}));
    // The graph goes to an entity that does not exist yet. New indices count up while so few wait
    // for reuse, so the next handle is root + 1; the assertion on `first` below confirms that
    // before the other results are read.
    graph_of(root + 1, 2);
    const Entity first =
        spawn(entity_resource_bytes({NO_PARENT, 0, 0, 0}, {{TRANSFORM, {0, 1, 2, 3}, data}}));
    ASSERT_EQ(first, root + 1);
    const u32 parent = transforms.lookup(first);
    for (u32 k = 1; k <= 3; ++k)
        EXPECT_EQ(transforms.parent[transforms.lookup(first + k)], parent);
    EXPECT_EQ(transforms.parent_node[transforms.lookup(first + 1)], TransformComponent::NO_NODE);
    EXPECT_EQ(transforms.parent_node[transforms.lookup(first + 2)], TransformComponent::NO_NODE); // 999: none
    EXPECT_EQ(transforms.parent_node[transforms.lookup(first + 3)], 1u);
    EXPECT_FLOAT_EQ(position_of(transforms.world[transforms.lookup(first + 2)]).x, 1.0f);
    // Node 1 lies at z = 10, which shows that the child follows the node and not just the parent.
    EXPECT_FLOAT_EQ(position_of(transforms.world[transforms.lookup(first + 3)]).z, 10.0f);
}

TEST_F(TransformSpawnTest, RecordsShorterThanTheirCountAreCorruptData) {
    const u32 TRANSFORM = IdString32("transform").id();
    CrashCapture crash;
    // Two records less one word. Load accepts this, since the data matches its own stated size;
    // the transform's spawn callback has to compare it with the instance count.
    const std::vector<u8> short_data(TransformComponent::SPAWN_RECORD_BYTES * 2 - 4, 0);
    void *data = load(entity_resource_bytes({NO_PARENT, 0}, {{TRANSFORM, {0, 1}, short_data}}));
    crash.exit_code_of([&] { spawner.spawn(data, this); });
    a.deallocate(data);
    ASSERT_EQ(crash.reports.size(), 1u);
    EXPECT_THAT(crash.reports[0].message + crash.reports[0].details, HasSubstr("Corrupt entity data"));
}

} // namespace
