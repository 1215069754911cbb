/*
 * Calls the unit, mesh, shape, line and visibility tables that plug-ins receive and compares the
 * results with the engine objects behind them. Each table is fetched from get_engine_api by its
 * id. One fixture spawns units in a script world without physics, the other builds units with a
 * single actor of a chosen shape in a physics world. Tests that need the application put it into
 * PluginManager::state and clear that again, because the state is static and would outlive the
 * fixture. Output arguments are filled with marker values first, so that an untouched field can be
 * told from a written one.
 */
#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/unit_api.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/physics/actor.h"
#include "support/script_world.h"

#include <cstddef>
#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;

// Nothing checks that Table belongs to the id, so the two have to be chosen as a pair.
template <typename Table> Table &table(u32 id) {
    return *static_cast<Table *>(get_engine_api(id));
}

// The records keep the byte layout plug-ins were built against.
static_assert(sizeof(MeshGeometryRecord) == 100);
static_assert(offsetof(MeshGeometryRecord, triangle_count) == 8);
static_assert(offsetof(MeshGeometryRecord, vertices) == 16);
static_assert(offsetof(MeshGeometryRecord, pose) == 28);
// The pose is sixteen floats from byte 28, so the next field starts at 28 + 64 = 92 with no
// padding between them.
static_assert(offsetof(MeshGeometryRecord, vertex_format) == 92);
static_assert(offsetof(ShapeCapsuleRecord, radius) == 64);

// The member references below are set before the constructor body runs, so the tables are fetched
// while no application is set yet. The destructor clears the state while the base class, and the
// application with it, still exists.
class EngineUnitApiTest : public ScriptWorldTest {
protected:
    EngineUnitApiTest() { PluginManager::state.application = &application; }
    ~EngineUnitApiTest() override { PluginManager::state = {}; }

    UnitGeometryApi &geometry = table<UnitGeometryApi>(UNIT_GEOMETRY_API_ID);
    UnitReferenceApi &references = table<UnitReferenceApi>(UNIT_REFERENCE_API_ID);
    WorldVisibilityApi &visibility = table<WorldVisibilityApi>(WORLD_VISIBILITY_API_ID);
    LineObjectApi &lines_api = table<LineObjectApi>(LINE_OBJECT_API_ID);
};

TEST_F(EngineUnitApiTest, ReferencesResolveOnlyToLiveUnits) {
    add_unit("units/crate", {{"root"}, {"lid", 0}});
    EXPECT_EQ(references.unit(UNIT_REFERENCE_NONE), nullptr);

    Unit *spawned = world->spawn_unit(42, IdString64("units/crate"), IdString64(), at(1, 2, 3));
    // Copied out of the unit, because the last check needs it after the unit is destroyed and
    // can't be read any more.
    const UnitReference reference = spawned->reference;
    ASSERT_EQ(references.unit(reference), spawned);
    EXPECT_EQ(geometry.unit_reference(spawned), reference);
    ASSERT_NE(geometry.unit_id(spawned), nullptr);
    EXPECT_EQ(*geometry.unit_id(spawned), 42u);
    EXPECT_EQ(geometry.scene_graph(spawned), &spawned->scene_graph);
    // Node 1 is the lid, which hangs from the root and has no offset of its own, so its world
    // position is the unit's. The translation is in elements 12 to 14, which puts y = 2 at index
    // 13. The pointer leads into the scene graph itself and must not be kept beyond the unit's
    // life.
    const float *pose = table<SceneGraphApi>(SCENE_GRAPH_API_ID).world_pose(&spawned->scene_graph, 1);
    EXPECT_EQ(pose, &spawned->scene_graph.world[1].m[0][0]);
    EXPECT_EQ(pose[13], 2.0f);

    // An id of 0 counts as no id: unit_id then returns null instead of a pointer to a zero.
    Unit &plain = unit(spawn("units/crate"));
    EXPECT_EQ(geometry.unit_id(&plain), nullptr) << "spawned with id 0";
    EXPECT_EQ(geometry.mover(&plain), nullptr);
    EXPECT_EQ(geometry.num_actors(&plain), 0u);

    world->destroy_unit(spawned);
    EXPECT_EQ(references.unit(reference), nullptr);
}

