/*
 * Follows a level-of-detail object from its description to its render twin and on to the mesh
 * slots it selects. The twin copies steps, bounds and flags from the LODObject, and resolve then
 * swaps mesh ids for slots and the scene graph id for a pointer, both looked up in the render
 * world. After that, setters reach the twin as records, which the tests take from the recording
 * world and apply by hand. collect_step_objects compares a screen height with the range of each
 * step, so overlapping steps can both contribute.
 */
#include "application/rendering/lod_object.h"

#include "application/unit/unit_resource.h"
#include "engine/scene/mesh_object.h"
#include "engine/scene/render_camera.h"
#include "engine/scene/render_scene_graph.h"
#include "engine/scene_graph/scene_graph.h"
#include "foundation/config/global_allocators.h"
#include "support/recording_render_world.h"

#include <cstring>
#include <gmock/gmock.h>
#include <memory>
#include <vector>

namespace tarrowen::test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr u32 LOD_CLASS = 11, MESH_CLASS = 2;

// A step stores its limits as raw u32 words, so floats go in by their bit pattern, not by
// conversion.
u32 bits(float f) {
    u32 u;
    memcpy(&u, &f, 4);
    return u;
}

// Three steps over slots 10, 11 and 12: (0.3, 1], (0.1, 0.5] (overlapping the first) and (0, 0.1].
class LODObjectTest : public WithGlobalAllocators {
protected:
    LODObjectTest()
        : a(memory_globals::default_allocator()), description(a), world(a), graph(a, 4),
          render_graph(a, graph) {
        // The class ids are static members that the twin copies into itself and its step members,
        // so they are set before a test builds an object.
        LODObject::class_id = LOD_CLASS;
        MeshObject::class_id = MESH_CLASS;
        // Each pair is {upper, lower}, in the order of the words values[0] and values[1].
        const float ranges[3][2] = {{1.0f, 0.3f}, {0.5f, 0.1f}, {0.1f, 0.0f}};
        for (u32 i = 0; i < 3; ++i) {
            description.steps.push_back(UnitLodObjectDesc::Step(a));
            description.steps.back().values[0] = bits(ranges[i][0]);
            description.steps.back().values[1] = bits(ranges[i][1]);
        }
        // Seven floats in a row: the minimum corner, the maximum corner and the radius.
        const float bounds[7] = {-1, -2, -3, 1, 2, 3, 0.25f};
        memcpy(description.bounds, bounds, sizeof bounds);
        description.flags = 3;
        // This id is the only link between the two graphs: the twin carries 40 and resolve looks
        // up the render graph under it.
        graph.render_id = 40;
        for (u32 i = 0; i < render_graph.world.size(); ++i)
            render_graph.world[i] = camera::identity();
        world.objects[40] = &render_graph;
    }

    // A twin whose steps hold the slots directly.
    std::unique_ptr<RenderLODObject> twin() {
        // The members are added after resolve because it takes a member's object for a mesh id and
        // would try to translate 10, 11 and 12. The LODObject ends with this function, so the twin
        // must not depend on it.
        LODObject lod(description, &graph, 1);
        auto t = std::make_unique<RenderLODObject>(a, lod, nullptr, 0, 7);
        t->resolve(world);
        for (u32 i = 0; i < 3; ++i)
            t->steps[i].members.push_back({MESH_CLASS, 10 + i});
        return t;
    }

    std::vector<u32> collect(const RenderLODObject &t, float multiplier, u32 forced, float override_height) {
        Array<u32> out(a);
        RenderLODObject::collect_step_objects(t, camera::identity(), out, multiplier, forced,
                                              override_height);
        return std::vector<u32>(out.begin(), out.end());
    }

    // Members are initialised in the order of declaration: the allocator has to come before what
    // is built with it, and graph before render_graph.
    Allocator &a;
    UnitLodObjectDesc description;
    RecordingRenderWorld world;
    SceneGraph graph;
    RenderSceneGraph render_graph;
};

