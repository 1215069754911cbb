#include "wendral_test_support.h"

#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendral_plugin/nav_tag_data.h"
#include "wendral_plugin/navquery_api.h"
#include "wendralruntime/world/tagvolume.h"

#include <cmath>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

using wendral_plugin::NavQueryApi;
using wendral_plugin::NavWorld;

const float NaN = std::nanf("");

// Both builds: the world `w` over "levels/grid" (grid_navdata_image), the world `empty` without
// nav data, and `P` to print a Vector3.
class WendralQueryScriptTest : public WendralGridScriptTest {
protected:
    void SetUp() override {
        start({{"levels/grid", grid}});
        queries = static_cast<NavQueryApi *>(c_api(wendral_plugin::NAV_QUERY_API));
        ASSERT_EQ(run("W = tarrowen.WendralWorld Q = tarrowen.WendralQueries A = tarrowen.WendralAStar "
                      "V = tarrowen.Vector3 "
                      "function P(v) return string.format('%.2f %.2f %.2f', V.x(v), V.y(v), V.z(v)) end "
                      "w = W.create() empty = W.create() return W.add_navdata(w, 'levels/grid') ~= nil"),
                  "true");
        world = global_world("w");
        log.writes.clear();
    }
    void TearDown() override {
        if (world) run("W.destroy(w) W.destroy(empty)");
        WendralScriptTest::TearDown();
    }

    NavWorld *global_world(const char *name) { return static_cast<NavWorld *>(global(name)); }

    NavQueryApi *queries = nullptr;
    NavWorld *world = nullptr;
};

TEST_P(WendralQueryScriptTest, MovesOnTheMesh) {
    const std::vector<Row> rows = {
        // Too short a step, or no horizontal move: the input exactly.
        {"return P(Q.move_on_navmesh(w, V(10.3, 10.7, 0.25), V(3, 0, 0), 0.0005))", "10.30 10.70 0.25"},
        {"return P(Q.move_on_navmesh(w, V(10.3, 10.7, 0.25), V(0, 0, 9), 1))", "10.30 10.70 0.25"},
        {"return P(Q.move_on_navmesh(w, V(10, 10, 0), V(2, 1, 0), 0.5))", "11.00 10.50 0.00"},
        // Into the grid's edge: stopped on the mesh.
        {"local p = Q.move_on_navmesh(w, V(2, 20, 0), V(-10, 0, 0), 1) return V.x(p) >= 0 and V.x(p) < 0.5",
         "true"},
        // Off the mesh, or on a world without nav data: the whole move.
        {"return P(Q.move_on_navmesh(w, V(-5, 20, 1), V(-2, 4, 1), 0.5))", "-6.00 22.00 1.50"},
        {"return P(Q.move_on_navmesh(empty, V(1, 2, 3), V(2, 0, 0), 1))", "3.00 2.00 3.00"},
        {"return Q.move_on_navmesh(w, V(10, 10, 0), V(2, 0, 0), 1, nil)",
         "error: Passed traverse logic data is null"},
    };
    expect_rows(rows);
}

TEST_P(WendralQueryScriptTest, RaysOverTheMesh) {
    const std::vector<Row> rows = {
        {"return Q.raycango(w, V(2, 2, 0), V(38, 30, 0))", "true"},
        {"return Q.raycango(w, V(2, 2, 0), V(50, 2, 0))", "false"},  // leaves the mesh
        {"return Q.raycango(w, V(-2, 2, 0), V(20, 2, 0))", "false"}, // starts off it
        {"return Q.raycango(w, V(2, 2, 0), V(38, 30, 0), nil)", "error: Passed traverse logic data is null"},
        {"local ok, p = Q.raycast(w, V(2, 2, 0), V(30, 16, 5)) return tostring(ok) .. ' ' .. P(p)",
         "true 30.00 16.00 0.00"},
        {"local ok, p = Q.raycast(w, V(2, 2, 0), V(50, 2, 0)) return tostring(ok) .. ' ' .. "
         "tostring(V.x(p) > 40 and V.x(p) <= 40.96)",
         "false true"},
        {"local ok, p = Q.raycast(empty, V(2, 3, 4), V(9, 9, 9)) return tostring(ok) .. ' ' .. P(p)",
         "false 2.00 3.00 4.00"},
        {"return select('#', Q.raycast(w, V(2, 2, 0), V(3, 3, 0)))", "2"},
    };
    expect_rows(rows);

    // While the update thread runs the queries are refused and write nothing: the script sees the
    // origin.
    ASSERT_EQ(run("W.init_async_update(w) W.kick_async_update(w, 0.1) "
                  "local ok, p = Q.raycast(w, V(2, 2, 0), V(30, 16, 0)) W.join_async_update(w) "
                  "return tostring(ok) .. ' ' .. P(p)"),
              "false 0.00 0.00 0.00");
    EXPECT_EQ(lines_with(wendral_lines(log), "Can't call wendral_plugin::navquery_api::raycast").size(),
              dev() ? 1u : 0u);
}

