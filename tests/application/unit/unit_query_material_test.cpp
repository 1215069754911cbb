#include "application/plugin/c_api/c_api_unit.h"
#include "engine/geometry/mesh_geometry.h"
#include "engine/geometry/mesh_geometry/triangle_tree.h"
#include "engine/scene/material.h"
#include "engine/scene/material_template.h"
#include "engine/scene/mesh_object.h"

#include "../world/world_test_support.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::ElementsAre;

// A square in z = 0 split along its diagonal (triangle 0 below it in slot 0, triangle 1 above it in
// slot 1) and a copy of the square at z = 5 in slot 1, as a mesh of the unit that keeps its
// positions; slot 0's material answers keys 1 and 2, slot 1's only key 2.
class UnitQueryMaterialTest : public WorldTest {
protected:
    UnitQueryMaterialTest() : geometry(allocator), table0(allocator), table1(allocator) {
        make_world();
        unit = spawn(unit_resource("crate"), at(10, 0, 0));
        const float positions[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 5, 2, 0, 5, 2, 2, 5};
        MeshVertexStream stream(allocator);
        stream.description.vertex_count = 7;
        stream.description.stride = 12;
        stream.data.resize(sizeof positions);
        memcpy(stream.data.data(), positions, sizeof positions);
        geometry.streams.push_back(stream);
        geometry.channels.element_count = 1;
        geometry.channels.elements[0] = {0, 2, 0, 0, 0, {}};
        const u16 indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
        geometry.indices.description.index_count = 9;
        geometry.indices.data.resize(sizeof indices);
        memcpy(geometry.indices.data.data(), indices, sizeof indices);
        geometry.materials.push_back(1);
        geometry.materials.push_back(2);
        tree = {1, 12, 44, 0, 0, 0, 0, 0, 0, 0, 3, 0u | 0u << 27, 1u | 1u << 27, 2u | 1u << 27};
        const float box[6] = {0, 0, 0, 2, 2, 5};
        memcpy(&tree[3], box, 24);
        geometry.extra_data = tree.data();
        MeshObjectPrototype p = {};
        p.culling_flags = 0x21;
        p.scene_graph = &unit->scene_graph;
        mesh = make_new<MeshObject>(allocator, allocator, p, &geometry);
        table0.pairs.push_back({1, 100});
        table0.pairs.push_back({2, 200});
        table1.pairs.push_back({2, 222});
        MaterialTemplate *tables[] = {&table0, &table1};
        for (u32 i = 0; i < 2; ++i) {
            mesh->materials[i] = make_new<Material>(allocator, allocator, nullptr);
            mesh->materials[i]->material_template = tables[i];
        }
        unit->meshes.push_back(mesh);
    }
    ~UnitQueryMaterialTest() override {
        unit->meshes.pop_back();
        make_delete(allocator, mesh);
    }
    static Matrix4x4 at(float x, float y, float z) {
        return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
    }
    std::vector<u32> query(Vector3 from, Vector3 to, std::vector<u32> keys = {1, 2, 3}) {
        Array<u32> ids(allocator), out(allocator);
        for (u32 k : keys)
            ids.push_back(k);
        out.push_back(7); // answers are appended
        unit->query_material({from.x + 10, from.y, from.z}, {to.x + 10, to.y, to.z}, ids, out);
        return std::vector<u32>(out.begin() + 1, out.end());
    }

    MeshGeometry geometry;
    std::vector<u32> tree;
    MaterialTemplate table0, table1;
    MeshObject *mesh = nullptr;
    Unit *unit = nullptr;
};

