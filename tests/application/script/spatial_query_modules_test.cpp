/*
 * Drives spatial queries, flocks, swarms and navigation meshes from Lua and checks the returned
 * values and error texts. The fixture gives scripts short global names for the modules and builds
 * level resources that hold a navigation mesh. Tests keep their objects in Lua globals between
 * calls to run and eval, so later steps depend on what earlier ones left there. Some tests also
 * reach into the C++ side, to destroy units or to read a flock's agents and the world's list of
 * meshes.
 */
#include "application/level/level.h"
#include "application/level/level_resource.h"
#include "engine/physics/flock.h"
#include "game_data/level_writer.h"
#include "game_data/navigation_block.h"
#include "support/material_resource.h"
#include "support/script_world.h"

#include <gmock/gmock.h>

// The Broadphase, Flock, Swarm, AI and NavigationMesh modules as scripts use them.
namespace tarrowen::test {
using namespace game_data;
namespace {

using testing::HasSubstr;

class SpatialQueryModulesTest : public ScriptWorldTest {
protected:
    // The short names are globals of the script environment, and the snippets below depend on
    // them. The crate resource is added here so that a test can spawn units at once.
    SpatialQueryModulesTest() {
        add_unit("units/crate");
        EXPECT_EQ(run("B = tarrowen.Broadphase F = tarrowen.Flock S = tarrowen.Swarm AI = tarrowen.AI "
                      "N = tarrowen.NavigationMesh V = tarrowen.Vector3 Unit = tarrowen.Unit"),
                  "");
    }
    // The order matters: script objects go first, while the world is still there, then the levels,
    // and last the blocks that the level resources live in. The base class destructor runs after
    // this one.
    ~SpatialQueryModulesTest() override {
        // b, f and s are the globals in which the tests keep their broadphase, flock and swarm.
        // Without clearing them the collector would still see them as in use.
        run("b = nil f = nil s = nil collectgarbage()");
        while (world && !world->levels.empty())
            world->destroy_level(world->levels.back());
        for (void *block : level_blocks)
            level_resource::destroy(nullptr, block, allocator, nullptr);
    }

    // A level resource whose navigation mesh is the polygons over the vertices.
    void add_mesh_level(const char *name, const std::vector<Vector3> &vertices,
                        const std::vector<std::vector<u32>> &polygons) {
        resources.register_type("level");
        LevelWriter w;
        std::string error;
        // Polygons list their vertices by index from 0, while scripts count both from 1. A problem
        // with the mesh comes back in `error`.
        w.navigation_mesh = game_data::navigation_block(vertices, polygons, error);
        // A failed ASSERT leaves just this helper and not the calling test, which then goes on
        // without the level.
        ASSERT_EQ(error, "");
        ArchiveOver in(allocator, w.write());
        const IdString64 id(name);
        // The resource is used in place, so the block has to stay until the destructor frees it.
        level_blocks.push_back(level_resource::load(nullptr, &id, in.archive, allocator, nullptr));
        add_resource("level", name, level_blocks.back());
    }
    // Three unit squares in a row along x (polygons 1 to 3), and a fourth square apart at x 10.
    void add_row() {
        // Neighbors share vertex indices: squares 1 and 2 both use 1 and 6, squares 2 and 3 both
        // use 2 and 5. The fourth shares none, which makes it unreachable from the others.
        add_mesh_level("levels/row",
                       {{0, 0, 0},
                        {1, 0, 0},
                        {2, 0, 0},
                        {3, 0, 0},
                        {3, 1, 0},
                        {2, 1, 0},
                        {1, 1, 0},
                        {0, 1, 0},
                        {10, 0, 0},
                        {11, 0, 0},
                        {11, 1, 0},
                        {10, 1, 0}},
                       {{0, 1, 6, 7}, {1, 2, 5, 6}, {2, 3, 4, 5}, {8, 9, 10, 11}});
        ASSERT_EQ(run("m = tarrowen.LevelResource.create_navigation_mesh('levels/row')"), "");
    }

