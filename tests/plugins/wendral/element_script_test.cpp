// The script modules over the plug-in's element, traverse-logic and cost-map families, in both
// builds: what each function hands the C API, and what scripts see back.
#include "wendral_test_support.h"

#include "navigation/support/testmesh.h"
#include "wendral_plugin/nav_plugin_c_api.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobaggregate.h"
#include "wendralruntime/navdata/navdata.h"
#include "wendralruntime/navgraph/blobs/navgraphblob.h"
#include "wendralruntime/plugin/navcostmapvolume.h"
#include "wendralruntime/world/boxobstacle.h"
#include "wendralruntime/world/cylinderobstacle.h"
#include "wendralruntime/world/tagvolume.h"

#include <lua.hpp>
#include <unistd.h>

namespace tarrowen::test {
namespace {

// The world `w` over "levels/grid" (grid_navdata_image), the modules under short names and `P`
// to print a Vector3.
class WendralElementScriptTest : public WendralGridScriptTest {
protected:
    static void SetUpTestSuite() {
        WendralGridScriptTest::SetUpTestSuite();
        tagged = new std::vector<uint8_t>(grid_navdata_image(true));
        // One triangle alone in its floor.
        Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
        navtest::TestMesh mesh;
        mesh.AddFloor(0, 0).AddTriangleAt(0, 0, 4, 0, 0, 4);
        lone = new std::vector<uint8_t>(mesh.BuildAggregateImage());
        Ostra::BaseSystem::Destroy();
    }
    static void TearDownTestSuite() {
        delete tagged;
        delete lone;
        tagged = lone = nullptr;
        WendralGridScriptTest::TearDownTestSuite();
    }
    void SetUp() override {
        start({{"levels/grid", grid}, {"levels/tagged", tagged}, {"levels/lone", lone}});
        ASSERT_EQ(run("W = tarrowen.WendralWorld A = tarrowen.WendralAStar G = tarrowen.WendralGraph "
                      "TL = tarrowen.WendralTraverseLogic LC = tarrowen.WendralTagLayerCostTable "
                      "SI = tarrowen.WendralSmartObjectInterval TV = tarrowen.WendralTagVolume "
                      "BO = tarrowen.WendralBoxObstacle CO = tarrowen.WendralCylinderObstacle "
                      "CM = tarrowen.WendralCostMap V = tarrowen.Vector3 Q = tarrowen.Quaternion "
                      "function P(v) return string.format('%.2f %.2f %.2f', V.x(v), V.y(v), V.z(v)) end "
                      "w = W.create() return W.add_navdata(w, 'levels/grid') ~= nil"),
                  "true");
        log.writes.clear();
    }
    void TearDown() override {
        run("W.destroy(w)");
        WendralScriptTest::TearDown();
    }