TEST_F(UnitQueryMaterialTest, TheNearestTriangleAlongTheSegmentAnswersItsSlotsKeys) {
    EXPECT_THAT(query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre(100, 200, 0));
    EXPECT_THAT(query({0.5f, 1.5f, -1}, {0.5f, 1.5f, 1}), ElementsAre(0, 222, 0))
        << "only the second of three keys present";
    EXPECT_THAT(query({1, 1, -1}, {1, 1, 1}), ElementsAre(100, 200, 0)) << "the shared edge hits, first wins";
    EXPECT_THAT(query({1.5f, 0.5f, 9}, {1.5f, 0.5f, -1}), ElementsAre(0, 222, 0)) << "the nearer square";
    EXPECT_THAT(query({1.5f, 0.5f, 1}, {1.5f, 0.5f, 3}), ElementsAre())
        << "behind the start, short of the far one";
    EXPECT_THAT(query({1.5f, 0.5f, 1}, {1.5f, 0.5f, 5}, {2}), ElementsAre(222))
        << "the far one's box is touched";
    EXPECT_THAT(query({5, 5, -1}, {5, 5, 1}), ElementsAre()) << "a miss";
}

TEST_F(UnitQueryMaterialTest, MeshesWithoutTheFlagOrTreeAndSlotsPastTheMeshGiveNothing) {
    tree[11] = 0u | 5u << 27;
    EXPECT_THAT(query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre()) << "slot past the mesh's slots";
    tree[11] = 0;
    mesh->culling_flags = 0x1;
    EXPECT_THAT(query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre());
    mesh->culling_flags = 0x21;
    geometry.extra_data = nullptr;
    EXPECT_THAT(query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre());
}

// Through the unit C function: values are reduced modulo 0x7FFFFFFF; a unit with terrains answers
// from its first actor, so without one it appends nothing, and a segment of length 0 gives one 0 per
// key without a cast.
TEST_F(UnitQueryMaterialTest, TheCFunctionReducesValuesAndTerrainUnitsNeedAnActor) {
    table0.pairs[0].value = 0x7FFFFFFF;
    table0.pairs[1].value = 0xFFFFFFFF;
    auto c_query = [&](Vector3 from, Vector3 to) {
        Array<u32> ids(allocator), out(allocator);
        for (u32 k : {1u, 2u, 3u})
            ids.push_back(k);
        plugin_api::unit::query_material(unit->reference, {from.x + 10, from.y, from.z},
                                         {to.x + 10, to.y, to.z}, ids, out);
        return std::vector<u32>(out.begin(), out.end());
    };
    EXPECT_THAT(c_query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre(0, 1, 0));
    EXPECT_THAT(c_query({5, 5, -1}, {5, 5, 1}), ElementsAre()) << "a miss on meshes";

    // Stand-ins that these paths never read: the terrain and actor are only looked at by a cast.
    unit->terrains.push_back(nullptr);
    EXPECT_THAT(c_query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre()) << "no actors";
    unit->actors.push_back(nullptr);
    EXPECT_THAT(c_query({1.5f, 0.5f, -1}, {1.5f, 0.5f, 1}), ElementsAre()) << "an empty first actor slot";
    unit->actors.back() = reinterpret_cast<Actor *>(&table0);
    EXPECT_THAT(c_query({1, 1, 1}, {1, 1, 1}), ElementsAre(0, 0, 0)) << "from = to";
    unit->actors.pop_back();
    unit->terrains.pop_back();
}

class UnitFlowEventApiTest : public WorldTest {};

// A script's event reaches the unit's own Flow by its name id; an id the Flow lacks fires nothing.
TEST_F(UnitFlowEventApiTest, AnEventReachesTheUnitsFlowByName) {
    const FlowWriter flow = recording_flow({IdString32("open").id()});
    make_world(false);
    Unit *door = spawn(unit_resource("door", 1, &flow));
    flow_log.unit_events.clear();
    plugin_api::unit::flow_event(door->reference, IdString32("open"));
    plugin_api::unit::flow_event(door->reference, IdString32("close"));
    ASSERT_EQ(flow_log.unit_events.size(), 1u);
    EXPECT_EQ(flow_log.unit_events[0].unit, door);
    EXPECT_EQ(flow_log.unit_events[0].index, IdString32("open").id());
}

} // namespace
} // namespace tarrowen::test