TEST_P(WendralQueryScriptTest, TrianglesAndInsidePositions) {
    const std::vector<Row> rows = {
        {"local ok, z, a, b, c = Q.triangle_from_position(w, V(1, 2, 0.5)) "
         "return tostring(ok) .. ' ' .. z .. ' | ' .. P(a) .. ' | ' .. P(b) .. ' | ' .. P(c)",
         "true 0 | 0.00 0.00 0.00 | 5.12 5.12 0.00 | 0.00 5.12 0.00"},
        {"return select('#', Q.triangle_from_position(w, V(1, 2, 0.5)))", "5"},
        {"return select('#', Q.triangle_from_position(w, V(-1, 2, 0)))", "0"},
        // 3 m above the mesh: found only with a range of 3 m below, the second.
        {"return select('#', Q.triangle_from_position(w, V(1, 2, 3), 4, 1))", "0"},
        {"return select('#', Q.triangle_from_position(w, V(1, 2, 3), 1, 4))", "5"},
        // The third value is the border search's tolerance and the fourth the distance inside,
        // both taken as their sizes.
        {"return P(Q.inside_position_from_outside_position(w, V(-1, 20, 0), 1, 1, -2, -0.5))",
         "0.50 20.00 0.00"},
        {"return select('#', Q.inside_position_from_outside_position(w, V(-1, 20, 0), 1, 1, 0.5, 2))", "0"},
        // The first two are the query's vertical range in its own order: which of them must reach
        // the mesh 3 m below is the kit's business, that they are not swapped is the binding's.
        {"return P(Q.inside_position_from_outside_position(w, V(-1, 20, 3), 4, 1, 2, 0.5))",
         "0.50 20.00 0.00"},
        {"return select('#', Q.inside_position_from_outside_position(w, V(-1, 20, 3), 1, 4, 2, 0.5))", "0"},
        {"return select('#', Q.inside_position_from_outside_position(empty, V(-1, 20, 0)))", "0"},
    };
    expect_rows(rows);
}

TEST_P(WendralQueryScriptTest, TagVolumesAtAPosition) {
    const float square[12] = {10, 10, 0, 14, 10, 0, 14, 14, 0, 10, 14, 0};
    wendral_plugin::NavTagData tag = {};
    auto *volumes = static_cast<wendral_plugin::NavTagVolumeApi *>(c_api(wendral_plugin::NAV_TAGVOLUME_API));
    Ostra::TagVolume *volume = volumes->create(world, square, 4, -1, 3, &tag);
    ASSERT_NE(volume, nullptr);
    volumes->add_to_world(volume);
    share("v", volume);
    // Integration takes a few updates.
    for (int i = 0; i < 50 && volume->GetStatus() != Ostra::TagVolumeStatus_Integrated; ++i)
        run("W.update(w, 0.1)");
    ASSERT_EQ(volume->GetStatus(), Ostra::TagVolumeStatus_Integrated);

    const float inside[3] = {12, 12, 0};
    Ostra::QueryDynamicOutput *output = queries->tag_volumes_from_position(world, inside, 1, 1);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->GetRefCount(), 1); // the query's own went with it
    EXPECT_EQ(queries->nav_tag_volume_count(output), 1u);
    EXPECT_EQ(queries->nav_tag_volume(output, 0), volume);
    EXPECT_EQ(queries->nav_tag_volume(output, 1), nullptr); // past the count
    queries->destroy_query_dynamic_output(output);
    EXPECT_EQ(queries->nav_tag_volume_count(nullptr), 0u);
    queries->destroy_query_dynamic_output(nullptr);

    const std::vector<Row> rows = {
        {"o = Q.tag_volumes_from_position(w, V(12, 12, 0)) return Q.nav_tag_volume_count(o)", "1"},
        {"return Q.nav_tag_volume(o, 1) == v", "true"},
        {"return select('#', Q.nav_tag_volume(o, 2))", "0"},
        {"return Q.nav_tag_volume(o, 0)", "error:  => index 0 is less than minimal index value 1"},
        {"Q.destroy_query_dynamic_output(o) return 1", "1"},
        {"return select('#', Q.tag_volumes_from_position(w, V(20, 20, 0)))", "0"},
        {"return select('#', Q.tag_volumes_from_position(empty, V(12, 12, 0)))", "0"},
        {"return Q.nav_tag_volume_count(nil)", "error: Passed query dynamic output is null"},
    };
    expect_rows(rows);
    volumes->destroy(volume);
}

