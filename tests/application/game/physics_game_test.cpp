// Runs the built engine on a game whose boot script drives physics in a world: box units written
// by the sample's data writer, a crate falling onto the ground in fixed steps, rays onto both, the
// crate's actor read from a ray hit and kept in a box, and a second crate whose physics is switched
// off in mid-air and on again.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The script ignores dt and steps the world by 1/60 s per update, so its 180 frames make 3
// simulated seconds however long real frames take. Frame 10 boxes the ray's actor, frame 20
// switches the second crate's physics off, frame 60 switches it on again, and frame 180 prints the
// final readings and quits. The order matters: switched_off_at is set at frame 20 and read at 60
// and 180, and the first crate is destroyed last because the closing line looks at the box without
// it.
const char BOOT[] = R"(
local PhysicsWorld, World, Unit, Vector3 = trw.PhysicsWorld, trw.World, trw.Unit, trw.Vector3
local Actor, ActorBox = trw.Actor, trw.ActorBox
local STEP, FRAMES = 1 / 60, 180
local world, pw, crate, second, box
local frames, switched_off_at = 0, nil

local function height(unit)
    return Vector3.z(Unit.world_position(unit, 1))
end

function init()
    world = trw.Application.new_world()
    pw = World.physics_world(world)
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -1))
    crate = World.spawn_unit(world, "units/crate", Vector3(0, 0, 2))
    second = World.spawn_unit(world, "units/crate", Vector3(5, 0, 20))
    print("Physics game: started")
end

function update(dt)
    World.update(world, STEP)
    frames = frames + 1
    if frames == 10 then
        local hit, _, _, _, actor = PhysicsWorld.raycast(pw, Vector3(0, 0, 5), Vector3(0, 0, -1))
        box = ActorBox(actor)
        print(string.format("Physics game: boxed the ray's dynamic actor: %s", tostring(hit and Actor.is_dynamic(actor))))
    elseif frames == 20 then
        Unit.disable_physics(second)
        switched_off_at = height(second)
        print(string.format("Physics game: second crate switched off with %d actors", Unit.num_actors(second)))
    elseif frames == 60 then
        print(string.format("Physics game: second crate stayed put: %s", tostring(height(second) == switched_off_at)))
        Unit.enable_physics(second)
    end
    if frames < FRAMES then return end
    local hit, position, distance = PhysicsWorld.raycast(pw, Vector3(0, 0, 5), Vector3(0, 0, -1))
    print(string.format("Physics game: ray onto the crate hit %s at distance %.2f", tostring(hit), distance))
    hit, position, distance = pw:immediate_raycast(Vector3(3, 0, 5), Vector3(0, 0, -1), "collision_filter", "default")
    print(string.format("Physics game: ray onto the ground hit %s at distance %.2f", tostring(hit), distance))
    print(string.format("Physics game: crate at height %.1f", height(crate)))
    local index = Unit.find_actor(crate, "box")
    print(string.format("Physics game: crate has %d actor, box at %d, the ray's actor: %s", Unit.num_actors(crate),
        index, tostring(Unit.actor(crate, index) == select(5, PhysicsWorld.raycast(pw, Vector3(0, 0, 5), Vector3(0, 0, -1))))))
    print(string.format("Physics game: second crate fell on: %s", tostring(height(second) < switched_off_at - 1)))
    local actor = select(5, PhysicsWorld.raycast(pw, Vector3(0, 0, 5), Vector3(0, 0, -1)))
    print(string.format("Physics game: crate actor at height %.1f, speed %.1f, sleeping %s",
        Vector3.z(Actor.position(actor)), Vector3.length(Actor.velocity(actor)), tostring(Actor.is_sleeping(actor))))
    print(string.format("Physics game: the box still holds the ray's actor: %s", tostring(box:unbox() == actor)))
    Unit.set_frozen(crate, true)
    print(string.format("Physics game: frozen crate alive %s, valid %s", tostring(Unit.alive(crate)),
        tostring(Unit.is_valid(crate))))
    World.destroy_unit(world, crate)
    print(string.format("Physics game: the box after the crate went holds %d values", select("#", box:unbox())))
    trw.Application.quit()
end

function render()
end

function shutdown()
    trw.Application.release_world(world)
    print("Physics game: shut down")
end
)";

// The game's source in the folder's "source": settings (with `settings` added), the boot script, a
// ground and a crate unit; then its data beside it. Zero when the data writer succeeded.
int write_game(TempDirectory &folder, const std::string &settings, const char *boot) {
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    fs::create_directories(source / "units");
    // The extra settings are appended as text after the fixed lines, so a caller passes whole
    // lines ending in a newline, or an empty string for none.
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"render\"\n"
                 "win32 = { local_console_log = \"sample_game.log\" }\n" +
                     settings);
    folder.write("source/scripts/boot.lua", boot);
    // The three numbers are half extents. Spawned at height -1 with a half height of 1, the ground
    // has its top at height 0, which is why the ray starting at height 5 over x = 3 reports a
    // distance of 5.00.
    folder.write("source/units/ground.box", "5 5 1 static\n");
    // With a half height of 0.1, a crate at rest on the ground has its centre at 0.1 and its top
    // at 0.2, so the ray from height 5 travels 4.80 to reach it.
    folder.write("source/units/crate.box", "0.1 0.1 0.1 dynamic\n");
    // The writer's status is handed back unchecked, so each caller asserts on it before starting
    // the engine.
    return write_game_data(source, folder.path);
}

