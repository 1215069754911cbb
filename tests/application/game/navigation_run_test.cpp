// Runs the built engine with the release navigation plug-in in its plugins folder, on a game whose
// boot package holds the arena's nav data: a bot walks round the arena's wall to its goal, engine
// objects or destroyed bots handed to the plug-in's functions are script errors, a crowd crosses
// the arena's open half, and a bot in channel mode walks round the wall.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The end of an arena boot script whose bot and world are `bot` and `world`.
const char *const ARENA_BOOT_END = R"(
function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
end
)";

const std::string NAVIGATION_BOOT = std::string(R"(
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

)") + ARENA_BOOT_END;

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

// Walks a bot round the arena's wall by its output velocity, in channel mode or not (CHANNEL is
// replaced); prints what move_on_spline gives once the path is followed and the largest change of
// the output velocity's direction from one frame to the next.
const std::string SPLINE_RUN_BOOT = std::string(R"(
local W, B, V = trw.WendralWorld, trw.WendralBot, trw.Vector3
local STEP = 1 / 30
local GOAL_X, GOAL_Y = 38.4, 10.24
local world, bot
local frames, following, told = 0, 0, false
local x, y = 2.56, 10.24
local lastX, lastY, largest = nil, nil, 0

function init()
    world = W.create()
    if W.add_navdata(world, 'nav/arena') == nil then error('no arena') end
    bot = B.create(world, 0, 0, 5, V(x, y, 0), nil)
    B.set_use_channel(bot, CHANNEL)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    if B.is_following_path(bot) then following = following + 1 end
    if not told and following >= 2 then
        told = true
        local q = B.move_on_spline(bot, 1.0)
        if q == nil then
            print('Spline run: no spline')
        else
            print(string.format('Spline run: ahead %.3f', math.sqrt((V.x(q) - x) ^ 2 + (V.y(q) - y) ^ 2)))
        end
    end
    local v = B.output_velocity(bot)
    local vx, vy = V.x(v), V.y(v)
    local speed = math.sqrt(vx * vx + vy * vy)
    if speed > 0.5 then
        if lastX then
            local c = math.max(-1, math.min(1, (vx * lastX + vy * lastY) / speed))
            largest = math.max(largest, math.deg(math.acos(c)))
        end
        lastX, lastY = vx / speed, vy / speed
    end
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    x, y = V.x(p), V.y(p)
    local dx, dy = x - GOAL_X, y - GOAL_Y
    if dx * dx + dy * dy < 0.09 or frames == 2000 then
        print(string.format('Spline run: %s after %d frames, largest turn %.2f',
                            frames < 2000 and 'arrived' or 'lost', frames, largest))
        trw.Application.quit()
    end
end

)") + ARENA_BOOT_END;

// The number printed after `label` in the log; -1 without it.
double logged_number(const std::string &log, const std::string &label) {
    const size_t at = log.find(label);
    return at == std::string::npos ? -1.0 : std::atof(log.c_str() + at + label.size());
}

// The same walk in shortcut and in channel mode: the channel bot reads a point ahead on its spline,
// and its velocity turns more smoothly than the shortcut bot's, never by 30 degrees in a frame.
TEST(NavigationRunTest, AChannelBotTurnsMoreSmoothlyThanAShortcutBot) {
    double largest[2] = {0.0, 0.0};
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        std::string boot = SPLINE_RUN_BOOT;
        boot.replace(boot.find("CHANNEL"), 7, channel ? "true" : "false");
        TempDirectory folder;
        const EngineRun run = run_arena_game(folder, boot);
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        expect_in_order(run.log, {"[Lua] Spline run: ", "[Lua] Spline run: arrived after ",
                                  "Lua signals application exit."});
        if (channel) {
            const double ahead = logged_number(run.log, "[Lua] Spline run: ahead ");
            EXPECT_GT(ahead, 0.01) << run.log;
            EXPECT_LE(ahead, 1.001) << run.log;
        } else {
            EXPECT_NE(run.log.find("[Lua] Spline run: no spline"), std::string::npos) << run.log;
        }
        largest[channel] = logged_number(run.log, "largest turn ");
        ASSERT_GE(largest[channel], 0.0) << run.log;
    }
    EXPECT_LT(largest[1], largest[0]);
    EXPECT_LT(largest[1], 30.0);
}

} // namespace
} // namespace tarrowen::test