TEST_F(LODObjectTest, ScreenHeightOfTheNodesCube) {
    const Matrix4x4 identity = camera::identity();
    // The cube spans y -0.25 .. 0.25 over w 1.0001.
    EXPECT_NEAR(RenderLODObject::screen_height(identity, identity, 0.25f), 0.25f / 1.0001f, 1e-6f);
    Matrix4x4 far = identity;
    far.m[3][3] = 2.0f; // w 2: half the height
    EXPECT_NEAR(RenderLODObject::screen_height(far, identity, 0.25f), 0.25f / 2.0001f, 1e-6f);
    // Uncapped this would be 5 / 1.0001, almost five times the view.
    EXPECT_EQ(RenderLODObject::screen_height(identity, identity, 5.0f), 1.0f);
}

TEST_F(LODObjectTest, StepSelection) {
    std::unique_ptr<RenderLODObject> lod = twin();
    RenderLODObject &t = *lod;
    // A step is chosen when lower < height <= upper. Radius 0.25 measures just under 0.25, which
    // lies in (0.1, 0.5] alone; doubled to just under 0.5 it also lies in (0.3, 1]. An override of
    // 0.4 taken times 100 would be 40 and match nothing, so the third case shows that the
    // multiplier is skipped. A negative override means measure, while 0 is a real height that
    // falls below the open end of the last step.
    struct Case {
        const char *what;
        float radius, multiplier;
        u32 forced;
        float override_height;
        std::vector<u32> slots;
    } cases[] = {
        {"forced step ignores the height", 0.25f, 1.0f, 2, 0.4f, {12}},
        {"forced step past the last", 0.25f, 1.0f, 3, -1.0f, {}},
        {"override without the multiplier", 0.25f, 100.0f, RenderLODObject::NO_STEP, 0.4f, {10, 11}},
        {"override 0 selects nothing", 0.25f, 1.0f, RenderLODObject::NO_STEP, 0.0f, {}},
        {"measured", 0.25f, 1.0f, RenderLODObject::NO_STEP, -10000.0f, {11}},
        {"measured, multiplied into the overlap", 0.25f, 2.0f, RenderLODObject::NO_STEP, -1.0f, {10, 11}},
        {"measured height capped at the view", 9.0f, 1.0f, RenderLODObject::NO_STEP, -1.0f, {10}},
        {"tiny", 0.01f, 1.0f, RenderLODObject::NO_STEP, -1.0f, {12}},
    };
    for (const Case &c : cases) {
        t.radius = c.radius;
        EXPECT_THAT(collect(t, c.multiplier, c.forced, c.override_height), ElementsAreArray(c.slots))
            << c.what;
    }
}

TEST_F(LODObjectTest, TheTwinCopiesTheDescriptionAndResolvesMeshIdsToSlots) {
    description.steps[0].indices.push_back(1);
    description.steps[0].indices.push_back(5); // no such mesh
    description.steps[2].indices.push_back(0);
    // The description's indices point into this list: index 1 becomes id 101 and then slot 4.
    // Index 5 is past its two entries, so that member is dropped.
    const u32 mesh_ids[2] = {100, 101};
    world.slots[100] = 3;
    world.slots[101] = 4;
    LODObject lod(description, &graph, 2);
    RenderLODObject t(a, lod, mesh_ids, 2, 9);
    EXPECT_EQ(t.object_class, LOD_CLASS);
    EXPECT_EQ(t.occlusion_id, 9u);
    EXPECT_EQ(t.sort_value, -10000.0f);
    EXPECT_EQ(t.forced_step, RenderLODObject::NO_STEP);
    EXPECT_EQ(t.height_override, -10000.0f);
    EXPECT_EQ(t.scene_graph_id(), 40u);
    EXPECT_EQ(t.node(), 2u);
    EXPECT_EQ(t.radius, 0.25f);
    EXPECT_EQ(t.bounds_max.z, 3.0f);
    EXPECT_EQ(t.bounds_min.w, 1.0f);
    EXPECT_EQ(t.culling_flags(), 3u);
    ASSERT_EQ(t.steps.size(), 3u);
    EXPECT_EQ(t.steps[1].upper, 0.5f);
    EXPECT_EQ(t.steps[1].lower, 0.1f);
    ASSERT_EQ(t.steps[0].members.size(), 1u);
    EXPECT_EQ(t.steps[0].members[0].class_id, MESH_CLASS);
    EXPECT_EQ(t.steps[0].members[0].object, 101u);
    t.resolve(world);
    EXPECT_EQ(t.scene_graph, &render_graph);
    EXPECT_EQ(t.steps[0].members[0].object, 4u);
    EXPECT_EQ(t.steps[2].members[0].object, 3u);
}