    // Blocks from level_resource::load, owned by the fixture and freed in its destructor.
    std::vector<void *> level_blocks;
};

// The limit counts different names, but it is tested before a name is compared with those already
// held. With 'c1' inserted at place 2 the list has 65 entries and 64 names, and it passes because
// 63 names are held when 'c64' comes. With 'c1' at place 65 there are already 64 names, so the
// repeat is refused. A nil list is allowed.
TEST_F(SpatialQueryModulesTest, CategoryListsHoldSixtyFourNames) {
    EXPECT_EQ(eval("return type(AI.find_intersecting_units)"), "function");
    const std::string names = "local t = {} for i = 1, 64 do t[i] = 'c' .. i end ";
    struct Case {
        const char *code, *error;
    } cases[] = {
        {"return B(1, 10, t) ~= nil", ""},
        {"t[65] = 'extra' return B(1, 10, t)", "Too many categories"},
        {"table.insert(t, 2, 'c1') return B(1, 10, t) ~= nil", ""},
        {"t[65] = 'c1' return B(1, 10, t)", "Too many categories"},
        {"return B(1, 10, {'a', 5})", "Category must be a string"},
        {"return B(1, 10, 5)", "Categories must be a table"},
        {"return B(1, 10, nil) ~= nil", ""},
    };
    for (const Case &c : cases) {
        const std::string result = eval(names + c.code);
        // An empty error text marks a case that must succeed and return true.
        if (*c.error)
            EXPECT_THAT(result, HasSubstr(c.error)) << c.code;
        else
            EXPECT_EQ(result, "true") << c.code;
    }
}

// Covers the life of broadphase ids, the strict distance test, the reuse of the caller's result
// table and the removal of dead units. Ids count from 0 here, unlike the indices of the other
// modules.
TEST_F(SpatialQueryModulesTest, BroadphaseQueriesFindObjectsNearestFirst) {
    set_unit("crate", spawn("units/crate"));
    // The id of a removed object is handed out again, so `again` gets 0 like `first`, and `near`
    // and `far` get 1 and 2. The object with an empty category list takes an id too, but neither
    // the queries nor B.all report it.
    ASSERT_EQ(run("b = B(1, 100, {'red', 'blue'})"
                  "first = B.add(b, nil, V(0, 0, 0), 1, 'red')"
                  "B.remove(b, first) again = B.add(b, nil, V(0, 0, 0), 0.5, 'red')"
                  "near = B.add(b, crate, V(1, 0, 0), 0.5, {'blue'})"
                  "far = B.add(b, nil, V(3, 0, 0), 0.5, {'red', 'blue'})"
                  "none = B.add(b, nil, V(0.1, 0, 0), 0.5, {})"
                  "t = {'a', 'b', 'c', 'd', 'e'}"),
              "");
    EXPECT_EQ(eval("return first .. ' ' .. again .. ' ' .. near .. ' ' .. far"), "0 0 1 2");
    // Far is 3 away: exactly the query's 2.5 plus its own 0.5, so no hit.
    EXPECT_EQ(
        eval("local n = B.query(b, V(0, 0, 0), 2.5, t) "
             "return n .. ' ' .. tostring(t[1]) .. ' ' .. tostring(t[2] == crate) .. ' ' .. t[3] .. t[5]"),
        "2 0 true ce");
    // A query of radius 0 tests a point: 3.4 is 0.4 from `far`, within its radius of 0.5.
    EXPECT_EQ(eval("return B.query(b, V(3.4, 0, 0), 0, t) .. ' ' .. t[1]"), "1 2");
    EXPECT_EQ(eval("return B.query(b, V(0, 0, 0), 10, t, 'blue')"), "2");
    // Place 2 of an entry is the radius and place 3 the id; the second red object is `far`, with
    // 0.5 and 2.
    EXPECT_EQ(eval("local a = B.all(b, 'red') return #a .. ' ' .. a[2][3] .. ' ' .. a[2][2]"), "2 2 0.5");
    // `far` is now 0.5 from the origin, less than 0.1 + 0.5, so it is hit, but the object with id
    // 0 is nearer and comes first.
    EXPECT_EQ(eval("B.move(b, far, V(0, 0.5, 0)) return B.query(b, V(0, 0, 0), 0.1, t) .. ' ' .. t[1]"),
              "2 0");

    // A unit that died is left out and taken out of the index.
    world->destroy_unit(world->units[0]);
    // This query is what drops the dead crate from the index. The count after it and the refusal
    // of id 1 in the table below rely on it having run.
    EXPECT_EQ(eval("return B.query(b, V(1, 0, 0), 0.1, t, 'blue')"), "0");
    EXPECT_EQ(eval("return #B.all(b)"), "2");
    struct Case {
        const char *code, *error;
    } errors[] = {
        {"B.move(b, near, V(0, 0, 0))", "index 1 is greater than maximal index value 3"},
        {"B.remove(b, 7)", "index 7 is greater than maximal index value"},
        {"B.query(b, V(0, 0, 0), 1, 5)", "table expected"},
        {"B.query(b, V(0, 0, 0), 1, t, 'green')", "Missing category 'green'"},
        {"B.query(b, V(0, 0, 0), 1, t, 7)", "Categories must be a table or string"},
        {"B.add(b)", "Object must be unit or nil"},
        {"B.add(b, V(0, 0, 0), V(0, 0, 0), 1)", "Object must be unit or nil"},
        {"B.add(b, crate, V(0, 0, 0), 1)", "Accessing a deleted unit."},
        {"B.add(world, nil, V(0, 0, 0), 1)", "Broadphase expected"},
    };
    for (const Case &c : errors)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
    // B.add takes an id while it works, so the count shows that a refused object does not stay
    // behind.
    EXPECT_EQ(eval("return #B.all(b)"), "2") << "a failed call adds nothing";
}

// Scripts number agents and paths from 1, while the C++ arrays start at 0: script agent `a` is 1
// and is read below as flock.agents[0].
TEST_F(SpatialQueryModulesTest, FlockAgentsAndPathsCountFromTheScriptOffset) {
    ASSERT_EQ(run("f = F() a = F.add_agent(f, V(0, 0, 0), 0.5, 2) b2 = F.add_agent(f, V(5, 0, 0), 0.5, 2)"
                  "p1 = F.add_path(f) p2 = F.add_path(f)"
                  "F.add_path_point(f, p1, V(0, 4, 0), 0.5) F.add_path_point(f, p1, V(4, 4, 0), 0.5)"),
              "");
    EXPECT_EQ(eval("return a .. ' ' .. b2 .. ' ' .. p1 .. ' ' .. p2 .. ' ' .. F.num_agents(f)"), "1 2 1 2 2");
    // The userdata holds a pointer to the flock, hence the double indirection. The comma operator
    // makes lua_getglobal push the value before index -1 is read, and the pop below restores the
    // stack. The global f keeps the flock alive while the reference is in use.
    Flock &flock = **static_cast<Flock **>(lua_touserdata(env->L, (lua_getglobal(env->L, "f"), -1)));
    lua_pop(env->L, 1);
    EXPECT_EQ(run("F.follow_path(f, a, p1) F.remove_agent(f, b2)"), "");
    EXPECT_EQ(flock.agents[0].mode, u32(FlockAgent::FOLLOW_PATH));
    EXPECT_EQ(flock.agents[0].target[1], 0u) << "the path's first point";
    // Removing b2 does not lower the count, so the numbers of other agents do not shift; F.hold
    // below still names 2 as its maximum.
    EXPECT_EQ(eval("return F.num_agents(f)"), "2");
    EXPECT_EQ(eval("F.update(f, 0) return V.y(F.agent_position(f, a))"), "0") << "dt 0 moves nothing";
    // Ten steps of 0.1 make one second of movement toward the path's first point at y 4.
    EXPECT_EQ(eval("for i = 1, 10 do F.update(f, 0.1) end local p = F.agent_position(f, a) "
                   "return V.y(p) > 0.5 and F.agent_speed(f, a) > 0"),
              "true");
    EXPECT_EQ(
        eval("local q = F.agent_rotation(f, a) return tostring(q ~= nil) .. ' ' .. F.agent_radius(f, a)"),
        "true 0.5");
    struct Case {
        const char *code, *error;
    } errors[] = {
        {"F.nearby(f, a, 0)", "index 0 is less than minimal index value 1"},
        {"F.nearby(f, a, 7)", "index 7 is greater than maximal index value 6"},
        {"F.hold(f, 3)", "index 3 is greater than maximal index value 2"},
        {"F.follow_path(f, a, 3)", "index 3 is greater than maximal index value 2"},
        {"F.add_path_point(f, 0, V(0, 0, 0), 1)", "less than minimal index value 1"},
        {"F.go_to(f, a, 5)", "Vector3"},
        {"F.set_navigation_mesh(f, V(0, 0, 0))", "navigation::Mesh"},
        {"F.hold(world, a)", "Flock expected"},
    };
    for (const Case &c : errors)
        EXPECT_THAT(run(c.code), HasSubstr(c.error)) << c.code;
}

TEST_F(SpatialQueryModulesTest, SwarmStepsTurnVelocitiesAndMovePositions) {
    // A swarm of no boids must survive a step.
    EXPECT_EQ(eval("s = S(0) S.simulate(s, 0.1, V(0, 0, 0)) return S.num_boids(s)"), "0");
    ASSERT_EQ(run("s = S(3) before = {} for i = 1, 3 do before[i] = {V.x(S.boid_position(s, i)), "
                  "V.x(S.boid_velocity(s, i))} end"),
              "");
    EXPECT_EQ(eval("return tostring(S.is_boid_resting(s, 1) or S.is_boid_resting(s, 3))"), "false");
    // With a time step of 0 the positions stay exactly the same but velocities still change, so
    // the turning does not depend on the step's length. `same` needs every boid to agree, while
    // `turned` needs just one.
    EXPECT_EQ(eval("S.simulate(s, 0, V(10, 0, 0)) local same, turned = true, false "
                   "for i = 1, 3 do same = same and V.x(S.boid_position(s, i)) == before[i][1] "
                   "turned = turned or V.x(S.boid_velocity(s, i)) ~= before[i][2] end "
                   "return tostring(same) .. ' ' .. tostring(turned)"),
              "true true");
    EXPECT_THAT(run("S.boid_position(s, 4)"), HasSubstr("index 4 is greater than maximal index value 3"));
    EXPECT_THAT(run("S(-1)"), HasSubstr("Boid count -1"));
}

// Pairs come back as one flat list of indices from 1. Units pair up when their distance is less
// than twice the radius: 1.9 < 2 does, 2.0 does not, and two units in one place with radius 0 do
// not either. The last case shows the order: by x the units are 2 (0), 3 (0.8) and 1 (1.5), and
// each is paired with those after it, giving 2 3, 2 1, 3 1.
TEST_F(SpatialQueryModulesTest, IntersectingUnitsPairUpAlongTheSweep) {
    struct Case {
        std::vector<Vector3> positions;
        float radius;
        const char *pairs;
    } cases[] = {
        {{{0, 0, 0}, {1.9f, 0, 0}}, 1, "1 2"},
        {{{0, 0, 0}, {2.0f, 0, 0}}, 1, ""},
        {{{0, 0, 0}, {0, 0, 0}}, 0, ""},
        {{}, 1, ""},
        {{{1.5f, 0, 0}, {0, 0, 0}, {0.8f, 0.5f, 0}}, 1, "2 3 2 1 3 1"},
    };
    for (const Case &c : cases) {
        // Each case starts from an empty world; the script table is emptied as well, since its old
        // entries refer to destroyed units.
        while (!world->units.empty())
            world->destroy_unit(world->units.back());
        ASSERT_EQ(run("units = {}"), "");
        for (const Vector3 &p : c.positions) {
            set_unit("u", spawn("units/crate", at(p.x, p.y, p.z)));
            ASSERT_EQ(run("units[#units + 1] = u"), "");
        }
        EXPECT_EQ(eval("return table.concat(AI.find_intersecting_units(units, " + std::to_string(c.radius) +
                       "), ' ')"),
                  c.pairs);
    }
    EXPECT_THAT(run("AI.find_intersecting_units({5}, 1)"), HasSubstr("Unit expected"));
    // The script table still holds this unit from the last case, so the call meets a dead
    // reference.
    world->destroy_unit(world->units.back());
    EXPECT_THAT(run("AI.find_intersecting_units(units, 1)"), HasSubstr("Accessing a deleted unit."));
}

// Polygon neighbors follow the edges in vertex order. Polygon 2 has vertices 2 3 6 7: edge 3-6
// leads to polygon 3, edge 7-2 to polygon 1, and the other two are nil. N.funnel takes polygons
// counted from 0 but returns vertices counted from 1, so {0, 1} crosses the edge of vertices 7 and
// 2. It returns nothing for polygons that do not touch or do not exist, and two empty tables for a
// single polygon.
TEST_F(SpatialQueryModulesTest, NavigationMeshSearchesAndPortals) {
    add_row();
    struct Case {
        const char *code, *result;
    } cases[] = {
        {"return N.num_polygons(m) .. ' ' .. N.num_vertices(m)", "4 12"},
        {"return N.find_polygon(m, V(2.5, 0.5, 0))", "3"},
        {"return select('#', N.find_polygon(m, V(5, 0.5, 0)))", "0"},
        {"return N.find_nearest_polygon(m, V(5, 0.5, 0))", "3"},
        {"return table.concat({N.polygon_vertices(m, 2)}, ' ')", "2 3 6 7"},
        {"local a, b, c, d = N.polygon_neighbors(m, 2) return tostring(a) .. tostring(b) .. tostring(c) .. d",
         "nil3nil1"},
        {"return V.x(N.vertex(m, 4))", "3"},
        {"return table.concat(N.search(m, 2, 2), ' ')", "2"},
        {"return table.concat(N.search(m, 1, 3), ' ')", "1 2 3"},
        {"return table.concat(N.search(m, V(0.5, 0.5, 0), V(2.5, 0.5, 0)), ' ')", "1 2 3"},
        {"return table.concat(N.search(m, 1, V(0.5, 0.5, 0), 3, V(2.5, 0.5, 0)), ' ')", "1 2 3"},
        {"return #N.search(m, V(0.5, 0.5, 0), V(5, 0.5, 0))", "0"},
        {"return #N.search(m, 1, 4)", "0"},
        {"return table.concat(N.partial_search(m, 1, V(10.5, 0.5, 0)), ' ')", "1 2 3"},
        {"local a, b = N.funnel(m, {0, 1}) return #a .. ' ' .. a[1] .. ' ' .. b[1]", "1 7 2"},
        {"return select('#', N.funnel(m, {0, 2}))", "0"},
        {"return select('#', N.funnel(m, {0, 9}))", "0"},
        {"local a, b = N.funnel(m, {1}) return #a + #b", "0"},
        {"N.set_obstructed(m, 2, true) local s, p = N.search(m, 1, 3), N.partial_search(m, 1, V(2.5, 0.5, "
         "0)) "
         "N.set_obstructed(m, 2, false) return #s .. ' ' .. table.concat(p, ' ') .. ' ' .. "
         "tostring(N.is_obstructed(m, 2))",
         "0 1 false"},
        {"local p, n, poly, moved = N.update_polygon(m, V(0.5, 0.5, 2), 1) "
         "return V.z(p) .. ' ' .. V.z(n) .. ' ' .. poly .. ' ' .. tostring(moved)",
         "0 1 1 false"},
        {"local p, moved = N.constrain_to_polygon(m, V(1.5, 0.5, 0), 1) return V.x(p) .. tostring(moved)",
         "1true"},
    };
    // The cases share the mesh `m`, so the one that obstructs polygon 2 clears it again before it
    // returns.
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.code), c.result) << c.code;
    struct Error {
        const char *code, *error;
    } errors[] = {
        {"N.polygon_vertices(m, 0)",
         "Polygon index out of range => index 0 is less than minimal index value 1"},
        {"N.polygon_vertices(m, 5)",
         "Polygon index out of range => index 5 is greater than maximal index value 4"},
        {"N.is_obstructed(m, 5)", "index 5 is greater than maximal index value 4"},
        {"N.vertex(m, 13)", "index 13 is greater than maximal index value 12"},
        {"N.set_obstructed(m, 1, 1)", "boolean expected"},
        {"N.num_polygons(V(0, 0, 0))", "navigation::Mesh"},
        {"N.num_polygons(world)", "navigation::Mesh"},
    };
    for (const Error &e : errors)
        EXPECT_THAT(run(e.code), HasSubstr(e.error)) << e.code;
    // The agent is added at z 3 above a mesh that lies at z 0.
    ASSERT_EQ(run("f = F() F.set_navigation_mesh(f, m) a = F.add_agent(f, V(0.5, 0.5, 3), 0.3, 1) "
                  "F.go_to(f, a, V(2.5, 0.5, 0)) F.update(f, 0.1)"),
              "");
    EXPECT_EQ(eval("return V.z(F.agent_position(f, a))"), "0") << "on the mesh's surface";
    EXPECT_EQ(run("tarrowen.LevelResource.destroy_navigation_mesh('levels/row', m)"), "");
    EXPECT_THAT(run("N.num_polygons(m)"), HasSubstr("navigation::Mesh")) << "a destroyed mesh is never read";
    // The flock still refers to the destroyed mesh, so calls that need it must raise an error and
    // not read it.
    for (const char *code : {"F.update(f, 0.1)", "F.add_agent(f, V(0.5, 0.5, 0), 0.3, 1)"})
        EXPECT_THAT(run(code), HasSubstr("The flock's navigation mesh was destroyed.")) << code;
}

