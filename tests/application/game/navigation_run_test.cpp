// Runs the built engine with the release navigation plug-in in its plugins folder, on a game whose
// boot package holds the arena's nav data: a bot walks round the arena's wall to its goal, engine
// objects or destroyed bots handed to the plug-in's functions are script errors, a crowd crosses
// the arena's open half, and a bot in channel mode walks round the wall.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const NAVIGATION_BOOT = R"(
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
-- Vector3 values live for one frame: the goal is kept as numbers.
local GOAL_X, GOAL_Y = 38.4, 10.24
local world, bot
local frames, counted = 0, false

function init()
    world = W.create()
    if W.add_navdata(world, 'nav/arena') == nil then error('no arena') end
    bot = B.create(world, 0, 0, 5, V(2.56, 10.24, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
    -- An engine world and a destroyed bot where the plug-in's objects belong: script errors.
    local engine_world = trw.Application.new_world('probe')
    local gone = B.create(world, 0, 0, 5, V(2.56, 10.24, 0), nil)
    B.destroy(gone)
    local probes = {
        function() W.update(engine_world, STEP) end,
        function() B.velocity(engine_world) end,
        function() B.update_position(gone, V(1, 1, 0), STEP) end,
    }
    for _, probe in ipairs(probes) do
        local ok, e = pcall(probe)
        print('Arena: probe ' .. (ok and 'returned' or e))
    end
    trw.Application.release_world(engine_world)
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if not counted and B.is_following_path(bot) then
        counted = true
        print(string.format('Arena: path of %d nodes', B.get_path_nodes_count(bot)))
    end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format('Arena: bot reached its goal after %d frames', frames))
        trw.Application.quit()
    elseif frames == 2000 then
        print('Arena: bot lost')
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

// A game in the folder whose boot script is `boot`, with the arena's nav data and the release
// plug-in; the engine's run.
EngineRun run_arena_game(TempDirectory &folder, const std::string &boot) {
    const fs::path source = fs::path(folder.path) / "source";
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    EXPECT_EQ(run_in(folder.path, {tool.string(), (source / "nav" / "arena.navdata").string()}).status, 0);
    return run_navigation_game(folder, boot);
}

TEST(NavigationRunTest, ABotOnTheArenaNavDataWalksRoundTheWallToItsGoal) {
    TempDirectory folder;
    const EngineRun run = run_arena_game(folder, NAVIGATION_BOOT);
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
    // Round the wall: more than the two ends.
    const size_t nodes = run.log.find("[Lua] Arena: path of ");
    ASSERT_NE(nodes, std::string::npos) << run.log;
    EXPECT_GT(std::atoi(run.log.c_str() + nodes + 21), 2) << run.log;
    expect_in_order(run.log,
                    {"(WendralWorld expected, got World)", "(WendralBot expected, got World)",
                     "bad argument #1 to 'update_position' (WendralBot expected, got released WendralBot)",
                     "[Lua] Arena: path of ", "[Lua] Arena: bot reached its goal after ",
                     "Lua signals application exit.", "[Log end]"});
    EXPECT_EQ(run.log.find("Failed loading plugin"), std::string::npos) << run.log;
}

// The release run's crowd: 50 bots with avoidance cross an 18 m circle and all arrive within
// its frame budget (the boot script says how it was derived).
TEST(NavigationRunTest, ACrowdOfFiftyCrossesTheArenaWithinItsBudget) {
    TempDirectory folder;
    const EngineRun run = run_arena_game(
        folder, read_whole_file(fs::path(ULM_RELEASE_RUNS) / "crowd_crossing" / "scripts" / "boot.lua"));
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Crowd: 50 bots on their way", "[Lua] Crowd: all 50 arrived after ",
                              "Lua signals application exit."});
    EXPECT_EQ(run.log.find("Crowd: stalled"), std::string::npos) << run.log;
}

// The release run's bot in channel mode: its path round the wall carries channels, and it walks it.
TEST(NavigationRunTest, ABotInChannelModeWalksItsAggregatePathRoundTheWall) {
    TempDirectory folder;
    const EngineRun run = run_arena_game(
        folder, read_whole_file(fs::path(ULM_RELEASE_RUNS) / "channel_bot" / "scripts" / "boot.lua"));
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    const size_t nodes = run.log.find("[Lua] Channel bot: path of ");
    ASSERT_NE(nodes, std::string::npos) << run.log;
    EXPECT_GT(std::atoi(run.log.c_str() + nodes + 27), 2) << run.log;
    expect_in_order(run.log, {"[Lua] Channel bot: node 0 at (17.92, 30.72)",
                              "[Lua] Channel bot: reached its goal after ", "Lua signals application exit."});
    for (const char *absent :
         {"Channel bot: lost", "Channel trajectory mode is not available yet", "Channels Computation error"})
        EXPECT_EQ(run.log.find(absent), std::string::npos) << absent << run.log;
}

} // namespace
} // namespace tarrowen::test