    static std::vector<uint8_t> *tagged, *lone;
};

std::vector<uint8_t> *WendralElementScriptTest::tagged;
std::vector<uint8_t> *WendralElementScriptTest::lone;

// An A* path across the grid at y 20.48 after 60 updates: its node count and how many nodes lie
// inside the box 19.48..21.48 x 8.48..32.48.
const char *const PATH_ACROSS = R"(
    for frame = 1, 60 do W.update(w, 1 / 30) end
    local q = A.create()
    A.start(q, w, V(2, 20.48, 0), V(38, 20.48, 0))
    for i = 1, 20 do if A.processing_finished(q) then break end W.update(w, 0.1) end
    local inside = 0
    for i = 1, A.node_count(q) do
        local p = A.node_at_index(q, i)
        if math.abs(V.x(p) - 20.48) < 1 and math.abs(V.y(p) - 20.48) < 12 then inside = inside + 1 end
    end
    local count = A.node_count(q)
    A.destroy(q)
    return count .. ' ' .. inside
)";

// A wall of a box across the straight way, dropped by script: once integrated the path goes round
// it. The exclusive box's tag volume is exclusive; the tagged one carries the script's navtag.
TEST_P(WendralElementScriptTest, ABoxDroppedByScriptCutsThePath) {
    EXPECT_EQ(run(PATH_ACROSS), "2 0");
    ASSERT_EQ(run("box = BO.create_exclusive(w, V(20.48, 20.48, 0), V(0, 0, 0.5), V(1, 12, 0.5)) "
                  "BO.set_does_trigger_tagvolume(box, true) BO.add_to_world(box) return 1"),
              "1");
    const std::string path = run(PATH_ACROSS);
    int nodes = 0, inside = -1;
    ASSERT_EQ(std::sscanf(path.c_str(), "%d %d", &nodes, &inside), 2) << path;
    EXPECT_GT(nodes, 2);
    EXPECT_EQ(inside, 0);
    auto *box = static_cast<Ostra::BoxObstacle *>(global("box"));
    ASSERT_NE(box->GetTagVolume(), nullptr);
    EXPECT_TRUE(box->GetTagVolume()->m_navTag.IsExclusive());
    run("BO.destroy(box)");

    // The navtag arguments in order; the colour reads alpha, red, green, blue.
    ASSERT_EQ(run("tagged = BO.create(w, V(5, 5, 0), V(0, 0, 0.5), V(1, 1, 0.5), false, Q.from_elements(0, "
                  "200, 30, 4), 3, 7, "
                  "9) BO.set_does_trigger_tagvolume(tagged, true) BO.add_to_world(tagged) "
                  "for frame = 1, 60 do W.update(w, 1 / 30) end return 1"),
              "1");
    box = static_cast<Ostra::BoxObstacle *>(global("tagged"));
    ASSERT_NE(box->GetTagVolume(), nullptr);
    const Ostra::DynamicNavTag &tag = box->GetTagVolume()->m_navTag;
    EXPECT_FALSE(tag.IsExclusive());
    EXPECT_EQ(std::vector<uint32_t>(tag.m_words.begin(), tag.m_words.end()),
              (std::vector<uint32_t>{3, 7, 0xFFFFFFFFu, 9}));
    EXPECT_EQ(int(tag.m_colorR), 200);
    EXPECT_EQ(int(tag.m_colorB), 4);
    run("BO.destroy(tagged)");

    // Cylinders take height, then radius; the exclusive one no navtag.
    ASSERT_EQ(run("cyl = CO.create_exclusive(w, V(30, 30, 0), 2, 0.5) CO.set_position(cyl, V(31, 30, 0)) "
                  "CO.set_velocity(cyl, V(0, 1, 0)) CO.add_to_world(cyl) return 1"),
              "1");
    auto *cylinder = static_cast<Ostra::CylinderObstacle *>(global("cyl"));
    EXPECT_EQ(cylinder->GetSpatializedCylinder().m_radius, 0.5f);
    EXPECT_EQ(cylinder->GetPosition().x, 31.0f);
    EXPECT_EQ(cylinder->GetVelocity().y, 1.0f);
    EXPECT_TRUE(cylinder->IsInWorld());
    run("CO.remove_from_world(cyl) CO.destroy(cyl)");
}

// The graph's navtag: none with three arguments, a non-exclusive one with seven.
TEST_P(WendralElementScriptTest, GraphsCarryANavTagOnlyWhenGivenOne) {
    // The blob's tags past the empty entry 0, read in place (the kit's heap is the plug-in's).
    const auto edge_tag = [](void *handle) {
        auto *graph = static_cast<Ostra::NavData *>(handle);
        const auto *blob = static_cast<const Ostra::NavGraphBlob *>(
            graph->GetNavGraphCollection()->GetHandler(0)->GetBlob());
        std::string out = "none";
        for (uint32_t t = 1; t < blob->m_navTags.GetCount(); ++t) {
            const Ostra::NavTag &tag = blob->m_navTags.GetValues()[t];
            out = (tag.m_flags[0] & 1) ? "exclusive" : "shared";
            for (uint32_t i = 0; i < tag.m_words.GetCount(); ++i)
                out += " " + std::to_string(int32_t(tag.m_words.GetValues()[i]));
        }
        return out;
    };
    ASSERT_EQ(run("plain = G.create(w, true, {V(2, 2, 0), 'skipped', V(6, 2, 0)}) "
                  "tagged = G.create(w, false, {V(2, 4, 0), V(6, 4, 0)}, Q.from_elements(0, 10, 20, 30), 3, "
                  "7, 9) return 1"),
              "1");
    EXPECT_EQ(edge_tag(global("plain")), "none");
    EXPECT_EQ(edge_tag(global("tagged")), "shared 3 7 -1 9");

    const std::vector<Row> rows = {
        {"return G.remove_from_database(plain)", "error:  NavGraph not in database"},
        {"G.add_to_database(plain) G.remove_from_database(plain) return 1", "1"},
        {"G.destroy(plain) G.destroy(tagged) return 1", "1"},
        {"return G.destroy(nil)", "error: Passed nav data is null"},
        {"return G.create(nil, true, {})", "error: Passed world is null"},
    };
    expect_rows(rows);
}

TEST_P(WendralElementScriptTest, TagVolumesTablesAndIntervals) {
    const std::vector<Row> rows = {
        // A navtag goes in and comes back as five values, alpha reported as 255.
        {"tv = TV.create(w, {V(10, 10, 0), V(14, 10, 0), V(14, 14, 0), V(10, 14, 0)}, -1, 3, false, "
         "Q.from_elements(0, 200, 30, 4), 3, 7, 9) "
         "local e, c, l, s, u = TV.navtag(tv) "
         "return string.format('%s %d %d %d | ', tostring(e), l, s, u) .. string.format('%d %d %d %d', "
         "Q.to_elements(c))",
         "false 3 7 9 | 255 200 30 4"},
        {"TV.add_to_world(tv) TV.remove_from_world(tv) TV.destroy(tv) return 1", "1"},
        {"return TV.navtag(nil)", "error: Passed tag volume is null"},
        // Layer cost tables and traverse logic over a tag cost table or none.
        {"lc = LC.create() LC.set_layer_cost_multiplier(lc, 3, 2.5) LC.allow_layer(lc, 3) "
         "LC.forbid_layer(lc, 4) tc = CM.create_tag_cost_table() CM.cost_table_set_cost(tc, 2, 4) "
         "tl = TL.create(w, tc) plain = TL.create(w, nil) TL.set_navtag_layer_cost_table(tl, lc) return 1",
         "1"},
        {"return TL.set_navtag_layer_cost_table(tl, nil)", "error: Passed nav tag cost table is null"},
        {"return LC.allow_layer(nil, 1)", "error: Passed nav tag cost table is null"},
        {"return TL.destroy(nil)", "error: Passed traverse logic data is null"},
        {"TL.destroy(tl) TL.destroy(plain) LC.destroy(lc) CM.destroy_tag_cost_table(tc) return 1", "1"},
        // A fresh interval crosses nothing: its positions are not set and no smart object is -1.
        {"si = SI.create(w) local p, ok = SI.entrance_position(si) "
         "return tostring(ok) .. ' ' .. select('#', SI.exit_position(si)) .. ' ' .. SI.smartobject_id(si) .. "
         "' ' .. "
         "tostring(SI.can_traverse_smartobject(si))",
         "false 2 -1 true"},
        {"SI.destroy(si) return 1", "1"},
        {"return SI.destroy(nil)", "error: Passed smart object interval is null"},
        {"return BO.add_to_world(nil)", "error: Passed box obstacle is null"},
        {"return CO.set_velocity(nil, V(0, 0, 0))", "error: Passed cylinder obstacle is null"},
    };
    expect_rows(rows);
}

// A polyline of two points is reported by the development build and still goes to the C API.
TEST_P(WendralElementScriptTest, AShortPolylineIsReportedAndPassedOn) {
    EXPECT_EQ(run("short = TV.create(w, {V(1, 1, 0), V(2, 2, 0)}, -1, 3, true, Q.from_elements(0, 0, 0, 0), "
                  "0, 0, 0) "
                  "return short ~= nil"),
              "true");
    EXPECT_EQ(
        lines_with(wendral_lines(log), "Argument error: 'polyline' should contain at least three vector3 [")
            .size(),
        dev() ? 1u : 0u);
    run("TV.destroy(short)");
}

TEST_P(WendralElementScriptTest, CostMapVolumesScaleAndMarkTriangles) {
    ASSERT_EQ(run("cm = CM.create(w, 2) s = CM.create_sphere_volume(V(20, 20, 0), 3) "
                  "b = CM.create_box_volume(tarrowen.Matrix4x4.identity(), V(1, 1, 1)) "
                  "CM.add_volume(cm, s) CM.recompute(cm) return 1"),
              "1");
    auto *box = static_cast<wendral_plugin::NavCostMapBoxVolume *>(global("b"));
    const std::vector<Row> scales = {
        {"CM.set_volume_scale(b, 2) return 1", "1"},
        {"CM.set_volume_scale(b, V(1, 3, 4)) return 1", "1"},
    };
    const float expected[2][3] = {{2, 2, 2}, {1, 3, 4}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(run(scales[i].code), scales[i].expected);
        EXPECT_EQ(box->m_scale.x, expected[i][0]);
        EXPECT_EQ(box->m_scale.y, expected[i][1]);
        EXPECT_EQ(box->m_scale.z, expected[i][2]);
    }
    // Values that are not finite and tags past the cost table are refused in both builds, the
    // volume keeping its scale (the engine's Vector3 refuses NaN itself, not infinity).
    const std::vector<Row> refused = {
        {"CM.set_volume_scale(b, 0/0)", "Invalid float was passed, value: -nan"},
        {"CM.set_volume_scale(b, V(1, 1/0, 1))",
         "Invalid vector3 was passed, value: (1.000000, inf, 1.000000)"},
        {"return CM.create_sphere_volume(V(20, 20, 0), 0/0)", "Invalid float was passed, value: -nan"},
        {"return CM.create_sphere_volume(V(1/0, 20, 0), 3)",
         "Invalid float was passed, value: (inf, 20.000000, 0.000000)"},
        {"return CM.create(w, -1)", "bad argument #2 to 'create' (tag index 0 to 15 expected, got number)"},
        {"return CM.create(w, 16)", "bad argument #2 to 'create' (tag index 0 to 15 expected, got number)"},
    };
    for (const Row &row : refused) {
        SCOPED_TRACE(row.code);
        const std::string result = run(row.code);
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        EXPECT_NE(result.find(row.expected), std::string::npos) << result;
    }
    EXPECT_EQ(box->m_scale.y, 3.0f);
    if (dev()) {
        const std::string count = run("return CM.get_debug_triangle_count(cm)");
        ASSERT_GT(std::atoi(count.c_str()), 0) << count;
        EXPECT_EQ(run("return select('#', CM.get_debug_triangle(cm, 1))"), "3");
        EXPECT_EQ(run("return select('#', CM.get_debug_triangle(cm, " +
                      std::to_string(std::atoi(count.c_str()) + 1) + "))"),
                  "0");
    } else {
        EXPECT_EQ(run("return select('#', CM.get_debug_triangle_count(cm))"), "0");
        EXPECT_EQ(run("return select('#', CM.get_debug_triangle(cm, 1))"), "0");
    }
    EXPECT_EQ(
        run("CM.remove_volume(cm, s) CM.destroy_volume(s) CM.destroy_volume(b) CM.destroy(cm) return 1"),
        "1");
}

// A flood over the grid's triangles; handles kept after their nav data left the world answer no
// value, and are collected safely after the world is gone.
TEST_P(WendralElementScriptTest, TrianglesFloodTheMeshAndOutliveTheirNavData) {
    ASSERT_EQ(run("T = tarrowen.WendralTraversal g = W.create() nd = W.add_navdata(g, 'levels/grid') "
                  "function C(t) local a, b, c = T.get_triangle_vertices(g, t) "
                  "return P(a) .. ' | ' .. P(b) .. ' | ' .. P(c) end return nd ~= nil"),
              "true");
    const std::vector<Row> rows = {
        {"return select('#', T.get_seed_triangle(g, V(-1, 2, 0)))", "0"},
        {"corner = T.get_seed_triangle(g, V(1, 2, 0)) return C(corner)",
         "0.00 0.00 0.00 | 5.12 5.12 0.00 | 0.00 5.12 0.00"},
        // The corner square's upper triangle: its diagonal and the square above; the grid's
        // edge has none.
        {"return select('#', T.get_neighboring_triangles(corner))", "2"},
        {"return select('#', T.get_neighboring_triangles(T.get_seed_triangle(g, V(11, 12, 0))))", "3"},
        {"return T.are_triangles_equal(corner, T.get_seed_triangle(g, V(0.5, 4, 0)))", "true"},
        {"local n = T.get_neighboring_triangles(corner) return T.are_triangles_equal(corner, n)", "false"},
        // One step back from every neighbour finds the corner again.
        {"local found = 0 for _, n in ipairs({T.get_neighboring_triangles(corner)}) do "
         "for _, m in ipairs({T.get_neighboring_triangles(n)}) do "
         "if T.are_triangles_equal(m, corner) then found = found + 1 end end end return found",
         "2"},
        {"return select('#', T.get_triangle_navtag(corner))", "5"},
        // A triangle alone has no neighbour; the tagged grid's middle gives its navtag back.
        {"lw = W.create() W.add_navdata(lw, 'levels/lone') "
         "return select('#', T.get_neighboring_triangles(T.get_seed_triangle(lw, V(1, 1, 0))))",
         "0"},
        {"tw = W.create() W.add_navdata(tw, 'levels/tagged') "
         "local e, c, l, s, u = T.get_triangle_navtag(T.get_seed_triangle(tw, V(16, 16, 0))) "
         "W.destroy(lw) W.destroy(tw) return string.format('%s %d %d %d', tostring(e), l, s, u)",
         "false 3 12 -1"},
        {"return T.get_neighboring_triangles(nil)", "error: Passed object is null"},
        // A tail call leaves Lua no name for the function: the error names it all the same.
        {"return T.are_triangles_equal(corner, V(1, 2, 3))",
         "error: bad argument #2 to 'are_triangles_equal' (WendralTriangle expected, got userdata)"},
        {"return T.get_neighboring_triangles(5)",
         "error: bad argument #1 to 'get_neighboring_triangles' (WendralTriangle expected, got number)"},
        // The nav data leaves the world: the handle stays, reads nothing.
        {"W.remove_navdata(g, nd) return select('#', T.get_neighboring_triangles(corner)) .. "
         "select('#', T.get_triangle_vertices(g, corner)) .. select('#', T.get_triangle_navtag(corner))",
         "000"},
        {"return select('#', T.get_seed_triangle(g, V(1, 2, 0)))", "0"},
        {"W.destroy(g) collectgarbage() return T.are_triangles_equal(corner, corner)", "true"},
    };
    expect_rows(rows);
}

// A square pushed as two triangles becomes nav data files; the sector's file joins a world, whose
// queries then find the square. A file that does not load is reported by its path.
TEST_P(WendralElementScriptTest, GenerationFromScriptsWritesNavDataAWorldCanAdd) {
#ifdef WENDRAL_PLUGIN_GENERATION
    const bool generator = dev();
#else
    const bool generator = false; // the development plug-in is built without the generator
#endif
    if (!generator) {
        EXPECT_EQ(run("return tarrowen.WendralGeneration == nil"), "true");
        return;
    }
    const fs::path out = fs::temp_directory_path() / ("wendral_generation_" + std::to_string(getpid()));
    fs::remove_all(out);
    fs::create_directories(out);
    const std::string generate = "return GN.generate(gen, tostring(OUT_TEXT), '', 'square', 0, 0.4, 2, 50, "
                                 "0.6, 10, 0.5, 0.2, 20, 1, false)";
    const std::vector<Row> rows = {
        {"GN = tarrowen.WendralGeneration Q2 = tarrowen.WendralQueries gen = GN.create() "
         "GN.push_triangle(gen, V(0, 0, 0), V(1, 0, 0), V(0, 1, 0)) " // no batch: ignored
         "GN.begin_push_triangle(gen) GN.push_triangle(gen, V(0, 0, 0), V(20, 0, 0), V(20, 20, 0)) "
         "GN.push_triangle(gen, V(0, 0, 0), V(20, 20, 0), V(0, 20, 0)) GN.push_seed_point(gen, V(10, 10, 0)) "
         "GN.push_tagvolume_fromvolume(gen, {V(1, 1, 0)}, -1, 1, false, Q.from_elements(0, 0, 0, 0), 0, 0, "
         "0) "
         "return 1",
         "1"},
    };
    expect_rows(rows);
    run(std::string("OUT_TEXT = '") + out.string() + "'");
    EXPECT_EQ(run(generate), "true");
    ASSERT_TRUE(fs::exists(out / "square.NavData"));
    const auto first = fs::file_size(out / "square.NavData");
    EXPECT_EQ(run(generate), "true"); // the same input again
    EXPECT_EQ(fs::file_size(out / "square.NavData"), first);
    // A relative folder, as scripts write it, is the working folder's: the files land in it once
    // and no temporary folder stays behind.
    const fs::path working = fs::current_path();
    fs::current_path(out);
    EXPECT_EQ(run("return GN.generate(gen, 'genout', '', 'square', 0, 0.4, 2, 50, 0.6, 10, 0.5, 0.2, 20, 1, "
                  "false)"),
              "true");
    fs::current_path(working);
    EXPECT_TRUE(fs::exists(out / "genout" / "square.NavData"));
    for (const char *stray :
         {"genout/genout", "genout/TempParts", "genout/TempTiles", "TempParts", "TempTiles"})
        EXPECT_FALSE(fs::exists(out / stray)) << stray;
    // A sector name that is not a plain file name is refused, said and reported as a failure.
    for (const char *name : {"", "a/b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(std::string("return GN.generate(gen, OUT_TEXT, '', '") + name +
                      "', 0, 0.4, 2, 50, 0.6, 10, 0.5, 0.2, 20, 1, false)"),
                  "false");
        EXPECT_EQ(
            lines_with(wendral_lines(log), std::string("Sector name [") + name + "] is not a plain file name")
                .size(),
            1u);
    }
    // An input without triangles writes no parts, so it has no parts folder to clean up.
    run("empty = GN.create() GN.generate(empty, OUT_TEXT, '', 'empty', 0, 0.4, 2, 50, 0.6, 10, 0.5, 0.2, "
        "20, 1, false) GN.destroy(empty)");
    EXPECT_TRUE(lines_with(wendral_lines(log), "Failed to cleanup").empty());
    const std::vector<Row> after = {
        {"sq = W.create() GN.add_navdata_to_world(sq, OUT_TEXT .. '/square.NavData') "
         "return select('#', Q2.triangle_from_position(sq, V(10, 10, 0)))",
         "5"},
        {"GN.add_navdata_to_world(sq, OUT_TEXT .. '/none.NavData') return 1", "1"},
        {"GN.destroy(gen) W.destroy(sq) return 1", "1"},
    };
    expect_rows(after);
    EXPECT_EQ(
        lines_with(wendral_lines(log), "Could not add the nav data file " + out.string() + "/none.NavData")
            .size(),
        1u);
    fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(Builds, WendralElementScriptTest, testing::Values(Build::dev, Build::release),
                         build_name);

} // namespace
} // namespace tarrowen::test