// The second crate is judged only by its height: unchanged between frames 20 and 60, and by frame
// 180 more than 1 below where it was switched off. Where it lands does not matter to the test.
TEST(PhysicsGameRunTest, ACrateFallsToRestAndRaysFindItAndTheGround) {
    TempDirectory folder;
    // A fatal assertion, because without written data the engine's run would only fail later with
    // a less direct message.
    ASSERT_EQ(write_game(folder, "", BOOT), 0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The list follows the order of the script's prints, so moving a print in BOOT means moving
    // its line here. The box ends with 0 values rather than 1 because select("#") would count a
    // returned nil; unbox has to return nothing at all once the crate's actor is gone. Freezing is
    // told apart from destroying in the same way: the frozen crate is no longer alive but still
    // valid.
    expect_in_order(run.log,
                    {"[Lua] Physics game: started", "[Lua] Physics game: boxed the ray's dynamic actor: true",
                     "[Lua] Physics game: second crate switched off with 0 actors",
                     "[Lua] Physics game: second crate stayed put: true",
                     "[Lua] Physics game: ray onto the crate hit true at distance 4.80",
                     "[Lua] Physics game: ray onto the ground hit true at distance 5.00",
                     "[Lua] Physics game: crate at height 0.1",
                     "[Lua] Physics game: crate has 1 actor, box at 1, the ray's actor: true",
                     "[Lua] Physics game: second crate fell on: true",
                     "[Lua] Physics game: crate actor at height 0.1, speed 0.0, sleeping true",
                     "[Lua] Physics game: the box still holds the ray's actor: true",
                     "[Lua] Physics game: frozen crate alive false, valid true",
                     "[Lua] Physics game: the box after the crate went holds 0 values",
                     "[Application] Lua signals application exit.", "[Lua] Physics game: shut down"});
    // The exit code is also written out in full on the standard error, where its upper bytes can
    // be seen; the process status holds only the low one.
    EXPECT_NE(run.errors.find("Exit code 0x00000000"), std::string::npos) << run.errors;
}

// Settings that name physics properties the boot package does not hold: the first unit with an
// actor ends the run, naming them.
TEST(PhysicsGameRunTest, MissingPhysicsPropertiesAreNamedWhenTheFirstActorIsMade) {
    TempDirectory folder;
    // The script's update quits at once, so if the spawn in init went through, the run would end
    // with status 0 and the status check below would fail instead of the test hanging.
    ASSERT_EQ(write_game(folder, "physics_properties = \"physics/missing\"\n",
                         "function init()\n"
                         "    local world = trw.Application.new_world()\n"
                         "    print(\"Physics game: spawning\")\n"
                         "    trw.World.spawn_unit(world, \"units/crate\", trw.Vector3(0, 0, 2))\n"
                         "end\n"
                         "function update(dt) trw.Application.quit() end\n"
                         "function render() end\n"
                         "function shutdown() end\n"),
              0);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)}, true);
    EXPECT_EQ(run.status, 0x03) << run.errors << run.log; // the low byte of 0xFA718003
    // The first message comes before the script's own print, so missing properties are reported
    // without stopping the run. The second comes after the print, which ties the fatal error to
    // the spawn and not to the making of the world.
    expect_in_order(run.log,
                    {"Physics properties `physics/missing` are not loaded", "[Lua] Physics game: spawning",
                     "Resource not loaded, type: `physics_properties`, name: `physics/missing`"});
    // The same text has to reach the standard error too, there with the prefix "Crash: ".
    expect_in_order(run.errors,
                    {"Crash: Resource not loaded, type: `physics_properties`, name: `physics/missing`"});
}

TEST(PhysicsGameRunTest, TheDataWriterRefusesABoxUnitThatDoesNotRead) {
    TempDirectory folder;
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "units");
    // One setting is enough here, as the engine is never started and no boot script runs.
    folder.write("source/settings.ini", "boot_package = \"boot\"\n");
    // The word stands where the third half extent belongs, and no static or dynamic follows it.
    folder.write("source/units/crate.box", "0.1 0.1 wobbly\n");
    // This test calls the writer directly instead of through write_game, because it needs its own
    // bad unit file and expects the failing status 1.
    EXPECT_EQ(write_game_data(source, folder.path), 1);
    EXPECT_NE(read_whole_file(fs::path(folder.path) / "stderr.txt").find("does not read as a box unit"),
              std::string::npos);
}

} // namespace
} // namespace tarrowen::test