TEST_F(LODObjectTest, RecordsReachTheTwin) {
    LODObject lod(description, &graph, 1);
    RenderLODObject t(a, lod, nullptr, 0, 0);
    // Unregistered: nothing is written.
    lod.set_forced_step(1);
    EXPECT_TRUE(world.take_records().empty());

    // Records carry the id given here, so setters have something to address from now on.
    world.attach(lod.reference, 77);
    SceneGraph other(a, 3);
    RenderSceneGraph other_render(a, other);
    world.objects[41] = &other_render;
    lod.set_forced_step(2);
    lod.set_bounds({{-4, -4, -4}, {4, 5, 6}, 1.5f});
    lod.set_orientation_node(41, 2);
    lod.set_height_override(0.75f);
    const std::vector<RecordingRenderWorld::Record> records = world.take_records();
    ASSERT_EQ(records.size(), 4u);
    t.resolve(world); // the render world's generic apply reaches the twin through it
    for (const RecordingRenderWorld::Record &r : records) {
        // Each payload opens with the class at byte 0 and the object's id at byte 4.
        EXPECT_EQ(r.at<u32>(0), LOD_CLASS);
        EXPECT_EQ(r.at<u32>(4), 77u);
        static_cast<RenderObject &>(t).apply(r.kind, r.payload.data());
    }
    EXPECT_EQ(records[0].kind, u32(LODObject::SET_FORCED_STEP));
    EXPECT_EQ(t.forced_step, 2u);
    EXPECT_EQ(t.bounds_min.x, -4.0f);
    EXPECT_EQ(t.bounds_max.z, 6.0f);
    EXPECT_EQ(t.radius, 1.5f);
    // The record names graph 41 by id; the twin finds the pointer in the world it was resolved
    // with, so resolve has to run before the records are applied.
    EXPECT_EQ(t.scene_graph, &other_render);
    EXPECT_EQ(t.node(), 2u);
    EXPECT_EQ(t.height_override, 0.75f);
}

TEST_F(LODObjectTest, VisibilityAndCullingTravelWithTheCreations) {
    LODObject lod(description, &graph, 1);
    world.attach(lod.reference, 5);
    lod.set_visibility(false);
    lod.set_culling(true);
    CommandStream &s = world.buffer.create_stream;
    // The stream is read from its start to see what the two setters wrote.
    s.read_position = 0;
    CommandRecord r;
    std::vector<std::vector<u32>> seen;
    while (s.next_record(r)) {
        const u8 *p = static_cast<const u8 *>(r.payload);
        u32 flags;
        memcpy(&flags, p + 12, 4);
        seen.push_back({r.kind, p[8], flags});
    }
    // The columns are the record's kind, the byte at 8 (0 for hidden, 255 for culling switched on)
    // and the flags at 12, which are the description's 3 in both. Nothing goes into the ordinary
    // records.
    EXPECT_THAT(seen, ElementsAre(ElementsAre(0u, 0u, 3u), ElementsAre(5u, 255u, 3u)));
    EXPECT_TRUE(world.take_records().empty());
}

} // namespace
} // namespace tarrowen::test