TEST_F(SpatialQueryModulesTest, MergeLinksTouchingMeshesIntoTheWorld) {
    add_mesh_level("levels/left", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}});
    add_mesh_level("levels/right", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}});
    ASSERT_EQ(run("local R = tarrowen.LevelResource "
                  "a, b = R.create_navigation_mesh('levels/left'), R.create_navigation_mesh('levels/right') "
                  "merged = N.merge(world, {a, b}, 0.01)"),
              "");
    ASSERT_EQ(world->navigation_meshes.size(), 1u);
    EXPECT_EQ(eval("return N.num_polygons(merged) .. ' ' .. table.concat(N.search(merged, 1, 2), ' ')"),
              "2 1 2");
    // The second edge of `a` is the one at x 1; its neighbor is still nil after the merge.
    EXPECT_EQ(eval("local n = {N.polygon_neighbors(a, 1)} return #N.search(a, 1, 1) .. tostring(n[2])"),
              "1nil")
        << "the sources stay apart";
    EXPECT_EQ(run("N.destroy(world, merged)"), "");
    EXPECT_TRUE(world->navigation_meshes.empty());
    EXPECT_THAT(run("N.num_polygons(merged)"), HasSubstr("navigation::Mesh"));
    EXPECT_THAT(run("N.merge(world, {a, 5}, 0.01)"), HasSubstr("navigation::Mesh"));
    // Merging does not take over its sources, so each still goes back to the level resource it was
    // created from.
    EXPECT_EQ(run("tarrowen.LevelResource.destroy_navigation_mesh('levels/left', a) "
                  "tarrowen.LevelResource.destroy_navigation_mesh('levels/right', b)"),
              "");
}

} // namespace
} // namespace tarrowen::test