// Runs once with two-byte and once with four-byte indices. Both meshes have 36 indices, which is
// 36 / 3 = 12 triangles, so only index_size may differ between the two records.
TEST_F(EngineUnitApiTest, MeshGeometryReportsIndicesPositionsAndThePose) {
    struct Case {
        u32 index_width, index_size;
    };
    for (const Case c : {Case{0, 2}, Case{1, 4}}) {
        MeshRecord mesh;
        // Four vertices of 12 bytes each. The 12 is what comes back as vertex_stride.
        mesh.streams = {{std::vector<u8>(4 * 12), {0, 12, 0, 4}}};
        mesh.channels = {{0, 2, 0, 0, 0}};
        mesh.stored_index_words = {0, c.index_width, 36, 0};
        // The byte count follows the index size: 36 * 2 = 72 bytes in the first case and 36 * 4 =
        // 144 in the second.
        mesh.index_bytes.assign(36 * c.index_size, 0);
        UnitWriter writer;
        writer.geometries = {mesh};
        writer.meshes = {{IdString32("body").id(), 1, 1, 0, 0}};
        // The size is part of the name, so each case adds and spawns its own resource:
        // units/mesh_2 and units/mesh_4.
        const std::string name = "units/mesh_" + std::to_string(c.index_size);
        const UnitResource &resource = add_unit(name.c_str(), {{"root"}, {"body", 0}}, writer);

        Unit &u = unit(spawn(name.c_str(), at(1, 2, 3)));
        ASSERT_EQ(geometry.num_meshes(&u), 1u);
        MeshGeometryRecord record;
        // Filled with a pattern, so a field the call forgets to write can't pass by happening to
        // be zero.
        memset(&record, 0xAB, sizeof record);
        geometry.mesh_geometry(&u, 0, &record);
        // Indices and vertices are compared as addresses: the record points into the resource and
        // copies nothing, so it is usable only as long as the resource is. The pose, in contrast,
        // is copied into the record.
        const MeshGeometry &g = *resource.mesh_geometries[0];
        EXPECT_EQ(record.indices, g.indices.data.data());
        EXPECT_EQ(record.triangle_count, 12u);
        EXPECT_EQ(record.index_size, c.index_size);
        EXPECT_EQ(record.vertices, g.streams[0].data.data());
        EXPECT_EQ(record.vertex_stride, 12u);
        EXPECT_EQ(record.vertex_format, 2u);
        EXPECT_EQ(memcmp(record.pose, &u.scene_graph.world[1], 64), 0);
        EXPECT_EQ(record.pose[12], 1.0f);
        EXPECT_EQ(record.pose[14], 3.0f);
    }
}

