// Navigation data generated from a source's triangles and used by a game: generate_navdata turns a
// 40 m ground with a wall into a NavData, the game stores it as its navdata resource, and the
// engine with the release navigation plug-in walks a bot round the wall to its goal.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const GENERATED_BOOT = R"(
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local GOAL_X, GOAL_Y = 35, 5
local world, bot
local frames, counted, highest = 0, false, false

function init()
    world = W.create()
    if W.add_navdata(world, 'nav/generated') == nil then error('no generated nav data') end
    bot = B.create(world, 0, 0, 5, V(5, 5, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if not counted and B.is_following_path(bot) then
        counted = true
        print(string.format('Generated: path of %d nodes', B.get_path_nodes_count(bot)))
    end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    if V.y(p) > 29 then highest = true end
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format('Generated: bot reached its goal after %d frames%s', frames,
                            highest and ', round the wall' or ''))
        trw.Application.quit()
    elseif frames == 3000 then
        print('Generated: bot lost')
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
)";

// The ground, and the wall across x = 20 from y = 0 to 30 (2 m high), its top and its sides.
const char *const GROUND_WITH_WALL = R"(sector = "arena"
vertices = [ 0 0 0  40 0 0  40 40 0  0 40 0
  19.5 0 0  20.5 0 0  20.5 30 0  19.5 30 0
  19.5 0 2  20.5 0 2  20.5 30 2  19.5 30 2 ]
faces = [ 1 2 3  1 3 4  9 10 11  9 11 12
  5 6 10  5 10 9  6 7 11  6 11 10  7 8 12  7 12 11  8 5 9  8 9 12 ]
)";

} // namespace

TEST(GeneratedNavigationRunTest, ABotWalksRoundTheWallOfItsGeneratedNavData) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "nav");
    folder.write("arena.nav_generation", GROUND_WITH_WALL);
    const fs::path tool = bin_folder().parent_path() / "tools" / "generate_navdata";
    const EngineRun generated = run_in(folder.path, {tool.string(), "arena.nav_generation", "generated"});
    ASSERT_EQ(generated.status, 0) << generated.errors;
    // The saved record, read back: the sector is unchanged now, with the cells it covers.
    EXPECT_NE(generated.errors.find("sector arena unchanged, cells (-1, -1) to (2, 2)"), std::string::npos)
        << generated.errors;
    fs::copy_file(fs::path(folder.path) / "generated" / "arena.NavData",
                  source / "nav" / "generated.navdata");

    // A bad line names the file and the line.
    folder.write("bad.nav_generation", "sector = \"a\"\nvertices = [ 0 0 0 1 ]\nfaces = []\n");
    const EngineRun bad = run_in(folder.path, {tool.string(), "bad.nav_generation", "bad"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.errors.find("bad.nav_generation: line 2: "), std::string::npos) << bad.errors;

    const EngineRun run = run_navigation_game(folder, GENERATED_BOOT);
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    const size_t nodes = run.log.find("[Lua] Generated: path of ");
    ASSERT_NE(nodes, std::string::npos) << run.log;
    EXPECT_GT(std::atoi(run.log.c_str() + nodes + 25), 2) << run.log;
    expect_in_order(run.log, {"[Lua] Generated: path of ", "[Lua] Generated: bot reached its goal after ",
                              ", round the wall", "Lua signals application exit.", "[Log end]"});
}

} // namespace tarrowen::test
