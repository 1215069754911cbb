// Runs the built engine with the development navigation plug-in (copied in under the plain name
// the loader accepts): the boot script spawns the sample's ground and crates, pushes their geometry
// into a generation, generates nav data into a folder named relative to the working folder, adds
// the file to a navigation world and walks a bot round the crates to its goal.
#include "engine_run_support.h"

// With the development navigation library the project builds the generator and the development
// plug-in with it.
#ifdef WENDRAL_DEV

namespace tarrowen::test {
namespace {

const char *const GENERATION_BOOT = R"(
local W, B, G, V = trw.WendralWorld, trw.WendralBot, trw.WendralGeneration, trw.Vector3
local World = trw.World
local STEP = 1 / 30
local GOAL_X, GOAL_Y = 30, 20.48
-- A row of crates across the bot's straight way, standing on the ground.
local CRATES = { { 22.5, 18.48 }, { 22.5, 19.48 }, { 22.5, 20.48 }, { 22.5, 21.48 }, { 22.5, 22.48 } }
local scene, world, bot
local frames, inside = 0, 0

function init()
    scene = trw.Application.new_world('generation')
    local ground = World.spawn_unit(scene, 'units/ground', V(20.48, 20.48, -0.5))
    local gen = G.create()
    G.push_meshes_fromunit(gen, ground, true, false)
    for _, at in ipairs(CRATES) do
        G.push_meshes_fromunit(gen, World.spawn_unit(scene, 'units/crate', V(at[1], at[2], 0.5)), true, true)
    end
    G.push_seed_point(gen, V(5, 20.48, 0))
    local ok = G.generate(gen, OUT, '', 'ground', 0, 0.4, 2, 50, 0.6, 10, 0.5, 0.2, 20, 1, false)
    print('Generation: generate gave ' .. tostring(ok))
    G.destroy(gen)
    world = W.create()
    G.add_navdata_to_world(world, OUT .. '/ground.NavData')
    bot = B.create(world, 0, 0.4, 5, V(15, 20.48, 0), nil)
    B.compute_new_path(bot, V(GOAL_X, GOAL_Y, 0))
end

function update(dt)
    frames = frames + 1
    W.update(world, STEP)
    local p = B.compute_move_on_navmesh(bot, STEP)
    B.update_position(bot, p, STEP)
    if math.abs(V.x(p) - 22.5) < 0.5 and math.abs(V.y(p) - 20.48) < 2.5 then inside = inside + 1 end
    local dx, dy = V.x(p) - GOAL_X, V.y(p) - GOAL_Y
    if dx * dx + dy * dy < 0.09 then
        print(string.format('Generation: bot reached its goal, %d frames among the crates, path of %d nodes',
                            inside, B.get_path_nodes_count(bot)))
        trw.Application.quit()
    elseif frames == 3000 then
        print('Generation: bot lost')
        trw.Application.quit()
    end
end

function render()
end

function shutdown()
    B.destroy(bot)
    W.destroy(world)
    trw.Application.release_world(scene)
end
)";

TEST(NavigationGenerationRunTest, ABotWalksRoundCratesOnNavDataGeneratedInTheGame) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    // The output folder relative to the engine's working folder, as a script names it.
    folder.write("source/scripts/boot.lua", std::string("local OUT = 'navgen'\n") + GENERATION_BOOT);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_dev.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64.so");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    expect_in_order(run.log, {"[Lua] Generation: generate gave true",
                              "[Lua] Generation: bot reached its goal, 0 frames among the crates",
                              "Lua signals application exit.", "[Log end]"});
    EXPECT_EQ(run.log.find("Could not add the nav data file"), std::string::npos) << run.log;
    const size_t nodes = run.log.find(" crates, path of ");
    ASSERT_NE(nodes, std::string::npos) << run.log;
    EXPECT_GT(std::atoi(run.log.c_str() + nodes + 17), 2) << run.log;
    const fs::path out = fs::path(folder.path) / "navgen";
    EXPECT_TRUE(fs::exists(out / "ground.NavData"));
    for (const char *stray : {"navgen", "TempParts", "TempTiles"})
        EXPECT_FALSE(fs::exists(out / stray)) << stray;
}

} // namespace
} // namespace tarrowen::test

#endif