TEST_F(EngineUnitApiTest, LinesGoToTheWorldsDepthTestedRenderer) {
    void *renderer = table<LineRendererApi>(LINE_RENDERER_API_ID).line_renderer(world);
    ASSERT_EQ(renderer, world->line_drawers[0]);
    EXPECT_EQ(world->line_drawers[0]->shader, IdString32("line_object"));

    auto *object = static_cast<LineObject *>(lines_api.create(renderer));
    ASSERT_NE(object, nullptr);
    const u32 colors[2] = {0xFF0000FF, 0xFF00FF00};
    const float starts[6] = {1, 2, 3, 4, 5, 6}, ends[6] = {7, 8, 9, 10, 11, 12};
    // A count of zero adds nothing and still returns the start of the object's lines.
    EXPECT_EQ(lines_api.add_lines(object, colors, starts, ends, 0), object->lines.data());
    EXPECT_TRUE(object->lines.empty());
    void *storage = lines_api.add_lines(object, colors, starts, ends, 2);
    ASSERT_EQ(object->lines.size(), 2u);
    EXPECT_EQ(storage, object->lines.data());
    static_assert(sizeof(LineObject::Line) == 28);
    u8 expected[56];
    for (u32 k = 0; k < 2; ++k) {
        memcpy(expected + 28 * k, starts + 3 * k, 12);
        memcpy(expected + 28 * k + 12, ends + 3 * k, 12);
        memcpy(expected + 28 * k + 24, colors + k, 4);
    }
    EXPECT_EQ(memcmp(storage, expected, sizeof expected), 0);
    lines_api.dispatch(renderer, object, nullptr);
    // Empties the object but keeps it, so it can be filled again. Giving it up takes destroy.
    lines_api.reset(object);
    EXPECT_TRUE(object->lines.empty());

    // An address that is no world's renderer makes and destroys nothing.
    int not_a_renderer = 0;
    EXPECT_EQ(lines_api.create(&not_a_renderer), nullptr);
    lines_api.destroy(&not_a_renderer, object);
    // Counted after the refused destroy: the drop by one below shows that the object was still
    // there for the right renderer to remove.
    const u32 held = world->line_drawers[0]->line_objects.size();
    lines_api.destroy(renderer, object);
    EXPECT_EQ(world->line_drawers[0]->line_objects.size(), held - 1);
}

TEST_F(EngineUnitApiTest, VisibilityQueriesNeedAWorldAndItsOcclusionData) {
    // Sevens as markers: a raycast that returns false must leave the hit's position and normal
    // unwritten.
    float out[6] = {7, 7, 7, 7, 7, 7};
    const float start[3] = {0, 0, 0}, end[3] = {0, 10, 0};
    EXPECT_FALSE(visibility.raycast(nullptr, 0, 0, 0, 0, 10, 0, 3, nullptr, out, out + 1, out + 2, out + 3,
                                    out + 4, out + 5));
    EXPECT_FALSE(visibility.raycast(world, 0, 0, 0, 0, 10, 0, 3, nullptr, out, out + 1, out + 2, out + 3,
                                    out + 4, out + 5))
        << "no physics world";
    EXPECT_EQ(out[0], 7.0f);
    EXPECT_TRUE(visibility.always_true());
    u32 results[130];
    std::fill(std::begin(results), std::end(results), 9u);
    visibility.has_line_of_sight_many(nullptr, start, end, 1, results);
    EXPECT_EQ(results[0], 9u) << "a null world does nothing";

    // Without a culler, and with one that holds no tome, every pair reads visible.
    visibility.has_line_of_sight_many(world, start, end, 1, results);
    EXPECT_EQ(results[0], 1u);
    world->occlusion_queries_enabled = 1;
    // A culler alone is not enough. It holds no tome yet, so the pair reads visible and no batch
    // reaches the runtime.
    give_umbra();
    results[0] = 9;
    visibility.has_line_of_sight_many(world, start, end, 1, results);
    EXPECT_EQ(results[0], 1u);
    EXPECT_TRUE(kit.segment_batches.empty());

    // With a tome the culler answers the first 128 pairs and warns; the rest stay visible.
    static int tome;
    umbra->set_tome(reinterpret_cast<const occl::Tome *>(&tome));
    // The fake answers 0, blocked, for a segment whose end has y = 2, and 1 for all others.
    kit.segment = [](const FakeOcclRuntime::SegmentCall &s) { return s.end[1] == 2.0f ? 0u : 1u; };
    std::vector<float> starts(3 * 130, 0.0f), ends(3 * 130, 1.0f);
    // Three floats per pair, so the y of pair 5 is at index 16 and that of pair 129 at index 388.
    ends[3 * 5 + 1] = ends[3 * 129 + 1] = 2.0f; // pairs 5 and 129 are blocked
    std::fill(std::begin(results), std::end(results), 9u);
    visibility.has_line_of_sight_many(world, starts.data(), ends.data(), 130, results);
    ASSERT_EQ(kit.segment_batches.size(), 1u);
    EXPECT_EQ(kit.segment_batches[0].size(), 128u);
    EXPECT_NE(log.text().find("has_line_of_sight_many called with too many.. 130"), std::string::npos);
    EXPECT_THAT(std::vector<u32>(results + 4, results + 7), ElementsAre(1, 0, 1));
    // Pair 129 is marked as blocked yet reads 1, because it lies beyond the 128 pairs that are
    // handed to the culler. Results past the limit are still written: none keeps the 9 from the
    // fill.
    EXPECT_THAT(std::vector<u32>(results + 127, results + 130), ElementsAre(1, 1, 1));

    u32 clear[2] = {5, 5};
    // Neither target has y = 2, so the fake blocks none of their rays. Each result counts the rays
    // that got through, and the 5 it held before is overwritten, not added to.
    const float targets[6] = {10, 0, 0, 0, 10, 0};
    visibility.occlusion_query(world, start, targets, 2, clear);
    EXPECT_THAT(clear, ElementsAre(9, 9)) << "every ray of the nine reaches an unblocked target";
    umbra->release_tome();
}