// The straight way across the grid is one edge; a world placed 5 up gives its nodes back 5 up.
TEST_P(WendralQueryScriptTest, AStarQueriesRunOverWorldUpdates) {
    const char *const search = R"(
        local world, z = ...
        q = A.create()
        A.start(q, world, V(2, 20, z), V(38, 20, z))
        local updates = 0
        while not A.processing_finished(q) and updates < 20 do
            W.update(world, 0.1)
            updates = updates + 1
        end
        return string.format('%s %s %d %.2f %.2f | %s | %s | %d', tostring(updates < 20), tostring(A.path_found(q)),
            A.node_count(q), A.path_distance(q), A.path_cost(q), P(A.node_at_index(q, 1)),
            P(A.node_at_index(q, 2)), select('#', A.node_at_index(q, 3))))";
    const std::string found = "true true 2 36.00 36.00 | 2.00 20.00 0.00 | 38.00 20.00 0.00 | 0";
    EXPECT_EQ(run(std::string("return (function(...) ") + search + " end)(w, 0)"), found);
    EXPECT_EQ(run("return A.node_at_index(q, 0)"), "error:  => index 0 is less than minimal index value 1");
    EXPECT_EQ(run("A.destroy(q) return 1"), "1");

    const float up[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    share("raised",
          static_cast<wendral_plugin::NavWorldApi *>(c_api(wendral_plugin::NAV_WORLD_API))->create(up));
    ASSERT_EQ(run("return W.add_navdata(raised, 'levels/grid') ~= nil"), "true");
    EXPECT_EQ(run(std::string("return (function(...) ") + search + " end)(raised, 5)"),
              "true true 2 36.00 36.00 | 2.00 20.00 5.00 | 38.00 20.00 5.00 | 0");
    run("A.destroy(q) W.destroy(raised)");

    const std::vector<Row> rows = {
        // Nothing launched, or cancelled before the update ran it: not finished, no path.
        {"q = A.create() return tostring(A.processing_finished(q)) .. ' ' .. A.node_count(q)", "false 0"},
        {"A.start(q, w, V(2, 20, 0), V(38, 20, 0)) A.cancel(q) W.update(w, 0.1) "
         "return tostring(A.processing_finished(q)) .. ' ' .. tostring(A.path_found(q)) .. ' ' .. "
         "A.path_cost(q)",
         "false false 0"},
        // Off the mesh: done without a path.
        {"A.start_with_propagation_box(q, w, V(2, 20, 0), V(60, 20, 0), 10) W.update(w, 0.1) "
         "return tostring(A.processing_finished(q)) .. ' ' .. tostring(A.path_found(q)) .. ' ' .. "
         "A.node_count(q) .. ' ' .. select('#', A.node_at_index(q, 1))",
         "true false 0 0"},
        // Destroyed while queued.
        {"A.start(q, w, V(2, 20, 0), V(38, 20, 0)) A.destroy(q) W.update(w, 0.1) return 1", "1"},
        {"return A.destroy(nil)", "error: Passed astar query is null"},
        {"return A.start(nil, w, V(2, 20, 0), V(38, 20, 0))", "error: Passed astar query is null"},
        // The box variant passes a nil query on; the C API refuses it.
        {"A.start_with_propagation_box(nil, w, V(2, 20, 0), V(38, 20, 0), 10) return 1", "1"},
    };
    expect_rows(rows);
    EXPECT_EQ(lines_with(wendral_lines(log), "Passed astar query is null").size(), dev() ? 1u : 0u);
}

// Values that are not numbers reach the C API from engine code, and from scripts in the release
// build: moves give the position back, the queries refuse.
TEST_P(WendralQueryScriptTest, NonFiniteInputIsRefused) {
    const float p[3] = {10, 10, 0}, bad[3] = {NaN, 0, 0}, v[3] = {2, 0, 0};
    float out[3] = {7, 7, 7};
    queries->move_on_navmesh(world, p, bad, 1, nullptr, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(p, p + 3));
    EXPECT_EQ(lines_with(wendral_lines(log), "Floating point error, velocity = (nan, nan, nan)").size(),
              dev() ? 1u : 0u);
    queries->move_on_navmesh(world, p, v, NaN, nullptr, out);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(p, p + 3));
    const float huge[3] = {3e38f, 3e38f, 0};
    queries->move_on_navmesh(world, p, huge, 1, nullptr, out); // the horizontal length overflows
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(p, p + 3));
    EXPECT_EQ(lines_with(wendral_lines(log), "Floating point error").size(), dev() ? 3u : 0u);

    EXPECT_FALSE(queries->raycango(world, bad, p, nullptr));
    EXPECT_FALSE(queries->raycast(world, p, bad, nullptr, out));
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(p, p + 3));
    float z, a[3], b[3], c[3];
    EXPECT_FALSE(queries->triangle_from_pos(world, bad, 1, 1, &z, a, b, c));
    EXPECT_FALSE(queries->inside_pos_from_outside_pos(world, bad, 1, 1, 1, 1, nullptr, out));
    EXPECT_EQ(queries->tag_volumes_from_position(world, bad, 1, 1), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Builds, WendralQueryScriptTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
