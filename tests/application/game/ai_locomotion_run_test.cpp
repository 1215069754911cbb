// Runs the built engine on a copy of the sample game with the arena's nav data and the release
// navigation plug-in: a hosted session's game object, and an AI unit with a character mover that
// starts 0.2 m inside a static block, moved between the free, navigation-mesh and mover types.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// All steps run inside init, and update is empty, so the unit moves only through the calls made
// here and no frame passes between them. Movement type 0 is free, 1 the navigation mesh and 2 the
// mover. After the lift the script leaves type 2 and enters it again before it asks whether the
// unit falls. The extension is destroyed before destroy_extensions, and the nav world it was given
// goes later, in shutdown. The lines printed with "AI: " are the test's only view of these
// results.
const char *const AI_BOOT = R"(
local E, V, W = trw.EngineOptimizedExtensions, trw.Vector3, trw.WendralWorld
local Network, GameSession, World, Unit = trw.Network, trw.GameSession, trw.World, trw.Unit
local client, session, world, nav

local function debug_info(label)
    print('AI: ' .. label .. ' ' .. table.concat({E.ai_locomotion_get_debug_info()}, ' '))
end

local function root(walker)
    local p = Unit.local_position(walker, 1)
    return string.format('(%.2f, %.2f, %.2f)', V.x(p), V.y(p), V.z(p))
end

function init()
    client = Network.init_lan_client('ai')
    session = Network.create_game_session()
    session:make_game_session_host()
    -- Game object id 0 reads as none to the extension, and the session's first object gets it.
    GameSession.create_game_object(session, 'enemy', {})
    local object = GameSession.create_game_object(session, 'enemy', {})
    world = trw.Application.new_world()
    nav = W.create()
    if W.add_navdata(nav, 'nav/arena') == nil then error('no arena') end
    World.spawn_unit(world, 'units/ground', V(20.48, 10.24, -0.5))
    World.spawn_unit(world, 'units/block', V(5, 10.24, 0.5))
    local walker = World.spawn_unit(world, 'units/walker', V(5.7, 10.24, 0))
    Unit.set_mover(walker, 'walker')
    E.init_extensions(World.physics_world(world), nav, session)
    local id = E.ai_locomotion_register_extension(walker, 20, 3, nil)
    debug_info('registered')
    print('AI: before ai_ready ' .. select('#', E.ai_locomotion_set_animation_driven(id, true, true, true)))
    local m = Unit.mover(walker)
    E.ai_locomotion_set_movement_type(id, 2)
    local p = trw.Mover.position(m)
    print(string.format('AI: separated to mover x %.2f, root %s, falling %s', V.x(p), root(walker),
        tostring(E.ai_locomotion_is_falling(id))))
    E.ai_locomotion_set_mover_displacement(id, V(0, 0, 5), 0.5)
    print(string.format('AI: mover lifted to z %.2f', V.z(trw.Mover.position(m))))
    E.ai_locomotion_set_movement_type(id, 0)
    E.ai_locomotion_set_movement_type(id, 2)
    print('AI: lifted falling ' .. tostring(E.ai_locomotion_is_falling(id)))
    E.ai_locomotion_teleport_to(id, V(2.56, 10.24, 0), nil)
    print('AI: teleported, root ' .. root(walker))
    E.ai_locomotion_set_movement_type(id, 1)
    debug_info('on the mesh')
    E.ai_locomotion_set_movement_type(id, 0)
    E.ai_locomotion_teleport_to(id, V(-50, -50, 0), nil)
    E.ai_locomotion_set_movement_type(id, 1)
    debug_info('off the mesh')
    E.ai_locomotion_ai_ready(id, object)
    local code, got = E.ai_locomotion_set_animation_driven(id, false)
    print(string.format('AI: after ai_ready %d %s', code, tostring(got == object)))
    E.ai_locomotion_destroy_extension(id)
    E.destroy_extensions()
    trw.Application.quit()
end

function update(dt)
end

function render()
end

function shutdown()
    W.destroy(nav)
    trw.Application.release_world(world)
    Network.shutdown_lan_client(client)
end
)";

// The script creates its two game objects with the type name "enemy", so that name must be
// declared here, and each field's type must name an entry of types. The script's positions, down
// to -50, lie within the range of -64 to 64.
const char *const AI_NETWORK_CONFIG = R"(
types = [
    { name = "position" type = "VECTOR3" bits = 17 min = -64 max = 64 }
    { name = "enemy_velocity" type = "VECTOR3" bits = 12 min = -20 max = 20 }
    { name = "rotation" type = "QUATERNION" bits = 32 }
]
objects = [
    { name = "enemy" fields = [
        { name = "position" type = "position" }
        { name = "rotation" type = "rotation" }
        { name = "velocity" type = "enemy_velocity" }
    ] }
]
messages = []
)";

TEST(AiLocomotionRunTest, AMoverUnitIsSeparatedLiftedAndMovedBetweenItsTypes) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    folder.write("source/scripts/boot.lua", AI_BOOT);
    folder.write("source/ai.network_config", AI_NETWORK_CONFIG);
    // The three numbers are half extents: placed at x = 5, the block ends at 5.5. The walker's
    // radius of 0.4 at x = 5.7 reaches back to 5.3, which is the 0.2 m overlap, and pushing it out
    // leaves it at 5.5 + 0.4 = 5.90, the position expected in the log.
    folder.write("source/units/block.box", "0.5 0.5 0.5 static materials/crate\n");
    folder.write("source/units/walker.unit",
                 "movers = [{ name = \"walker\" height = 1.8 radius = 0.4 collision_filter = \"default\" "
                 "max_slope_degrees = 45 }]\n");
    // The nav data is generated into the source folder before the game data is written from it.
    // Without it add_navdata returns nil and the script stops with "no arena", so a failure of
    // either step ends the test here.
    const fs::path tool = bin_folder().parent_path() / "tools" / "write_arena_navdata";
    fs::create_directories(source / "nav");
    ASSERT_EQ(run_in(folder.path, {tool.string(), (source / "nav" / "arena.navdata").string()}).status, 0);
    ASSERT_EQ(write_game_data(source, folder.path), 0);
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The debug info is compared as a whole row of ten numbers. Entering the mesh type sets the
    // last one; off the mesh the fourth and fifth swap from 0 1 to 1 0. The 0 after "before
    // ai_ready" is a count of returned values: until ai_ready has linked the game object the call
    // returns nothing, afterwards it returns 3 and that object. "z 5." stops at the point so that
    // the decimals stay open.
    expect_in_order(run.log, {"[Lua] AI: registered 1 0 0 0 1 0 0 0 0 0", "[Lua] AI: before ai_ready 0",
                              "[Lua] AI: separated to mover x 5.90, root (5.90, 10.24, 0.00), falling false",
                              "[Lua] AI: mover lifted to z 5.", "[Lua] AI: lifted falling true",
                              "[Lua] AI: teleported, root (2.56, 10.24, 0.00)",
                              "[Lua] AI: on the mesh 1 0 0 0 1 0 0 0 0 1",
                              "[Lua] AI: off the mesh 1 0 0 1 0 0 0 0 0 1", "[Lua] AI: after ai_ready 3 true",
                              "Lua signals application exit."});
}

} // namespace
} // namespace tarrowen::test