class EngineUnitPhysicsApiTest : public ScriptPhysicsTest {
protected:
    UnitGeometryApi &geometry = table<UnitGeometryApi>(UNIT_GEOMETRY_API_ID);

    // A unit of one actor of the shape, at the origin.
    Actor &actor_of(const char *name, const ShapeRecord &shape, const char *actor_template = "dynamic") {
        // The caller's record holds just type and geometry. The copy gets what each shape here
        // shares: group, material and an identity pose, so the shape sits exactly on the unit's
        // root. The name must be new for each call, as a resource is added under it.
        ShapeRecord s = shape;
        s.shape_template = IdString32("group_a").id();
        s.material_template = IdString32("wood").id();
        const float identity_pose[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        memcpy(s.local_pose, identity_pose, sizeof identity_pose);
        UnitWriter writer;
        ActorRecord a;
        a.name = IdString32("body").id();
        a.actor_template = IdString32(actor_template).id();
        a.node = IdString32("root").id();
        a.shapes = {s};
        writer.actors = {a};
        add_unit(name, {{"root"}}, writer);
        Unit &u = unit(spawn(name));
        EXPECT_EQ(geometry.num_actors(&u), 1u);
        return *static_cast<Actor *>(geometry.actor(&u, 0));
    }
    // The record stores its geometry as 32-bit words, so each float is carried over bit by bit:
    // 0.75f becomes 0x3F400000. A plain conversion to an integer would store 0.
    static ShapeRecord shape(u32 type, std::vector<float> values) {
        ShapeRecord s;
        s.type = type;
        for (float v : values) {
            u32 bits;
            memcpy(&bits, &v, 4);
            s.geometry.push_back(bits);
        }
        return s;
    }
};

// Each reader first checks the shape's type. On a mismatch it returns false and leaves the record
// alone, so a caller must look at the result before it uses the record.
TEST_F(EngineUnitPhysicsApiTest, ShapeReadersAnswerOnlyTheirOwnGeometry) {
    Actor &sphere = actor_of("units/sphere", shape(SHAPE_SPHERE, {0.75f}));
    // Radius 0.25 and cylinder length 0.5. The reader reports half the length, 0.5 / 2 = 0.25,
    // which here happens to equal the radius.
    Actor &capsule = actor_of("units/capsule", shape(SHAPE_CAPSULE, {0.25f, 0.5f}));
    Actor &box = actor_of("units/box", shape(SHAPE_BOX, {1, 2, 3}), "fixed");
    EXPECT_EQ(geometry.shape_count(&sphere), 1u);
    EXPECT_EQ(geometry.shape_geometry_type(&sphere, 0), 0);
    EXPECT_EQ(geometry.shape_geometry_type(&capsule, 0), 2);
    EXPECT_EQ(geometry.shape_geometry_type(&box, 0), 3);
    EXPECT_NE(geometry.actor_flag(&sphere), 0);

    ShapeBoxRecord untouched;
    memset(&untouched, 0xAB, sizeof untouched);
    ShapeBoxRecord record = untouched;
    EXPECT_FALSE(geometry.shape_box(&sphere, 0, &record));
    // Compared byte by byte with the pattern, so a partly filled record would be noticed too.
    EXPECT_EQ(memcmp(&record, &untouched, sizeof record), 0);
    ASSERT_TRUE(geometry.shape_box(&box, 0, &record));
    EXPECT_THAT(record.half_extents, ElementsAre(1, 2, 3));
    EXPECT_EQ(record.pose[15], 1.0f);

    ShapeSphereRecord ball;
    ASSERT_TRUE(geometry.shape_sphere(&sphere, 0, &ball));
    EXPECT_EQ(ball.radius, 0.75f);
    ShapeCapsuleRecord pill;
    EXPECT_FALSE(geometry.shape_capsule(&box, 0, &pill));
    ASSERT_TRUE(geometry.shape_capsule(&capsule, 0, &pill));
    EXPECT_EQ(pill.radius, 0.25f);
    EXPECT_EQ(pill.half_height, 0.25f) << "the stored length is the whole cylinder's";
    MeshGeometryRecord mesh;
    EXPECT_FALSE(geometry.shape_triangle_mesh(&box, 0, &mesh));
    EXPECT_FALSE(geometry.shape_convex_mesh(&box, 0, &mesh));
    HeightFieldRecord field;
    EXPECT_FALSE(geometry.shape_heightfield(&box, 0, &field));

    EXPECT_TRUE(geometry.is_static(&box));
    EXPECT_FALSE(geometry.is_static(&sphere));
    EXPECT_FALSE(geometry.is_kinematic(&sphere));
    // The same sphere answered false just above, so the flag is read from the actor at each call.
    // The fixed box stays false: static and kinematic are separate answers.
    physics().set_kinematic(&sphere, true);
    EXPECT_TRUE(geometry.is_kinematic(&sphere));
    EXPECT_FALSE(geometry.is_kinematic(&box));
}

TEST_F(EngineUnitPhysicsApiTest, RaycastWritesTheHitsPositionAndNormal) {
    // This fixture doesn't set the application itself, so the test does it and clears it at the
    // end.
    PluginManager::state.application = &application;
    actor_of("units/wall", shape(SHAPE_BOX, {0.5f, 0.5f, 0.5f}), "fixed");
    auto &visibility = table<WorldVisibilityApi>(WORLD_VISIBILITY_API_ID);
    float h[6] = {};
    ASSERT_TRUE(
        visibility.raycast(world, 0, -5, 0, 0, 5, 0, 3, nullptr, h, h + 1, h + 2, h + 3, h + 4, h + 5));
    // The box reaches 0.5 from the origin, so a ray going up from y = -5 meets it at y = -0.5. The
    // normal points back towards the start of the ray.
    EXPECT_THAT(h, ElementsAre(0, -0.5f, 0, 0, -1, 0));
    // This ray ends at y = -4, which is 3.5 before the face.
    EXPECT_FALSE(
        visibility.raycast(world, 0, -5, 0, 0, -4, 0, 3, nullptr, h, h + 1, h + 2, h + 3, h + 4, h + 5))
        << "short of the box";
    // A filter that sees only group 2 misses the box of group 1, and so does a query of dynamics.
    const u64 filter[2] = {0, 2};
    EXPECT_FALSE(
        visibility.raycast(world, 0, -5, 0, 0, 5, 0, 3, filter, h, h + 1, h + 2, h + 3, h + 4, h + 5));
    EXPECT_FALSE(
        visibility.raycast(world, 0, -5, 0, 0, 5, 0, 2, nullptr, h, h + 1, h + 2, h + 3, h + 4, h + 5));
    PluginManager::state = {};
}

} // namespace
} // namespace tarrowen::test
