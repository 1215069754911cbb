// Games written in the source form: the data writer compiles them, the engine loads them and a
// boot script looks at what it got; damaged sources fail with their file and line.
#include "application/game/engine_run_support.h"

#include "application/network/game_session_config.h"
#include "application/particle/particle_effect_resource.h"
#include "foundation/memory/memory_globals.h"
#include "game_data/game_sources.h"
#include "game_data/game_writer.h"
#include "game_data/source_file.h"

#include <map>

namespace tarrowen::test {
namespace {

using Sources = std::map<std::string, std::string>;

// Settings for the games compiled without the stock sample under them: compile_error and the
// network and navigation tests write this text as settings.ini. It names a boot script and a
// render configuration that yard_game does not hold, and compile_error({}) still expects that game
// to compile, so those tests need nothing more. The tests that run the engine on a sample copy
// leave this text out and keep the settings the sample brings.
const char SETTINGS[] =
    "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"render\"\n"
    "win32 = { local_console_log = \"sample_game.log\" }\n";

// The compiler reads its sources into settings trees on the default allocator.
class GameDataTest : public testing::Test {
protected:
    // Runs once before the first test of the suite. The tests on this fixture call the compiler
    // inside the test program, so the default allocator must exist before the first source is
    // read. The GameDataRunTest tests use plain TEST instead: they judge the writer by its exit
    // status and its stderr.txt. The two groups need different suite names, since googletest
    // refuses a suite that mixes TEST and TEST_F.
    static void SetUpTestSuite() { memory_globals::init(); }
    // Runs after the last test of the suite. Whatever a test took from the default allocator must
    // be gone by then, which holds for the NetworkConfig below because it is a local of its test.
    // Do not keep such an object in a static or a global.
    static void TearDownTestSuite() { memory_globals::shutdown(); }
};

// A copy of the stock sample (its render configuration, materials and shaders) with the sources
// over it.
fs::path sample_copy(const TempDirectory &folder, const Sources &sources);

// Writes each text under its key, a path relative to `folder` with forward slashes. A file that
// exists is overwritten and the others stay, so a second call changes part of a game: the failed
// write test first writes the whole yard and later damages one file of it this way.
void write_sources(const fs::path &folder, const Sources &sources) {
    for (const auto &[name, text] : sources) {
        // The parent folder must exist before the stream opens, since ofstream creates files but
        // not folders. For "levels/yard.level" this makes `folder`/levels; for a key without a
        // slash, such as "settings.ini", it makes `folder` itself, which the caller may not have
        // created yet. Where the folder exists already, the call does nothing.
        fs::create_directories((folder / name).parent_path());
        // Binary mode keeps the bytes as given: on Windows a text stream would turn each newline
        // into two bytes, which would corrupt the PNG that some tests pass through here. The
        // stream is a temporary, so the file is flushed and closed at the end of this statement,
        // before the compiler or the writer opens it.
        std::ofstream(folder / name, std::ios::binary) << text;
    }
}

// Puts the game's sources in a `source` folder inside the temporary one and returns that path for
// write_game_data. The compiled data, the engine's copy and the images it saves go into the
// temporary folder itself, next to the sources but not among them.
fs::path sample_copy(const TempDirectory &folder, const Sources &sources) {
    const fs::path source = fs::path(folder.path) / "source";
    // Without an overwrite option fs::copy throws on a file that already exists, so call
    // sample_copy once for each temporary folder. The loops below create a new TempDirectory in
    // every pass for this reason.
    fs::copy(ULM_SAMPLE_FOLDER, source, fs::copy_options::recursive);
    // The compiler refuses a game in which units/crate.box and units/crate.unit both make the unit
    // `units/crate`; one of the damaged sources below checks exactly that. Only this pair is
    // handled here. A test that brings its own .unit for another unit the sample makes from a .box
    // has to remove that .box as well.
    if (sources.count("units/crate.unit"))
        fs::remove(source / "units/crate.box"); // the sources' crate replaces it
    // Comes after the copy, so that the test's files win over the sample's files of the same name,
    // such as scripts/boot.lua or render.render_config. In the other order the copy would stop on
    // the first file both sides have.
    write_sources(source, sources);
    return source;
}

// A small game of every kind that a level names.
Sources yard_game() {
    return {
        {"settings.ini", SETTINGS},
        {"materials/crate.material", "color = [0.8, 0.5, 0.2]\nlayer = \"objects\"\n"},
        {"materials/ground.material", "color = [0.4, 0.3, 0.2]\nlayer = \"objects\" terrain = true\n"},
        {"units/ground.box", "10 10 0.5 static\n"},
        {"units/crate.unit", R"(
nodes = [
    { name = "root" }
    { name = "lid" parent = "root" position = [0, 0, 0.5] }
    { name = "handle" parent = "lid" position = [0.25, 0, 0] scale = [2, 2, 2] }
]
meshes = [ { name = "body" box = [0.5, 0.5, 0.5] material = "materials/crate" } ]
actors = [
    { name = "box" template = "dynamic"
      shapes = [ { box = [0.5, 0.5, 0.5] } ] }
]
cameras = [ { name = "eye" node = "lid" near = 0.1 far = 50 vertical_fov = 0.8 } ]
data = { health = 100 label = "crate" parts = { lid = 2 open = false } path = [7, 9] }
)"},
        // Ghosts meet only each other: one falls through the ground.
        {"global.physics_properties", R"(
collision_groups = ["world", "ghosts"]
materials = [{ name = "default" restitution = 0 }]
shapes = [
    { name = "default" groups = ["world"] collides_with = ["world"] }
    { name = "ghost" groups = ["ghosts"] collides_with = ["ghosts"] }
]
actors = [
    { name = "dynamic" dynamic = true mass = 1 linear_damping = 0.01 angular_damping = 0.05 }
    { name = "static" }
]
filters = [{ name = "default" groups = ["world"] collides_with = ["world"] }]
)"},
        {"units/ghost.unit", R"(actors = [{ name = "box" template = "dynamic"
                                             shapes = [{ box = [0.5, 0.5, 0.5] template = "ghost" }] }])"},
        {"levels/shed.level", R"(units = [ { unit = "units/crate" position = [0, 0, 0.5] } ])"},
        {"levels/yard.level", R"(
units = [
    { unit = "units/ground" name = "ground" position = [0, 0, -0.5] }
    { unit = "units/crate" name = "first" position = [0, 0, 3] }
    { unit = "units/crate" name = "second" position = [3, 0, 0.5]
      rotation = [0, 0, 0.7071068, 0.7071068] }
]
volumes = [ { name = "pen" points = [[2, -1], [4, -1], [4, 1], [2, 1]] bottom = 0 top = 2 } ]
levels = [ { level = "levels/shed" position = [-3, 0, 0] } ]
data = { weather = "rain" strength = 0.5 }
entities = [{ name = "post" transform = { position = [0, 5, 0] } } { name = "lamp" parent = "post" transform = {} }]
)"},
    };
}

// Reports what the loaded yard holds and leaves the judging to the test. Indices count from 1 in
// the order of the level's `units`, so 2 is "first" and 3 is "second", and `path`, 2 is the 9 of
// [7, 9]. After 120 updates of 1/60 s, two seconds, the crate has come to rest, while the ghost,
// spawned at height 3, has fallen some 20 m and is far below the -1 it is compared with.
const char YARD_BOOT[] = R"lua(
local World, Level, Unit, Vector3 = trw.World, trw.Level, trw.Unit, trw.Vector3
local world, level, ghost, frames = nil, nil, nil, 0
local function say(format, ...) print(string.format("Yard: " .. format, ...)) end

function init()
    world = trw.Application.new_world()
    level = World.load_level(world, "levels/yard")
    local nested = Level.nested_levels(level)
    say("%d units, %d nested level with %d unit", #Level.units(level), #nested, #Level.units(nested[1]))
    say("%d level entities", #Level.entities(level))
    say("pen holds (3, 0, 1): %s, (0, 0, 1): %s", tostring(Level.is_point_inside_volume(level, "pen", Vector3(3, 0, 1))),
        tostring(Level.is_point_inside_volume(level, "pen", Vector3(0, 0, 1))))
    local crate = Level.unit_by_index(level, 2)
    local handle = Unit.node(crate, "handle")
    local p = Unit.world_position(crate, handle)
    say("handle at (%.2f, %.2f, %.2f), scale %.1f", Vector3.x(p), Vector3.y(p), Vector3.z(p),
        Vector3.x(Unit.local_scale(crate, handle)))
    say("crate has %d mesh, %d actor, camera eye %s", Unit.num_meshes(crate), Unit.num_actors(crate),
        tostring(Unit.has_camera(crate, "eye")))
    local second = Level.unit_by_index(level, 3)
    local x = Unit.world_position(second, Unit.node(second, "handle"))
    say("turned crate's handle at (%.2f, %.2f)", Vector3.x(x), Vector3.y(x))
    say("crate data %d %s %d %s %d, level data %s %.1f", Unit.get_data(crate, "health"), Unit.get_data(crate, "label"),
        Unit.get_data(crate, "parts", "lid"), tostring(Unit.get_data(crate, "parts", "open")),
        Unit.get_data(crate, "path", 2), Level.get_data(level, "weather"), Level.get_data(level, "strength"))
    ghost = World.spawn_unit(world, "units/ghost", Vector3(0, 5, 3))
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames < 120 then return end
    say("first crate rests at %.2f", Vector3.z(Unit.world_position(Level.unit_by_index(level, 2), 1)))
    say("the ghost fell through the ground: %s", tostring(Vector3.z(Unit.world_position(ghost, 1)) < -1))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// Takes one game the whole way: sources over the sample, the data writer, then the engine with
// YARD_BOOT, whose printed lines are compared with values worked out by hand from yard_game. A
// change of a position, a scale or a data value there needs the matching change in the lines
// expected here.
TEST(GameDataRunTest, ALevelOfUnitsVolumesAndANestedLevelLoadsAsWritten) {
    TempDirectory folder;
    Sources game = yard_game();
    // Replaces the boot script that came with the sample. The script has to keep this name,
    // because the settings refer to it as "scripts/boot".
    game["scripts/boot.lua"] = YARD_BOOT;
    // Left in, the yard's settings would overwrite those of the sample copy, and the run is meant
    // to use the sample's own.
    game.erase("settings.ini");
    const fs::path source = sample_copy(folder, game);
    // The status is asserted, not just expected: without data there is nothing to run, and what
    // the engine would then report would hide the writer's message. The writer's errors end up in
    // stderr.txt in the output folder, which here is the temporary folder itself.
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");

    // The engine is copied into the folder that holds the compiled data and started there, so it
    // finds the data beside itself and leaves its log and images in the same folder. That folder
    // goes with the TempDirectory at the end of the test.
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The resting height follows from half sizes: the ground box is placed at -0.5 with a half
    // height of 0.5, so its top is at 0, and the crate's half height of 0.5 puts its origin at
    // 0.50. The pen reaches from x 2 to 4, y -1 to 1 and z 0 to 2, which holds (3, 0, 1) but not
    // (0, 0, 1).
    expect_in_order(run.log,
                    {"[Lua] Yard: 3 units, 1 nested level with 1 unit", "[Lua] Yard: 2 level entities",
                     "[Lua] Yard: pen holds (3, 0, 1): true, (0, 0, 1): false",
                     // The lid lifts the handle 0.5 above the crate's origin at height 3.
                     "[Lua] Yard: handle at (0.25, 0.00, 3.50), scale 2.0",
                     "[Lua] Yard: crate has 1 mesh, 1 actor, camera eye true",
                     // A quarter turn about z takes the handle's x offset onto y.
                     "[Lua] Yard: turned crate's handle at (3.00, 0.25)",
                     "[Lua] Yard: crate data 100 crate 2 false 9, level data rain 0.5",
                     "[Lua] Yard: first crate rests at 0.50",
                     "[Lua] Yard: the ghost fell through the ground: true"});
    // The first letter is left off so that both "Warning" and "warning" are found; the next check
    // does the same for errors. A game can load and print all its lines while the engine complains
    // about a part of it, which only these two checks would show.
    EXPECT_EQ(run.log.find("arning"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
}

// Errors name shaders by the list beside the data: a material's own shader and its shadow caster's.
TEST(GameDataRunTest, TheNamesBesideTheDataHoldEachMaterialsShaders) {
    // Needs no engine run: the names are judged from the file the writer leaves in the output
    // folder. The yard adds its own crate and ground materials to those of the sample copy.
    TempDirectory folder;
    Sources game = yard_game();
    game.erase("settings.ini");
    const fs::path source = sample_copy(folder, game);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    // The line break put in front lets the first name of the list match the pattern
    // "\nlit:materials/" too. With the break as part of the pattern, a name counts only where it
    // starts a line, not where the same text lies inside a longer name.
    const std::string names = "\n" + read_whole_file(fs::path(folder.path) / "resource_names.txt");
    u32 materials = 0;
    // Steps from match to match: each search starts one character past the last match, so it finds
    // the next line and ends with npos after the last one.
    for (size_t at = names.find("\nlit:materials/"); at != std::string::npos;
         at = names.find("\nlit:materials/", at + 1)) {
        // Cuts the line out from between two line breaks. For "\nlit:materials/crate\n" `at` is 0
        // and the next break is at 20, so 20 - 0 - 1 = 19 characters are taken from position 1:
        // "lit:materials/crate".
        const std::string name = names.substr(at + 1, names.find('\n', at + 1) - at - 1);
        // The shadow casters' names begin with the same prefix and come up in this loop as well.
        // They are the partners being looked for, so they are passed over; otherwise the check
        // would ask for a shadow caster of a shadow caster.
        if (name.find(":shadow_caster") != std::string::npos) continue;
        ++materials;
        // The breaks on both sides make this a search for the whole line, so a longer name that
        // merely begins with this one does not satisfy it.
        EXPECT_NE(names.find("\n" + name + ":shadow_caster\n"), std::string::npos) << name;
    }
    // If the list held no such name, the loop would check nothing and the test would pass, so at
    // least one material must have been seen.
    EXPECT_GT(materials, 0u);
}

// The error a damaged copy of the yard game gives, "" when it compiles.
std::string compile_error(const Sources &changes) {
    // Compiles in this process and without the sample: only the yard's sources and the changes are
    // on disk. Every call works in a new folder, so one damaged source cannot affect the next.
    // Only a SourceError becomes text; any other exception leaves the function and fails the test
    // that called it.
    TempDirectory folder;
    Sources game = yard_game();
    // A change to a file the yard has replaces its whole text, while a new name adds a file. That
    // is how units/crate.box comes to lie beside units/crate.unit: sample_copy, which would remove
    // the one, is not used here.
    for (const auto &[name, text] : changes)
        game[name] = text;
    write_sources(folder.path, game);
    try {
        // The compiled resources are dropped; only whether compiling throws matters here.
        game_data::compile_game(folder.path);
    } catch (const game_data::SourceError &e) {
        return e.message;
    }
    return "";
}

// Each case puts one text in place of a file of the yard, or adds a file, and gives a part of the
// message it must cause. Since the rest of the game is sound, a text may name what the yard holds,
// such as "materials/crate" or the template "dynamic", to get past the earlier checks and reach
// the one it is meant for. The break inside a text usually puts the offending member on a later
// line than the start of its list, so that the reported line has to be that of the member.
TEST_F(GameDataTest, DamagedSourcesNameTheirFileLineAndExpectedForm) {
    const struct {
        const char *file, *text, *error;
    } cases[] = {
        {"units/crate.unit", "meshes = [ { name = \"a\" box = [1, 1, 1]\n",
         "units/crate.unit: line 2: Reached end"},
        {"units/crate.unit",
         "actors = [\n  { name = \"box\" template = \"dynamic\"\n    shapes = [ { box = [1, 1, 1] "
         "template = \"cube\" } ] }\n]\n",
         "units/crate.unit: line 3: actor `box` names shape template `cube`, which physics_properties does "
         "not define"},
        {"units/crate.unit", "actors = [\n  { name = \"box\" shapes = [ { box = [1, 1, 1] } ] }\n]\n",
         "units/crate.unit: line 2: actor `box` has no `template` (expected template = \"<actor "
         "template>\")"},
        {"units/crate.unit",
         "actors = [ { name = \"box\" template = \"floaty\" shapes = [ { box = [1, 1, 1] } ] } ]",
         "line 1: actor `box` names actor template `floaty`, which physics_properties does not define"},
        {"units/crate.unit", "meshes = [\n { name = \"a\" box = [1, 1] material = \"materials/crate\" } ]",
         "units/crate.unit: line 2: mesh `a`: `box` holds 2 values, expected box = [<number>, <number>, "
         "<number>]"},
        {"units/crate.unit", "meshes = [ { name = \"a\" box = [1, 1, 1]\n material = \"materials/wood\" } ]",
         "line 2: mesh `a` names material `materials/wood`, which the game does not hold (a .material file)"},
        {"units/crate.unit", "nodes = [ { name = \"lid\" parent = \"root\" }\n { name = \"root\" } ]",
         "line 1: node `lid` names parent `root`, which no node before it is (parents come first)"},
        {"units/crate.unit", "nodes = [ { name = \"root\" }\n { name = \"root\" } ]",
         "line 2: a second node is named `root`"},
        {"units/crate.unit", "cameras = [ { name = \"eye\" node = \"head\" } ]",
         "line 1: camera `eye` names node `head`, which the unit does not have"},
        {"units/crate.unit", "nodes = [ { name = \"root\" rotation = [0, 0, 1, 1] } ]",
         "line 1: node `root`: `rotation` is no unit quaternion"},
        {"units/crate.unit", "meshes = [ { name = \"a\" box = [1, 1, 1] material = 5 } ]",
         "line 1: mesh `a`: `material` is a number, expected material = \"<material resource>\""},
        {"units/crate.unit", "mesh = []",
         "line 1: the unit has an unknown member `mesh` (known: nodes, meshes"},
        {"levels/yard.level", "units = [\n\n  { unit = \"units/barrel\" } ]",
         "levels/yard.level: line 3: unit 1 names unit `units/barrel`, which the game does not hold (a .unit "
         "file)"},
        {"levels/yard.level", "volumes = [ { name = \"pen\" points = [[0, 0], [1, 0]] } ]",
         "line 1: volume `pen` has fewer than 3 points"},
        {"levels/yard.level", "volumes = [ { name = \"pen\" points = [[0, 0], [1, 0], [1]] } ]",
         "line 1: volume `pen`: a point is not [<x>, <y>]"},
        {"levels/yard.level", "levels = [ { level = \"levels/yard\" } ]",
         "line 1: nested level 1 names the level itself"},
        {"levels/yard.level", "navigation = {\n generate = true radius = 1 }",
         "levels/yard.level: line 2: the navigation has an unknown member `radius`"},
        {"levels/yard.level", "navigation = true", "line 1: the navigation is not { generate = true"},
        {"levels/yard.level", "navigation = { generate = true step_max = \"high\" }",
         "line 1: the navigation"},
        // This test program links no generator.
        {"levels/yard.level", "units = [ { unit = \"units/crate\" } ]\nnavigation = { generate = true }",
         "levels/yard.level: line 2: this build of the data writer has no navigation generator"},
        {"levels/yard.level",
         "units = [ { unit = \"units/crate\" name = \"box\" } ]\nstories = [ { name = \"s\"\n curves = [ { "
         "unit = "
         "\"lid\" axis = \"x\" keys = [[0, 1]] } ] } ]",
         "line 3: story `s` curve 1 names unit `lid`, which the level does not hold"},
        {"levels/yard.level",
         "units = [ { unit = \"units/crate\" name = \"box\" } ]\nstories = [ { name = \"s\" curves = [ { "
         "unit = "
         "\"box\" axis = \"x\" keys = [[1, 1], [0, 2]] } ] } ]",
         "line 2: story `s` curve 1: the keys' times go down"},
        {"materials/crate.material", "color = [1, 0, 0]\n",
         "materials/crate.material: line 1: the material has no `layer`"},
        {"materials/crate.material", "color = \"red\"\nlayer = \"objects\"",
         "line 1: the material: `color` is a string, expected color = [<number>, <number>, <number>]"},
        {"sun.shading_environment", "sun_direction = [0, 0, 0]\nsun_color = [1, 1, 1]",
         "sun.shading_environment: line 1: the shading environment: `sun_direction` is zero"},
        {"lines.shader_library", "shaders = [\"a\", 3]", "line 1: the shader library: a shader is not a"},
        {"global.physics_properties",
         "collision_groups = [\"world\"]\nshapes = [{ name = \"s\" groups = [\"air\"] }]",
         "global.physics_properties: line 2: shape template `s`: `groups` names `air`, which "
         "collision_groups does not list"},
        {"global.physics_properties", "actors = [{ name = \"a\" }\n{ name = \"a\" }]",
         "line 2: a second actor template is named `a`"},
        {"physics/more.physics_properties", "", "the engine reads the physics properties `global` only"},
        {"units/barrel.box", "0.1 0.1 wobbly\n", "units/barrel.box: does not read as a box unit"},
        {"units/barrel.box", "0.5 0.5 1 static materials/oak\n",
         "units/barrel.box: the box names material `materials/oak`, which the game does not hold (a "
         ".material file)"},
        {"units/crate.box", "1 1 1 static\n",
         "units/crate.box and units/crate.unit both make the unit `units/crate`"},
        {"net.network_config", "types = [ { name = \"n\" type = \"INT\" bits = 8 }\n]",
         "net.network_config: line 1: type `n` has no `min` (expected min = <number>)"},
        {"net.network_config", "types = [\n { name = \"n\" type = \"BIG\" } ]",
         "line 2: type `n`: unknown type \"BIG\""},
        {"net.network_config",
         "types = [ { name = \"list\" type = \"ARRAY\" element = \"n\" max_size = 2 } ]",
         "line 1: type `list` names type `n`, which no type before it defines"},
        {"net.network_config", "messages = [\n { name = \"hi\" arguments = [\"text\"] } ]",
         "line 2: message `hi` names type `text`, which no type before it defines"},
        {"net.network_config",
         "types = [ { name = \"p\" type = \"VECTOR3PURE\" bits = 20\n exponent_bits = -6 } ]",
         "line 2: type `p`: `exponent_bits` is not 1 to 8 and 1 to `bits` - 1"},
        // What the engine's reader refuses, refused at its line.
        {"net.network_config", "types = [\n { name = \"f\" type = \"FLOAT\" bits = 32 min = 0 max = 1 } ]",
         "line 2: type `f`: `bits` is not 1 to 31"},
        {"net.network_config", "types = [\n { name = \"v\" type = \"VECTOR3\" min = 0 max = 1 bits = 0 } ]",
         "line 2: type `v`: `bits` is not 1 to 31"},
        {"net.network_config", "types = [\n { name = \"q\" type = \"QUATERNION\" bits = 4 } ]",
         "line 2: type `q`: `bits` is not 5 to 95"},
        {"net.network_config", "types = [\n { name = \"p\" type = \"PURE\" bits = 12 exponent_bits = 9 } ]",
         "line 2: type `p`: `exponent_bits` is not 1 to 8"},
        {"net.network_config", "types = [\n { name = \"p\" type = \"PURE\" bits = 32 exponent_bits = 6 } ]",
         "line 2: type `p`: `bits` leaves more than 24 bits to the mantissa"},
        {"net.network_config",
         "types = [ { name = \"s\" type = \"STRING\" }\n { name = \"l\" type = \"ARRAY\" element = \"s\" "
         "max_size = 2 } ]",
         "line 2: type `l`: an array cannot hold STRING elements"},
        {"net.network_config",
         "types = [ { name = \"n\" type = \"UINT64\" }\n { name = \"l\" type = \"ARRAY\" element = \"n\" "
         "max_size = 65535 }\n"
         " { name = \"ll\" type = \"ARRAY\" element = \"l\" max_size = 65535 } ]",
         "line 3: type `ll`: a field of the type takes more than 268435456 bytes"},
        {"net.network_config",
         "types = [ { name = \"s\" type = \"STRING\" } ]\nobjects = [ { name = \"o\" fields = [\n { name = "
         "\"x\" type = \"s\" } ] } ]",
         "line 3: object `o`'s field `x` is a STRING: objects cannot hold one"},
        {"net.network_config",
         "types = [ { name = \"n\" type = \"UINT64\" interpolated = true } ]\n"
         "objects = [ { name = \"o\" fields = [\n { name = \"x\" type = \"n\" } ] } ]",
         "line 3: object `o`'s field `x` is of the interpolated type `n`, which cannot be interpolated"},
        {"units/crate.unit", "movers = [\n{ name = \"feet\" collision_filter = \"ghosts\" }]",
         "line 2: mover `feet` names collision filter `ghosts`, which physics_properties does not define"},
        {"units/crate.unit", "movers = [{ name = \"feet\" max_slope_degrees = 100 }]",
         "line 1: mover `feet`: `max_slope_degrees` is not 0 to 90"},
        {"units/crate.unit", "joints = [{ name = \"rope\"\n first_actor = \"lid\" }]",
         "line 2: joint `rope` names actor `lid`, which the unit does not have"},
        {"units/crate.unit",
         "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }]\n  "
         "on_contact_enter = 5 }]",
         "line 2: actor `box`: `on_contact_enter` is a number, expected on_contact_enter = \"<name>\""},
        {"units/crate.unit", "data = { parts = {\n lid = null } }",
         "line 2: data `parts.lid` is null (expected true or false, a number, a string or a table)"},
        {"levels/yard.level", "data = {\n weather = { kind = \"rain\" } }",
         "line 2: data `weather` is a table, which level data cannot hold (its values are flat)"},
        {"materials/crate.material", "color = [1, 0, 0]\nlayer = \"objects\"\ntexture = \"textures/wood\"",
         "line 3: the material names texture `textures/wood`, which the game does not hold (a .png or "
         ".texture "
         "file)"},
        {"textures/wood.png", "not a picture",
         "textures/wood.png: not an image stb_image reads (expected a PNG file)"},
        {"textures/wood.texture", "size = [1024, 0]\nlevels = [[0, 0, 0, 0], [0, 0, 0, 0]]\nstreamed = 1",
         "textures/wood.texture: line 1: the texture's `size` is not two whole numbers from 1 to 4096"},
        {"textures/wood.texture",
         "size = [4, 4]\nlevels = [[0, 0, 0, 0], [0, 0, 0, 0], [0, 0, 0, 0], "
         "[0, 0, 0, 0]]\nstreamed = 1",
         "line 2: the texture has 4 `levels` (expected 2 to 3, halving 4 x 4 down to 1 x 1 at most)"},
        {"textures/wood.texture", "size = [8, 8]\nlevels = [[0, 0, 0, 0], [0, 0, 0, 0]]\nstreamed = 2",
         "line 3: the texture's `streamed` is not a whole number from 1 to 1 (at least one level stays "
         "resident)"},
        {"textures/wood.texture", "size = [8, 8]\nlevels = [[0, 0, 0, 0],\n [256, 0, 0, 0]]\nstreamed = 1",
         "line 3: level 1 of the texture is not a colour (expected [red, green, blue, alpha], 0 to 255)"},
        {"textures/wood.texture", "size = [8, 8] levels = [[0, 0, 0, 0], [0, 0, 0, 0]] streamed = 1 mips = 2",
         "line 1:"},
        {"entities/cart.entity", "entities = [\n { name = \"wheel\" parent = \"cart\" }\n]",
         "entities/cart.entity: line 2: entity `wheel` names parent `cart`, which no entity before it is"},
        {"entities/cart.entity", "entities = [{ name = \"cart\" transform = { position = [1, 2] } }]",
         "line 1: entity `cart`'s transform: `position` holds 2 values"},
        {"entities/cart.entity",
         "entities = [{ name = \"cart\" debug_name = \"a name that is longer than 31 bytes\" }]",
         "line 1: entity `cart`'s `debug_name` is 35 bytes (expected at most 31)"},
        {"entities/cart.entity", "entities = [{ name = \"cart\"\n tags = [\"wooden\", 3] }]",
         "line 2: entity `cart`'s tag 2 is a number (expected \"<tag>\")"},
        {"entities/cart.entity", "entities = [{ name = \"cart\" data = 5 }]",
         "line 1: entity `cart`: `data` is not a table (expected data = { <key> = <value> })"},
        {"entities/cart.entity", "entities = [{ name = \"cart\" data = {\n wheels = [1, \"two\"] } }]",
         "line 2: entity `cart`'s data `wheels` holds a string (expected a list of numbers)"},
        {"entities/cart.entity", "entities = [{ name = \"cart\" data = { parts = {\n lid = null } } }]",
         "line 2: entity `cart`'s data `parts.lid` is null (expected true or false, a number, a string, a "
         "list of numbers or a table)"},
        {"units/crate.unit",
         "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }] }]\n"
         "vehicles = [{ name = \"car\" chassis_actor = \"box\" wheels = [{ node = \"root\" }] }]",
         "line 2: vehicle `car` has 1 wheels, expected 4 to 20 (front left, front right, rear left, rear "
         "right, then undriven ones)"},
        {"units/crate.unit", "lights = [{ name = \"lamp\"\n type = \"Omni\" }]",
         "line 2: light `lamp` has type `Omni` (expected omni, spot, box or directional)"},
        {"units/crate.unit", "lights = [{ name = \"lamp\" color = [1, 1] }]",
         "line 1: light `lamp`: `color` holds 2 values"},
        {"units/crate.unit", "lights = [{ name = \"lamp\"\n material = \"materials/lamp\" }]",
         "line 2: light `lamp` names material `materials/lamp`, which the game does not hold"},
        {"global.physics_properties",
         "materials = [{ name = \"m\" }]\ntires = [{ name = \"t\" friction = [1, 2] }]",
         "line 2: tire type `t` has 2 frictions, one per physics material (1) expected"},
        {"effects/fx.particle_effect", "clouds = []", "line 1: the particle effect has no `clouds`"},
        {"effects/fx.particle_effect", "clouds = [{ capacity = 4\n billboard = { color = [1, 1, 1, 1] } }]",
         "line 1: cloud 1 has no `emitters`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ bursts = [{ time = 1 count = 1 }\n { time = 0 count = 1 }] }] }]",
         "line 3: cloud 1, emitter 1, burst 2: `time` is before the burst before it"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4.5 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ bursts = [{ time = 0 count = 1 }] }] }]",
         "line 1: cloud 1: `capacity` is not a whole number from 1 to 65536"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n spawn = [{ box_position = { min = [0, 0] } "
         "}] }]",
         "line 3: cloud 1, spawn 1: `min` holds 2 values"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [300, 0, 0, 255] } }]",
         "line 2: cloud 1's billboard: a `color` component is not 0 to 255"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ gravity = [0, 0, -1] }] }]",
         "line 3: cloud 1, simulate 1"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n lifetime = [2, 1]\n"
         " emitters = [{ rate = [1, 2] }] }]",
         "line 2: cloud 1: `lifetime` is not a [min, max] of 0 or more, min first"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ rate = [1, 2]\n bursts = [{ time = 0 count = 1 }] }] }]",
         "line 2: cloud 1, emitter 1 has both `bursts` and `rate`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] } emitters = [{ rate = [1, 2] }]\n"
         " spawn = [{ sphere_position = { radius = [1, 2] } box_position = { min = [0, 0, 0] max = [0, 0, 0] "
         "} }] }]",
         "line 2: cloud 1, spawn 1 is not one of"},
        {"effects/fx.particle_effect",
         "variables = [{ name = \"a\" }]\nclouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ rate = [1, 2] }]\n spawn = [{ spline_position = { points = [\"a\", \"b\"] mode = "
         "\"line\" count = 4 } }] }]",
         "line 4: cloud 1, spawn 1: point `b` is none of the effect's `variables`"},
        {"effects/fx.particle_effect",
         "variables = [{ name = \"a\" }]\nclouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] }\n"
         " emitters = [{ rate = [1, 2] }]\n spawn = [{ spline_position = { points = [\"a\", \"a\"] mode = "
         "\"cubic\" count = 4 } }] }]",
         "line 4: cloud 1, spawn 1: mode \"cubic\" takes 4 `points`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] } emitters = [{ rate = [1, 2] }]\n"
         " simulate = [{ program = { streams = [\"position\"]\n code = [\"add position, position, dt\"\n"
         " \"mul 1, position, position\"] } }] }]",
         "line 4: cloud 1, simulate 1's program's code does not assemble: the destination `constant` is no "
         "register"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] } emitters = [{ rate = [1, 2] }]\n"
         " simulate = [{ program = { streams = [\"age\"] code = [] } }] }]",
         "line 2: cloud 1, simulate 1's program: a stream is not \"position\" or \"velocity\""},
        {"effects/fx.particle_effect",
         "variables = [{ name = \"a\" } { name = \"b\" }]\n"
         "clouds = [{ capacity = 4 billboard = { color = [1, 1, 1, 1] } emitters = [{ rate = [1, 2] }]\n"
         " simulate = [{ spline_follow = { points = [\"a\", \"b\"] mode = \"line\" } }] }]",
         "line 3: cloud 1, simulate 1: `spline_follow` works over each particle's life; the cloud has no "
         "`lifetime`"},
        {"shaders/k.shader_library", "shaders = [{ name = \"k\" program = \"compute_kernel\" }]",
         "line 1: compute kernel `k` has no `code`"},
        {"shaders/k.shader_library",
         "shaders = [{ name = \"k\" program = \"compute_kernel\"\n code = [\"cs_5_0\"\n"
         " \"dcl_thread_group 64, 1\" \"ret\"] }]",
         "line 3: compute kernel `k`'s code does not assemble: three group sizes expected"},
        {"shaders/k.shader_library",
         "shaders = [{ name = \"k\" program = \"compute_kernel\"\n code = [\"ps_5_0\" \"ret\"] }]",
         "line 2: compute kernel `k`'s code is no compute program"},
        {"shaders/k.shader_library",
         "shaders = [{ name = \"k\" program = \"compute_kernel\" writes = 17 code = [\"cs_5_0\"] }]",
         "line 1: compute kernel `k`: `writes` and `reads` are not whole numbers of 16 inputs at most"},
        {"shaders/k.shader_library",
         "shaders = [{ name = \"c\" program = \"fullscreen\"\n code = [\"cs_5_0\" \"ret\"] }]",
         "line 2: fullscreen shader `c`'s code is no pixel program"},
        {"shaders/k.shader_library",
         "shaders = [{ name = \"c\" program = \"fullscreen\" code = [\"ps_5_0\"\n \"mov r0.x, oDepth\" "
         "\"ret\"] }]",
         "line 2: fullscreen shader `c`'s code does not assemble: oDepth cannot be read"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\"\n shapes = [{ box = [1, 1, 1] sphere = 1 }] }] }",
         "line 2: scene body `door`'s shape 1 has more than one form (expected one of box = [<x>, <y>, <z>]"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" node = \"lid\" shapes = [{ sphere = 1 }] }] }",
         "line 1: scene body `door` names node `lid`, which the unit does not have"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"hinge\" first_body = \"door\" }] }",
         "line 2: scene joint `j` has type `hinge` (expected spherical, revolute, prismatic, fixed, distance "
         "or "
         "d6)"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"fixed\" first_body = \"door\"\n limits = [0, 1] }] }",
         "line 3: scene joint `j` has an unknown member `limits`"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"revolute\" first_body = \"door\" second_body = \"frame\" }] }",
         "line 2: scene joint `j` names body `frame`, which the physics scene does not have"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"d6\" first_body = \"door\"\n motions = [\"free\"] }] }",
         "line 3: scene joint `j`: `motions` holds 1 values"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"prismatic\" first_body = \"door\" limits = [1, -1] }] }",
         "line 2: scene joint `j`: `limits` is not [<lower>, <upper>], lower first"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"door\" shapes = [{ sphere = 1\n template = \"cube\" }] }] }",
         "line 2: scene body `door`'s shape 1 names shape template `cube`, which physics_properties does not "
         "define"},
        {"units/crate.unit",
         "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }] }]\n"
         "physics_scene = { bodies = [{ name = \"box\" shapes = [{ sphere = 1 }] }] }",
         "line 2: scene body `box` has the name of one of the unit's actors"},
        {"levels/yard.level", "scatter = [{ unit = \"units/tuft\"\n spawn_distance = 5 placements = [] }]",
         "levels/yard.level: line 1: scatter brush 1 names unit `units/tuft`, which the game does not hold"},
        {"levels/yard.level", "scatter = [{ unit = \"units/crate\" spawn_distance = 5\n placements = [] }]",
         "line 1: scatter brush 1 has no placements (expected placements = [{ position = [<x>, <y>, <z>] "
         "}])"},
        {"levels/yard.level",
         "scatter = [{ unit = \"units/crate\" spawn_distance = 5\n unspawn_distance = 4 placements = [{}] }]",
         "line 2: scatter brush 1: `spawn_distance` must be above 0 and `unspawn_distance` no less"},
        {"levels/yard.level",
         "scatter = [{ unit = \"units/crate\" spawn_distance = 5 fade = \"melt\"\n placements = [{}] }]",
         "line 1: scatter brush 1 has fade `melt` (expected pop, slide_z or scale)"},
        {"levels/yard.level",
         "scatter = [{ unit = \"units/crate\" spawn_distance = 5\n placements = [{ rotation = [0, 0, 0, 1] "
         "}] }]",
         "line 2: scatter brush 1's placement 1 has no `position`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ ground_plane = { bounce = 2 } }] }]",
         "line 3: cloud 1, simulate 1: `bounce` is not 0 to 1"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ vortex = { strength = [[0.5, 1], [0.2, 0]] "
         "} }] "
         "}]",
         "line 3: cloud 1, simulate 1: `strength` is not 1 to 10 keys [time, value] with times 0 to 1 in "
         "order"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ child_emission = { cloud = 1 rate = 2 } }] "
         "}]",
         "line 3: cloud 1, simulate 1 spawns into its own cloud"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ child_emission = { cloud = 2 rate = 2 } }] "
         "}]",
         "line 3: cloud 1, simulate 1: `cloud` is not a whole number from 1 to 1"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = {\n"
         " positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0]] indices = [[0, 1, 2]]\n uvs = [[0, 0], [1, 0]] } }]",
         "line 3: mesh `a` has 2 `uvs` for 3 positions (one [<u>, <v>] a position)"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ plane_collision = {} }] }]",
         "line 3: cloud 1, simulate 1: `plane_collision` meets the planes a `raycast` finds; none comes "
         "before it"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ heightfield = { size = 4\n"
         " resolution = 500 } }] }]",
         "line 4: cloud 1, simulate 1: `resolution` is not a whole number from 2 to 128"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ wrap_box = { min = [0, 0, 0] max = [1, -1, "
         "1] } }] }]",
         "line 3: cloud 1, simulate 1: `max` is below `min`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate =\n [{ vortex = {} } { vortex = {} } { vortex = "
         "{} "
         "} { vortex = {} }\n { vortex = {} } { vortex = {} } { vortex = {} } { vortex = {} }] }]",
         "line 4: cloud 1 keeps more than 16 values a particle"},
        {"units/crate.unit", "flow_events = {\n open = 3 }",
         "line 2: flow event `open` is a number, expected open = \"<Lua function>\""},
        {"units/crate.unit", "flow_events = [\"open\"]",
         "line 1: `flow_events` is a list, expected flow_events = { <event> = \"<Lua function>\" }"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = {\n"
         " positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]\n indices = [[0, 1, 3]] } }]",
         "line 3: mesh `a`: triangle 1 is not three indices of the positions (from 0 to 2)"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = {\n"
         " positions = [[0, 0, 0], [1, 0, 0], [2, 0, 0]] indices = [[0, 1, 2]] } }]",
         "line 2: mesh `a`: triangle 1 has no area"},
        {"units/crate.unit", "meshes = [{ name = \"a\" material = \"materials/crate\" }]",
         "line 1: mesh `a` needs one of box = [<x>, <y>, <z>], triangles"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\"\n obj = \"meshes/rock\" }]",
         "line 2: mesh `a` names obj `meshes/rock`, which the game does not hold (a .obj file)"},
        {"meshes/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n# a corner too far\nf 1 2 4\n",
         "meshes/rock.obj: line 5: position index 4 names none of the 3 read so far"},
        {"meshes/rock.obj", "v 0 0 0\nv 1 zero 0\n", "meshes/rock.obj: line 2: y `zero` is not a number"},
        {"meshes/rock.obj", "v 0 0 0\nvt 0 0\n", "meshes/rock.obj: has no faces"},
        {"meshes/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n",
         "meshes/rock.obj: line 5: normal index 2 names none of the 1 read so far"},
        {"meshes/rock.obj", "vn 0 0\n", "meshes/rock.obj: line 1: a normal is not \"vn <x> <y> <z>\""},
        {"meshes/rock.obj", "v 0 0 0 1 1\n",
         "meshes/rock.obj: line 1: a vertex is not \"v <x> <y> <z>\" or \"v <x> <y> <z> <red> <green> "
         "<blue>\""},
        {"meshes/rock.obj", "v 0 0 0 1 red 1\n", "meshes/rock.obj: line 1: green `red` is not a number"},
        {"meshes/rock.obj", "# hard edges\ns sometimes\n",
         "meshes/rock.obj: line 2: smoothing group `sometimes` is neither a whole number nor off"},
        {"meshes/rock.obj", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n",
         "meshes/rock.obj: has no faces with an area"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" box = [1, 1, 1] material = \"materials/crate\"\n y_up = true }]",
         "line 2: mesh `a`: `y_up` turns triangles and obj meshes, not boxes"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" box = [1, 1, 1] material = \"materials/crate\"\n scale = 2 }]",
         "line 2: mesh `a`: `scale` scales triangles and obj meshes; a box has its size"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = { positions = [[0, 0, 0],\n"
         " [1, 0, 0], [0, 1, 0]] indices = [[0, 1, 2]] }\n scale = [1, 0, 1] }]",
         "line 3: mesh `a`'s scale needs factors above 0: one number, or [<x>, <y>, <z>]"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = {\n"
         " positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0]] indices = [[0, 1, 2]]\n normals = [[0, 0, 1]] } }]",
         "line 3: mesh `a` has 1 `normals` for 3 positions (one [<x>, <y>, <z>] a position)"},
        {"units/crate.unit",
         "meshes = [{ name = \"body\" box = [1, 1, 1] material = \"materials/crate\" }]\n"
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ mesh = \"body\" }] }]",
         "line 3: actor `floor`'s shape names mesh `body`, which is no triangles or obj mesh of the unit"},
        {"materials/crate.material", "color = [1, 1, 1] layer = \"objects\" vertex_colors = true",
         "units/crate.unit: line 7: mesh `body` names material `materials/crate`, which multiplies by vertex "
         "colours, and has none (triangles' colors, or an OBJ file's \"v <x> <y> <z> <red> <green> "
         "<blue>\")"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ position = [0, 0, 1] }] }]",
         "line 2: actor `floor`'s shape needs one of box = [<x>, <y>, <z>], sphere = <radius>, capsule = "
         "[<radius>, <length>], mesh = \"<mesh name>\", convex = \"<mesh name>\", height_field = [<rows>, "
         "<columns>] or terrain = \"<terrain name>\""},
        {"units/crate.unit",
         "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [1, 1, 1] }] }]\n"
         "vehicles = [{ name = \"car\" type = \"tank\" chassis_actor = \"box\" wheels = [{ node = \"root\" "
         "}] }]",
         "line 2: vehicle `car` has 1 wheels, expected pairs, 2 to 20 wheels"},
        {"units/crate.unit",
         "flow = { nodes = [{ name = \"hit\" kind = \"Mover Contact Event\"\n mover = \"feet\" }] }",
         "line 2: node `hit` (Mover Contact Event) names mover `feet`, which the unit does not have"},
        {"units/crate.unit",
         "movers = [{ name = \"feet\" }]\nflow = { nodes = [{ name = \"a\" kind = \"Mover Pair Event\" mover "
         "= "
         "\"feet\" }\n { name = \"b\" kind = \"Mover Pair Event\" mover = \"feet\" }] }",
         "line 3: node `b` (Mover Pair Event): mover `feet`'s meetings with movers already go to another "
         "node"},
        {"units/crate.unit", "vehicles = [{ name = \"car\"\n type = \"boat\" }]",
         "line 2: vehicle `car`'s type `boat` is neither \"wheeled\" nor \"tank\""},
        {"units/crate.unit", "vehicles = [{ name = \"car\"\n tank_model = \"standard\" }]",
         "line 2: vehicle `car` has a tank_model, which only type = \"tank\" takes"},
        {"units/crate.unit",
         "actors = [{ name = \"ball\" template = \"dynamic\"\n shapes = [{ sphere = 0 }] }]",
         "line 2: actor `ball`'s sphere needs sizes in metres above 0"},
        {"units/crate.unit",
         "actors = [{ name = \"pill\" template = \"dynamic\"\n shapes = [{ capsule = [0.5] }] }]",
         "line 2: actor `pill`'s shape: `capsule` holds 1 values, expected capsule = [<number>, <number>]"},
        {"units/crate.unit",
         "meshes = [{ name = \"a\" material = \"materials/crate\" triangles = {\n"
         " positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]] indices = [[0, 1, 2], [1, 3, 2]] } }]\n"
         "actors = [{ name = \"sheet\" template = \"dynamic\"\n shapes = [{ convex = \"a\" }] }]",
         "line 4: actor `sheet`'s shape: the convex hull of mesh `a` needs 4 to 255 corners and a volume"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ height_field = [3, 3]\n rotation "
         "= "
         "[0, 0, 0, 1] }] }]",
         "line 3: actor `floor`'s height field lies as its rows and columns do: it takes no rotation"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ height_field = [1, 4] }] }]",
         "line 2: actor `floor`'s height field needs [<rows>, <columns>], each a whole number from 2 to "
         "1024"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ height_field = [3, 2.5] }] }]",
         "line 2: actor `floor`'s height field needs [<rows>, <columns>]"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ height_field = [3, 3]\n spacing = "
         "0 }] }]",
         "line 3: actor `floor`'s height field spacing must be above 0 and at most 1000 metres"},
        {"units/crate.unit",
         "actors = [{ name = \"floor\" template = \"static\"\n shapes = [{ box = [1, 1, 1]\n spacing = 2 }] "
         "}]",
         "line 3: actor `floor`'s shape has a spacing, which only a height field takes"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ drag = [] }] }]",
         "line 3: cloud 1, simulate 1: `drag` is not 1 to 10 keys [time, value]"},
        {"levels/yard.level", "flow_events = { level_loaded =\n [\"a\"] }",
         "levels/yard.level: line 2: flow event `level_loaded` is a list, expected level_loaded = \"<Lua "
         "function>\""},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"post\" type = \"static\" shapes = [{ sphere = 1 }] }]\n"
         " joints = [{ name = \"j\" type = \"fixed\" first_body = \"post\" }] }",
         "line 2: scene joint `j` joins no dynamic or kinematic body"},
        {"units/crate.unit",
         "physics_scene = { bodies = [{ name = \"b\"\n mass = 1e39 shapes = [{ sphere = 1 }] }] }",
         "line 2: scene body `b`: `mass` is not a finite number"},
        {"units/crate.unit", "nodes = [{ name = \"root\" position = [0, 1e39, 0] }]",
         "line 1: node `root`: `position` holds a number that is not finite"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ frame_animation = { first = 3\n last = 2 "
         "fps = 4 } }] }]",
         "line 4: cloud 1, simulate 1: `last` is below `first`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] }\n simulate = [{ curve_rate = { rate = [1, 2] } }] }]",
         "line 3: cloud 1, simulate 1: `curve_rate` works over each particle's life; the cloud has no "
         "`lifetime`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 lifetime = [1, 1] emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " simulate = [{ curve_rate = { rate = [1, 2]\n over_life = [[0, 1], [0.5, 2, 3]] } }]\n"
         " billboard = { color = [0, 0, 0, 255] } }]",
         "line 3: cloud 1, simulate 1: `over_life` is not 1 to 10 keys [time, value]"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 lifetime = [1, 1] emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n brightness = \"frame\" } }]",
         "line 3: cloud 1's billboard: `brightness` = `frame` shows the frame of a `frame_animation`, which "
         "the cloud's `simulate` has none of"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 lifetime = [1, 1] emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { colors = [[0, 255, 0, 0]\n [0.5, 0, 300, 0]] } }]",
         "line 3: cloud 1's billboard: a `colors` component is not 0 to 255"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n opacity = [[0, 1], [1, 0]] } }]",
         "line 2: cloud 1's billboard: `colors`, `opacity` and `brightness` work over each particle's life"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 lifetime = [1, 1] emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] colors = [[0, 1, 2, 3]] } }]",
         "line 2: cloud 1's billboard has not one of `color` = [r, g, b, a] and `colors`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n material = \"materials/flame\" } }]",
         "line 3: cloud 1's billboard names material `materials/flame`, which the game does not hold"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n size = -1 } }]",
         "line 3: cloud 1's billboard: `size` is not a number of metres above 0, [width, height] or"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n size = { over_life = [[0, 1]] } } }]",
         "line 3: cloud 1's billboard: the size's `over_life` works over each particle's life; the cloud has "
         "no `lifetime`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255] size = { range = [2, 1] } } }]",
         "line 2: cloud 1's billboard: the size's `range` is not [min, max] of metres above 0, min first"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n rotation = \"velocity\" } }]",
         "line 3: cloud 1's billboard: `rotation` = \"velocity\" turns the billboard along its particle's "
         "velocity; the cloud's particles have none"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n rotation = { spin = [2, 1] } } }]",
         "line 3: cloud 1's billboard's rotation: `spin` is not [min, max], min first"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n rotation = \"up\" } }]",
         "line 3: cloud 1's billboard: `rotation` is not \"velocity\" or { angle = [min, max] spin = [min, "
         "max] }"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " billboard = { color = [0, 0, 0, 255]\n pivot = [0, 2] } }]",
         "line 3: cloud 1's billboard: `pivot` is not [x, y], each -1 to 1"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " ribbon = { color = [0, 0, 0, 255]\n width = 0 } }]",
         "line 3: cloud 1's ribbon: `width` is not a number of metres above 0"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " ribbon = { width = 1 } }]",
         "line 2: cloud 1's ribbon has not one of `color` = [r, g, b, a] and `colors`"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " mesh = { unit = \"units/rock\" mesh = \"body\" } }]",
         "line 2: cloud 1's mesh names unit `units/rock`, which the game does not hold"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " mesh = { unit = \"units/crate\" mesh = \"body\"\n scale = [1, 0, 1] } }]",
         "line 3: cloud 1's mesh: `scale` is not a number above 0 or [x, y, z] of numbers above 0"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " mesh = { unit = \"units/crate\" mesh = \"body\"\n rotation = { w = { angle = [0, 1] } } } }]",
         "line 3: cloud 1's mesh's rotation has an unknown member `w` (known: z, y, x)"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " mesh = { unit = \"units/crate\" mesh = \"body\"\n rotation = { y = { spin = [1, -1] } } } }]",
         "line 3: cloud 1's mesh's rotation about y: `spin` is not [min, max], min first"},
        {"effects/fx.particle_effect",
         "clouds = [{ capacity = 4 emitters = [{ bursts = [{ time = 0 count = 1 }] }]\n"
         " mesh = { unit = \"units/crate\" mesh = \"body\"\n color = [0, 256, 0, 255] } }]",
         "line 3: cloud 1's mesh: a `color` component is not 0 to 255"},
        {"materials/flame.material", "color = [1, 1, 1] layer = \"objects\"\n atlas = [2, 1]",
         "line 2: the material has an `atlas` but no `texture` to cut into cells"},
        {"materials/flame.material", "color = [1, 1, 1] layer = \"objects\"\n atlas = [0.5, 1]",
         "line 2: the material's `atlas` is not [columns, rows], each 1 to 64"},
        {"units/hills.unit", "terrains = [{ name = \"hills\"\n material = \"materials/crate\" }]",
         "line 2: terrain `hills` names material `materials/crate`, which is no terrain material (terrain = "
         "true)"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\"\n height_map = \"textures/hills\" "
         "}]",
         "line 2: terrain `hills` names height map `textures/hills`, which is no PNG image of the game (a "
         ".png "
         "file)"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\" size = [16, 0, 1] }]",
         "line 1: terrain `hills`'s size is not three lengths above 0 and at most 1000000 metres"},
        {"units/hills.unit", "terrains = [{ name = \"hills\" material = \"materials/ground\" levels = 1.5 }]",
         "line 1: terrain `hills`'s levels is not a whole number from 1 to 8"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\"\n values = { grip = 1\n "
         "footstep = -2 } }]",
         "line 3: terrain `hills`'s value `footstep` is not a whole number from 0 to 16777215"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\"\n size = [16, 8, 1] levels = 2 }]",
         "line 2: terrain `hills` of 2 levels is not square (its size's x and y differ)"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\" blend_mask = \"textures/mask\" }]",
         "line 1: terrain `hills` names blend mask `textures/mask`, which the game does not hold (a .png or "
         ".texture file)"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\" }]\n"
         "actors = [{ name = \"ground\" template = \"static\" shapes = [{ terrain = \"dunes\" }] }]",
         "line 2: actor `ground`'s shape names terrain `dunes`, which the unit has not"},
        {"units/hills.unit",
         "terrains = [{ name = \"hills\" material = \"materials/ground\" }]\n"
         "actors = [{ name = \"ground\" template = \"static\" shapes = [{ terrain = \"hills\" }] }]",
         "line 2: actor `ground`'s shape names terrain `hills`, which has no height_map"},
        {"units/door.unit", "physics_scene = { materials = [{ name = \"ice\"\n restitution = 5.5 }] }",
         "line 2: scene material `ice`'s restitution is not from 0 to 1"},
        {"units/door.unit", "physics_scene = { materials = [{ name = \"ice\" static_friction = -1 }] }",
         "line 1: scene material `ice` has a friction below 0"},
        {"entities/rocks.entity",
         "entities = [{ name = \"a\"\n meshes = [{ scene = \"scenes/none\" mesh = \"x\" }] }]",
         "line 2: entity `a`'s mesh 1 names scene `scenes/none`, which the game does not hold (a .scene "
         "file)"},
        {"scenes/rocks.scene", "meshes = [{ name = \"a\" box = [1, 1, 1]\n y_up = true }]",
         "line 2: mesh `a`: `y_up` turns triangles and obj meshes, not boxes"},
        {"scenes/rocks.scene", "meshes = []", "line 1: the scene has no meshes"},
        {"entities/rocks.entity",
         "entities = [{ name = \"a\"\n actors = [{ template = \"heavy\" shapes = [{ sphere = 1 }] }] }]",
         "line 2: entity `a`'s actor 1 names actor template `heavy`, which physics_properties does not "
         "define"},
        {"entities/rocks.entity", "entities = [{ name = \"a\"\n actors = [{ template = \"static\" }] }]",
         "line 2: entity `a`'s actor 1 has no shapes"},
        {"entities/rocks.entity",
         "entities = [{ name = \"a\" actors = [{ template = \"dynamic\"\n mass = -1 shapes = [{ sphere = 1 "
         "}] "
         "}] }]",
         "line 2: entity `a`'s actor 1: `mass` is not a number of kilograms, 0 or more"},
        {"entities/rocks.entity",
         "entities = [{ name = \"a\" actors = [{ template = \"static\"\n shapes = [{ sphere = 1 box = [1, 1, "
         "1] "
         "}] }] }]",
         "line 2: entity `a`'s actor 1's shape 1 needs one of box = [<x>, <y>, <z>], sphere = <radius>, "
         "capsule = [<radius>, <length>], plane = [<x>, <y>, <z>] or scene"},
        {"entities/rocks.entity",
         "entities = [{ name = \"a\" actors = [{ template = \"static\"\n shapes = [{ box = [1, 0, 1] }] }] "
         "}]",
         "line 2: entity `a`'s actor 1's shape 1: its sizes must be above 0"},
        {"materials/ground.material",
         "color = [1, 1, 1] layer = \"objects\" terrain = true\n layers = [[2, 0, 0]]",
         "line 2: the terrain material's layer 1 is neither [<red>, <green>, <blue>], each from 0 to 1, nor "
         "\"<texture name>\""},
        {"levels/shed.level",
         "units = [{ unit = \"units/crate\" name = \"door\" }]\nflow = { nodes = [{ name = \"f\" kind = "
         "\"Unit Flow\"\n level_unit = \"gate\" }] }",
         "levels/shed.level: line 3: the level's flow takes unit `gate`, which the level has not"},
        {"levels/shed.level",
         "flow = { nodes = [{ name = \"v\" kind = \"Physics Volume\"\n volume = { box = [1, 1, 1] shape = "
         "\"net\" } }] }",
         "levels/shed.level: line 2: node `v` (Physics Volume)'s volume names shape template `net`, which "
         "physics_properties does not define"},
        {"levels/shed.level",
         "flow = { nodes = [{ name = \"v\" kind = \"Physics Volume\" volume = {\n box = [1, 0, 1] shape = "
         "\"ghost\" } }] }",
         "levels/shed.level: line 2: node `v` (Physics Volume)'s volume: `box`'s half extents must be "
         "above 0"},
        {"materials/ground.material",
         "color = [1, 1, 1] layer = \"objects\" terrain = true\n layers = [[0, 0, 0],\n \"textures/rock\"]",
         "line 3: the terrain material's layer 2 names texture `textures/rock`, which the game does not hold "
         "(a .png or .texture file)"},
    };
    // Compiles a complete small game for every case, so the cases do not depend on their order.
    for (const auto &c : cases) {
        // One check serves all the cases, so a failure would not say which one it was; the trace
        // adds the file and its text to the message.
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        const std::string error = compile_error({{c.file, c.text}});
        // A source that compiles after all gives "", in which no expected text is found, so a
        // check that is lost from the compiler fails here as well.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The counterpart of the cases above: the unchanged yard compiles. Without it, a fault in
    // yard_game itself could be what makes the damaged copies fail.
    EXPECT_EQ(compile_error({}), "");
    // An entity's mesh names a mesh its scene holds and fills its slots from material sets.
    const std::pair<std::string, std::string> rocks = {"scenes/rocks.scene",
                                                       "meshes = [{ name = \"block\" box = [1, 1, 1] }]"};
    EXPECT_NE(compile_error({rocks,
                             {"entities/rocks.entity", "entities = [{ name = \"a\"\n meshes = [{ scene = "
                                                       "\"scenes/rocks\"\n mesh = \"cone\" }] }]"}})
                  .find("entities/rocks.entity: line 3: entity `a`'s mesh 1 names mesh `cone`, which scene "
                        "`scenes/rocks` does not hold"),
              std::string::npos);
    // `materials/crate` does exist in the yard, as a .material file. The refusal therefore shows
    // that a `set` is looked up among the material sets and that a material of the same name does
    // not do.
    EXPECT_NE(
        compile_error({rocks,
                       {"entities/rocks.entity",
                        "entities = [{ name = \"a\" meshes = [{ scene = \"scenes/rocks\" mesh = \"block\"\n"
                        " materials = [{ set = \"materials/crate\" }] }] }]"}})
            .find("entities/rocks.entity: line 2: entity `a`'s mesh 1's material 1 names `materials/crate`, "
                  "which is no material set (a .material_set file)"),
        std::string::npos);
    // An entity's actor's mesh shape names a triangles or obj mesh of its scene, which the scene
    // cooks: a box is none.
    EXPECT_NE(compile_error({rocks,
                             {"entities/rocks.entity", "entities = [{ name = \"a\" actors = [{ template = "
                                                       "\"static\"\n shapes = [{ scene = \"scenes/rocks\" "
                                                       "mesh = \"block\" }] }] }]"}})
                  .find("entities/rocks.entity: line 2: entity `a`'s actor 1's shape 1 names mesh `block`, "
                        "which is no triangles or obj mesh of scene `scenes/rocks`"),
              std::string::npos);
    // A convex shape names a scene's mesh that the scene makes a hull of; a plane faces some way.
    const struct {
        // Each case replaces the scene and the entity together, as the fault may lie in either.
        // The first two are faults of the scene alone and come with an entity that uses nothing of
        // it. In the second, the sheet's three corners are below the four a hull needs, and being
        // flat they enclose no volume.
        const char *scene, *entity, *error;
    } shapes[] = {
        {"meshes = [{ name = \"block\" box = [1, 1, 1]\n convex = true }]", "entities = [{ name = \"a\" }]",
         "scenes/rocks.scene: line 2: mesh `block`: `convex` makes hulls of triangles and obj meshes"},
        {"meshes = [{ name = \"sheet\" convex = true\n triangles = { positions = [[0, 0, 0], [1, 0, 0], "
         "[0, 1, 0]] indices = [[0, 1, 2]] } }]",
         "entities = [{ name = \"a\" }]",
         "scenes/rocks.scene: line 1: mesh `sheet`: its convex hull needs 4 to 255 corners and a volume"},
        {"meshes = [{ name = \"block\" box = [1, 1, 1] }]",
         "entities = [{ name = \"a\" actors = [{ template = \"dynamic\"\n shapes = [{ scene = "
         "\"scenes/rocks\" "
         "convex = \"block\" }] }] }]",
         "entities/rocks.entity: line 2: entity `a`'s actor 1's shape 1 names mesh `block`, which is no "
         "convex "
         "= true mesh of scene `scenes/rocks`"},
        {"meshes = [{ name = \"block\" box = [1, 1, 1] }]",
         "entities = [{ name = \"a\" actors = [{ template = \"static\"\n shapes = [{ plane = [0, 0, 0] }] }] "
         "}]",
         "entities/rocks.entity: line 2: entity `a`'s actor 1's shape 1: the plane's normal has no length"},
        {"meshes = [{ name = \"block\" box = [1, 1, 1] }]",
         "entities = [{ name = \"a\" actors = [{ template = \"dynamic\"\n shapes = [{ capsule = [0.5, -1] }] "
         "}] }]",
         "entities/rocks.entity: line 2: entity `a`'s actor 1's shape 1: its sizes must be above 0"},
    };
    // The shapes that name no scene, a plane and a capsule, are still compiled beside a sound
    // scenes/rocks.scene, so that their error can only come from the entity.
    for (const auto &c : shapes) {
        const std::string error =
            compile_error({{"scenes/rocks.scene", c.scene}, {"entities/rocks.entity", c.entity}});
        // The expected texts name the file here, since two files change at once and the message
        // must blame the right one.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A mesh or an actor stands on a node of the entity's own scene graph.
    const struct {
        // The entities are compiled beside `rocks`, so the scene `scenes/rocks` and its mesh
        // `block` exist and only the node, the scene graph or the bones are wrong. The last two
        // differ in a single member: with no `scene_graph` the animation is refused for having no
        // nodes to pose, and with one the compiler gets as far as looking for the bones.
        const char *entity, *error;
    } on_nodes[] = {
        {"entities = [{ name = \"a\" meshes = [{ scene = \"scenes/rocks\" mesh = \"block\"\n node = \"root\" "
         "}] }]",
         "line 2: entity `a`'s mesh 1 names node `root`, but the entity has no scene graph (scene_graph = "
         "\"<scene>\")"},
        {"entities = [{ name = \"a\" scene_graph = \"scenes/rocks\" actors = [{ template = \"static\"\n node "
         "= "
         "\"lid\" shapes = [{ sphere = 1 }] }] }]",
         "line 2: entity `a`'s actor 1 names node `lid`, which the scene graph of `scenes/rocks` does not "
         "have"},
        {"entities = [{ name = \"a\"\n scene_graph = \"scenes/none\" }]",
         "line 2: entity `a` names scene `scenes/none`, which the game does not hold"},
        {"entities = [{ name = \"a\"\n animation = { bones = \"units/none\" } }]",
         "line 2: entity `a`'s animation poses the nodes of the entity's scene graph, and it has none"},
        {"entities = [{ name = \"a\" scene_graph = \"scenes/rocks\"\n animation = { bones = \"units/none\" } "
         "}]",
         "line 2: entity `a`'s animation names bones `units/none`, which the game does not hold"},
    };
    // The message streamed after the check is worked out only when the check fails, so the second
    // compile costs nothing in a passing run.
    for (const auto &c : on_nodes)
        EXPECT_NE(compile_error({rocks, {"entities/rocks.entity", c.entity}}).find(c.error),
                  std::string::npos)
            << compile_error({rocks, {"entities/rocks.entity", c.entity}});
    // A skin weighs a triangles mesh's positions by nodes of its unit, drawn with a skinned material.
    auto many_nodes = [](u32 count) {
        // Builds the inside of a node list by alternating the sheet's two nodes: 3 gives `"root"
        // "tip" "root"`, each with a space before it. It makes lists of a wanted length for the
        // limits: 65 is one more than the 64 nodes allowed, and 5 is one more than the four that
        // may weigh a vertex.
        std::string list;
        for (u32 i = 0; i < count; ++i)
            list += i % 2 ? " \"tip\"" : " \"root\"";
        return list;
    };
    const std::string sheet =
        "nodes = [{ name = \"root\" } { name = \"tip\" parent = \"root\" }]\n"
        "meshes = [{ name = \"sheet\" material = \"materials/skin\"\n"
        " triangles = { positions = [[0, 0, 0], [1, 0, 0], [0, 0, 1]] indices = [[0, 1, 2]] }\n";
    const struct {
        // A std::string and not a pointer, because most of these texts are put together at run
        // time from `sheet` and many_nodes.
        std::string unit;
        const char *error;
    } skins[] = {
        {sheet + " skin = { nodes = [\"root\", \"hand\"] weights = [[1, 0], [1, 0], [0, 1]] } }]",
         "line 4: mesh `sheet`'s skin's node 2 is no node of the unit"},
        {sheet + " skin = { nodes = [\"root\", \"tip\"] weights = [[1, 0], [1, 0]] } }]",
         "line 4: mesh `sheet`'s skin has 2 `weights` for 3 positions (one list a position)"},
        {sheet + " skin = { nodes = [\"root\", \"tip\"] weights = [[1, 0], [1, 0], [-1, 1]] } }]",
         "line 4: mesh `sheet`'s skin: weight 3 is not 2 numbers of 0 or more, one a node"},
        {sheet + " skin = { nodes = [] } }]", "line 4: mesh `sheet`'s skin needs 1 to 64 `nodes`"},
        {sheet + " skin = { nodes = [" + many_nodes(65) + "] } }]",
         "line 4: mesh `sheet`'s skin needs 1 to 64 `nodes`"},
        // Of more than four nodes, four at most weigh a vertex.
        {sheet + " skin = { nodes = [" + many_nodes(5) +
             "] weights = [[1, 0, 0, 0, 0],\n [1, 1, 1, 1, 1], [0, 0, 0, 0, 1]] } }]",
         "line 5: mesh `sheet`'s skin: weight 2 weighs more than four nodes (at most four numbers above 0)"},
        {"meshes = [{ name = \"sheet\" box = [1, 1, 1] material = \"materials/skin\"\n skin = {} }]",
         "line 2: mesh `sheet`: a `skin` weighs the positions of `triangles`, not of a box or an obj mesh"},
        {"meshes = [{ name = \"sheet\" box = [1, 1, 1]\n material = \"materials/skin\" }]",
         "line 2: mesh `sheet` names material `materials/skin`, which is skinned, and has no `skin`"},
    };
    for (const auto &c : skins) {
        // The skinned material is added with every case: the units name it, and the last case
        // depends on it being skinned, as the refusal there is about a skinned material on a mesh
        // without a skin.
        const std::string error = compile_error(
            {{"materials/skin.material", "color = [1, 0, 0] layer = \"objects\" skinned = true"},
             {"units/sheet.unit", c.unit}});
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A height map's texels are the corners of its cells: two a side at least.
    EXPECT_NE(
        compile_error({{"textures/strip.png", std::string(RED_BLUE_PNG, sizeof RED_BLUE_PNG - 1)},
                       {"units/hills.unit", "terrains = [{ name = \"hills\" material = \"materials/ground\"\n"
                                            " height_map = \"textures/strip\" }]"}})
            .find("units/hills.unit: line 2: terrain `hills`'s height map `textures/strip` has fewer than "
                  "2 x 2 texels"),
        std::string::npos);
}

// A chain of `count` levels, levels/l1 nesting levels/l2 and so on; the last nests `last` when given.
Sources level_chain(u32 count, const std::string &last = "") {
    Sources levels;
    for (u32 i = 1; i <= count; ++i) {
        // Every level but the last nests its successor. The last takes `last`, and when that is
        // empty it nests nothing, so the chain ends.
        const std::string next = i < count ? "levels/l" + std::to_string(i + 1) : last;
        levels["levels/l" + std::to_string(i) + ".level"] =
            next.empty() ? "units = []" : "units = []\nlevels = [ { level = \"" + next + "\" } ]";
    }
    return levels;
}

// What the engine refuses at load, a level that lies in itself through others or a chain deeper than
// it reads, the writer refuses at the line that closes the loop or goes too deep.
TEST_F(GameDataTest, NestedLevelsThatLoopOrNestPastTheEngineAreRefusedAtTheirLine) {
    // The five-level chain enters its loop from outside: l5 goes back to l3, so l1 and l2 lead to
    // the loop without being part of it, yet the whole path is expected in the message. The chains
    // of 64 and 65 levels stand on the two sides of the limit. With 65, the fault is reported in
    // l64, because its line is the one that asks for a 65th level.
    const struct {
        const char *what;
        Sources levels;
        const char *error;
    } cases[] = {
        {"two levels", level_chain(2, "levels/l1"),
         "levels/l2.level: line 2: nested level 1 lies in itself: levels/l1 < levels/l2 < levels/l1"},
        {"five levels", level_chain(5, "levels/l3"),
         "levels/l5.level: line 2: nested level 1 lies in itself: levels/l1 < levels/l2 < levels/l3 < "
         "levels/l4 < levels/l5 < levels/l3"},
        {"65 levels", level_chain(65),
         "levels/l64.level: line 2: nested level 1 nests levels more than 64 deep, as the engine reads them: "
         "levels/l1 < levels/l2"},
        {"70 levels", level_chain(70), "levels/l64.level: line 2: nested level 1 nests levels more than 64"},
        {"64 levels", level_chain(64), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The chain is added to the yard, whose own levels do not nest it, so the error can only
        // come from the l files.
        const std::string error = compile_error(c.levels);
        // An empty expectation means that the chain must compile. It needs its own branch, because
        // searching for an empty string succeeds in every message and would accept any error.
        if (!*c.error)
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error.substr(0, 400);
    }
}

// Each operator the source form writes passes the engine's load check of the records it reads.
TEST_F(GameDataTest, EveryParticleOperatorOfTheSourceFormPassesTheLoadCheck) {
    // Clouds are counted from 1. The third has no emitters of its own: the second feeds it through
    // `collision_spawn` and `trail`, both with `cloud = 3`, so a cloud added before it would have
    // to change those numbers. Some order and company is needed too: `plane_collision` has to
    // follow a `raycast`, brightness "frame" needs the `frame_animation`, and whatever works over
    // a particle's life needs a `lifetime` in its cloud.
    const char *const EFFECT = R"(
        variables = [{ name = "a" } { name = "b" value = [1, 0, 0] } { name = "c" } { name = "d" }]
        clouds = [{
            capacity = 8
            lifetime = [1, 2]
            emitters = [{ rate = [1, 2] }]
            spawn = [{ spline_position = { points = ["a", "b", "c", "d"] mode = "chain" count = 8 transform = true } }
                     { mesh_surface = { spread = [0, 0.5] lift = [0, 1] } }
                     { program = { streams = ["position", "velocity"] code = ["move velocity, tm_t"] } }
                     { spline_position = { points = ["a", "b", "c"] mode = "quadratic" count = 2 } }]
            simulate = [{ program = { streams = ["position"] code = ["add position, position, dt" "sin r1, t"] } }
                        { spline_follow = { points = ["a", "b", "c", "d"] mode = "cubic" } }]
            billboard = { color = [1, 2, 3, 4] }
        }
        {
            capacity = 8
            lifetime = [1, 2]
            emitters = [{ rate = [1, 2] }]
            simulate = [{ wind = { velocity = [1, 0, 0] jitter = 1 gusts = [[1, 2]] over_life = [[0, 1], [1, 0]] } }
                        { pull = { velocity = [0, 1, 0] jitter = 1 } } { wrap_box = { min = [-1, -1, -1] max = [1, 1, 1] } }
                        { rest_aging = {} } { raycast = { radius = [0.1, 0.2] } } { plane_collision = { kill = true } }
                        { collision_spawn = { cloud = 3 } } { heightfield = { size = 4 resolution = 3 } }
                        { trail = { cloud = 3 density = 2 } }
                        { frame_animation = { first = 2 last = 5 fps = 8 loop = false } }
                        { curve_rate = { start = 1 rate = [1, 2] over_life = [[0, 1], [1, 0]] } }]
            billboard = { colors = [[0, 1, 2, 3], [1, 4, 5, 6]] opacity = [[0, 1], [1, 0]] brightness = "frame"
                          material = "materials/cells" }
        }
        { capacity = 4 lifetime = [1, 1] simulate = [{ curve_rate = { rate = [0, 1] } }]
          billboard = { color = [1, 2, 3, 4] brightness = "value" size = { range = [1, 2] over_life = [[0, 1], [1, 2]] }
                        rotation = { angle = [0, 1] spin = [-1, 1] } pivot = [0, -1] } }
        { capacity = 4 emitters = [{ rate = [1, 2] }] spawn = [{ box_velocity = { min = [0, 0, 1] max = [0, 0, 2] } }]
          billboard = { color = [1, 2, 3, 4] size = [0.1, 0.5] rotation = "velocity" } }
        { capacity = 4 emitters = [{ rate = [1, 2] }] billboard = { color = [1, 2, 3, 4] size = { range = [1, 2] } } }
        { capacity = 4 lifetime = [1, 1] emitters = [{ rate = [1, 2] }]
          ribbon = { colors = [[0, 1, 2, 3], [1, 4, 5, 6]] opacity = [[0, 1], [1, 0]] width = 0.5
                   material = "materials/cells" } }
        { capacity = 4 emitters = [{ rate = [1, 2] }] mesh = { unit = "units/cube" mesh = "body" scale = [1, 2, 3] } }
        { capacity = 4 lifetime = [1, 1] emitters = [{ rate = [1, 2] }]
          mesh = { unit = "units/cube" mesh = "body" colors = [[0, 1, 2, 3]] opacity = [[0, 1], [1, 0]]
                   rotation = { z = { angle = [0, 1] spin = [-1, 1] } x = { spin = [1, 1] } } } }])";
    // Takes the place of a compiled game: compile_particle_effect is called directly on the text,
    // with no files on disk, and looks up the names the effect uses in this index.
    game_data::GameIndex game;
    // Lists just the material and the unit that the effect names. Another resource named in EFFECT
    // has to be added here, or the compiler refuses the effect before the engine's check gets to
    // see it.
    game.resources = {{"material", "materials/cells"}, {"unit", "units/cube"}};
    // The result is the compiled record itself, as bytes in a string. A mistake in EFFECT would
    // throw here, apart from the check below.
    const std::string effect =
        game_data::compile_particle_effect(game_data::SourceFile("effects/fx.particle_effect", EFFECT), game);
    u32 bad_type = 0;
    // This is the engine's own check, run on the writer's output: it returns null when it accepts
    // the bytes and otherwise a text that says what is wrong. It catches the two sides drifting
    // apart, when the compiler writes a record in a form that the engine does not take.
    const char *error = particle_effect_resource::validate(effect.data(), effect.size(), &bad_type);
    EXPECT_EQ(error, nullptr) << error;
}

// Writes a game once with success, damages its sources and writes again to the same place. The
// second write must fail with the message and leave the first result complete, so a game that ran
// before a bad edit still runs after it.
TEST(GameDataRunTest, AFailedWriteSaysWhyAndLeavesTheOutputAsItWas) {
    TempDirectory folder;
    // The output is a folder of its own here, unlike in the other tests, so that counting its
    // files does not count the sources, which change between the two writes.
    const fs::path source = fs::path(folder.path) / "source", output = fs::path(folder.path) / "game";
    Sources game = yard_game();
    // The yard is written without the sample under it: this game is never started, so it needs no
    // renderer and no boot script. Its own settings.ini stays in for that reason.
    write_sources(source, game);
    fs::create_directories(output);
    ASSERT_EQ(write_game_data(source, output), 0);
    // The content of the database is kept, not just its presence, since a failed write that
    // rewrote it would leave a file of the same name behind.
    const std::string index = read_whole_file(output / "exploded_database.db");
    // Counts every entry below the output folder, folders included: the empty braces are the
    // default iterator that marks the end of the walk.
    const size_t files = size_t(std::distance(fs::recursive_directory_iterator(output), {}));

    // Besides damaging the crate, this adds a sound unit. A writer that stored resources as it
    // compiled them could leave `units/new` behind before it met the error in the crate, and the
    // file count at the end would show it.
    write_sources(source,
                  {{"units/crate.unit", "actors = [\n  { name = \"box\" template = \"dynamic\"\n"
                                        "    shapes = [ { box = [1, 1, 1] template = \"cube\" } ] }\n]\n"},
                   {"units/new.box", "1 1 1 static\n"}});
    // Exit status 1 is the writer's answer to a faulty source, against 0 for success. The check is
    // an EXPECT, so the message and the output are examined even when the status is wrong.
    EXPECT_EQ(write_game_data(source, output), 1);
    EXPECT_NE(
        folder.read("game/stderr.txt")
            .find("write_sample_data: units/crate.unit: line 3: actor `box` names shape template `cube`, "
                  "which physics_properties does not define\n"),
        std::string::npos)
        << folder.read("game/stderr.txt");
    // The database must be the same byte for byte: neither the new unit nor the damaged crate may
    // have reached it.
    EXPECT_EQ(read_whole_file(output / "exploded_database.db"), index);
    // The old files and nothing half-written beside them.
    EXPECT_EQ(size_t(std::distance(fs::recursive_directory_iterator(output), {})), files);
}

// Compiles a configuration with one type of each kind and reads the bytes back with the engine's
// reader, so that writer and reader are tested against each other and not against a stored file.
// The other network cases, in the damaged sources, cover what is refused.
TEST_F(GameDataTest, ANetworkConfigurationHoldsEveryFieldType) {
    TempDirectory folder;
    // The yard is not needed: settings and the configuration make a complete game. The order of
    // `types` matters, because the checks below address them by position and a type can only refer
    // to one that stands before it. `turns` therefore comes after `turn`.
    Sources game = {{"settings.ini", SETTINGS}, {"net.network_config", R"(
types = [
    { name = "flag" type = "BOOL" }
    { name = "count" type = "INT" bits = 11 min = -1000 }
    { name = "speed" type = "FLOAT" bits = 12 min = -5 max = 5 interpolated = true }
    { name = "place" type = "VECTOR3" bits = 16 min = -100 max = 100 }
    { name = "turn" type = "QUATERNION" bits = 32 }
    { name = "what" type = "RESOURCE_ID" }
    { name = "big" type = "UINT64" }
    { name = "mass" type = "PURE" bits = 16 exponent_bits = 6 }
    { name = "force" type = "VECTOR3PURE" bits = 20 exponent_bits = 6 }
    { name = "turns" type = "ARRAY" element = "turn" max_size = 3 }
    { name = "text" type = "STRING" }
]
objects = [ { name = "crate" fields = [ { name = "mass" type = "mass" } { name = "turns" type = "turns" }
                                        { name = "force" type = "force" } ] } ]
messages = [ { name = "say" reliable = false arguments = ["text", "count"] } ]
)"}};
    write_sources(folder.path, game);
    // A fault in the configuration would throw a SourceError here and fail the test with it.
    const std::vector<game_data::Resource> resources = game_data::compile_game(folder.path);
    // Searches by type, since the place of the configuration among the compiled resources is not
    // something to count on.
    const auto r = std::find_if(resources.begin(), resources.end(),
                                [](const game_data::Resource &r) { return r.type == "network_config"; });
    // An assert, because the iterator is followed right after: without a match it points past the
    // end.
    ASSERT_NE(r, resources.end());
    NetworkConfig config(memory_globals::default_allocator());
    char problem[network_config::PROBLEM_SIZE];
    // The reader explains a refusal in `problem`, which is printed only when it returns false. The
    // asserts on this and on the number of types stop the test before it indexes types that were
    // not read.
    ASSERT_TRUE(network_config::read(config, r->bytes.data(), r->bytes.size(), problem)) << problem;
    ASSERT_EQ(config.types.size(), 11u);
    // Counted from 0 in the order they are written: 1 is `count`, 2 `speed`, 7 `mass`, 8 `force`
    // and 9 `turns`. Inserting a type above one of these moves every position after it.
    const NetworkTypeDef *t = config.types.begin();
    EXPECT_EQ(t[1].int_min(), -1000);
    EXPECT_EQ(t[2].interpolated, 1);
    EXPECT_EQ(t[2].max(), 5.0f);
    EXPECT_EQ(t[7].type, PURE);
    EXPECT_EQ(t[7].exp_bits(), 6u);
    EXPECT_EQ(t[8].type, VECTOR3PURE);
    EXPECT_EQ(t[9].type, ARRAY);
    // An array keeps its element type as a position in the same list: 4 is `turn`, the fifth type
    // written. That is why the element has to be defined before the array.
    EXPECT_EQ(t[9].element(), 4u);
    EXPECT_EQ(t[9].max_size(), 3);
    ASSERT_EQ(config.objects.size(), 1u);
    // The object's fields may share names with types: its `mass` field is of the type `mass`.
    // Three fields are written, one of them an array.
    EXPECT_EQ(config.objects[0].field_count, 3u);
    ASSERT_EQ(config.messages.size(), 1u);
    EXPECT_STREQ(config.messages[0].name, "say");
    // `reliable = false` in the source has to arrive as 0. As it is written out, this shows that
    // the member is read and not left at some default of true.
    EXPECT_EQ(config.messages[0].reliable, 0);
}

// What the generator is given for a level: its units' meshes where the level and their nodes place
// them, a shorthand box without a material (no mesh) left out, and the level's sizes.
game_data::NavigationGeneration generated_input;
// Serves as the navigation generator in the two tests below. It keeps the input it was given in
// generated_input, where the test can look at it, and returns three fixed bytes that are easy to
// recognise as the compiled resource. The input goes through a global because the signature leaves
// no room for a pointer to the test. The unnamed string parameter is not used.
std::string take_generation(const game_data::NavigationGeneration &input, std::string &) {
    generated_input = input;
    return "nav";
}

// Checks what the compiler gathers, not what a generator makes of it. The four units cover the
// ways a mesh comes in: imported from an OBJ file, a shorthand box with a material, triangles on a
// scaled node, and a box without a material, which adds nothing. Level and node transforms are
// chosen so that leaving one out moves a corner that is checked.
TEST_F(GameDataTest, ALevelsGeneratedNavigationIsMadeOfItsUnitsMeshesWhereTheyStand) {
    TempDirectory folder;
    write_sources(
        folder.path,
        {{"settings.ini", SETTINGS},
         {"materials/stone.material", "color = [1, 1, 1]\nlayer = \"objects\"\n"},
         {"units/slab.box", "1 2 0.5 static materials/stone\n"},
         {"units/post.box", "1 1 1 static\n"},
         {"units/ramp.unit",
          R"(nodes = [{ name = "root" } { name = "top" parent = "root" position = [0, 0, 2] scale = [3, 3, 3] }]
meshes = [{ name = "face" node = "top" material = "materials/stone"
            triangles = { positions = [[0, 0, 0], [1, 0, 0], [0, 1, 0]] indices = [[0, 1, 2]] } }])"},
         {"meshes/chip.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
         {"units/chip.unit",
          "meshes = [{ name = \"chip\" obj = \"meshes/chip\" material = \"materials/stone\" }]\n"},
         {"levels/yard.level",
          R"(units = [{ unit = "units/chip" position = [1, 1, 0] }
  { unit = "units/slab" position = [10, 0, 0] rotation = [0, 0, 0.7071068, 0.7071068] }
  { unit = "units/ramp" position = [-20, 0, 0] scale = [1, 1, 2] }
  { unit = "units/post" position = [0, 50, 0] }]
navigation = { generate = true entity_radius = 0.3 }
)"}});
    // The generator is set for the whole program and not for one call, so it must be in place
    // before compile_game and taken out after it.
    game_data::set_navigation_generator(take_generation);
    const std::vector<game_data::Resource> resources = game_data::compile_game(folder.path);
    // Back to none at once: one of the damaged sources expects the error about a writer that has
    // no navigation generator, and with this function still set that source would compile.
    game_data::set_navigation_generator(nullptr);
    // The navigation is a resource of its own, of type `navdata`, that carries the name of the
    // level it was made for, as the two checks below confirm. Its bytes are the generator's
    // answer, unchanged.
    const auto r = std::find_if(resources.begin(), resources.end(),
                                [](const game_data::Resource &r) { return r.type == "navdata"; });
    ASSERT_NE(r, resources.end());
    EXPECT_EQ(r->name, "levels/yard");
    EXPECT_EQ(r->bytes, "nav");
    const game_data::NavigationGeneration &in = generated_input;
    // The radius is the one written in the level. The height is not written there, so 2.0 is what
    // the compiler fills in.
    EXPECT_EQ(in.entity_radius, 0.3f);
    EXPECT_EQ(in.entity_height, 2.0f);
    // Asserted because the lines below index from both ends of the list. The sum is 14 triangles
    // of 3 indices, 42 in all. The post would add another 12 triangles if a box without a material
    // counted as a mesh.
    ASSERT_EQ(in.faces.size(), (1u + 12u + 1u) * 3u); // the chip's imported triangle, the slab's box and
                                                      // the ramp's triangle
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    // Walks the corners that the triangles use, not the whole vertex list, so a vertex that no
    // face names cannot widen the bounds. An index counts vertices of three floats, hence f * 3 +
    // k. The bounds start inside out, so the first corner sets both.
    for (unsigned f : in.faces)
        for (int k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], in.vertices[f * 3 + k]);
            high[k] = std::max(high[k], in.vertices[f * 3 + k]);
        }
    // The slab turned a quarter about z spans x 8 to 12 and y -1 to 1; the ramp's triangle, raised
    // 2 m and scaled 3 by its node, then 2 in z by the level, reaches (-17, 0, 4) and (-20, 3, 4).
    const float expected_low[3] = {-20, -1, -0.5f}, expected_high[3] = {12, 3, 4};
    // The tolerance allows for the rounding of 0.7071068 in the slab's quaternion and of the
    // products of the transforms. The lowest z, -0.5, comes from the slab: it is placed at z 0
    // with a half height of 0.5.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(low[k], expected_low[k], 1e-4f) << k;
        EXPECT_NEAR(high[k], expected_high[k], 1e-4f) << k;
    }
    // The ramp's corners, worked through: (1, 0, 0) becomes (3, 0, 0) by the node's scale of 3 and
    // (3, 0, 2) by its position, then (3, 0, 4) by the level's scale of 2 in z and (-17, 0, 4) by
    // the level's position. Applying the level's scale before the node's position would give a z
    // of 2.
    const float ramp[9] = {-20, 0, 4, -17, 0, 4, -20, 3, 4};
    // The first index of the last triangle: with 42 indices this is element 39. It belongs to the
    // ramp because the faces follow the order of the level's units and the post after the ramp
    // adds none.
    const unsigned last = in.faces[in.faces.size() - 3];
    // Reads nine floats in a row from the first corner on, so it also expects the three corners of
    // the triangle to lie one after the other in the vertex list, in the order they are written in
    // the unit.
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(in.vertices[last * 3 + unsigned(k)], ramp[k], 1e-4f) << k;
    // The chip is the first unit of the level and so owns the first triangle. It is only moved, by
    // (1, 1, 0), which turns the corners (0, 0, 0), (1, 0, 0) and (0, 1, 0) of the OBJ file into
    // these.
    const float chip[9] = {1, 1, 0, 2, 1, 0, 1, 2, 0};
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR(in.vertices[in.faces[0] * 3 + unsigned(k)], chip[k], 1e-4f) << k;
}

// Levels nested twice in each other, again and again, place their innermost units 2^depth times:
// the gathering stops at its bounds with the file and line that crossed them.
TEST_F(GameDataTest, NestingThatMultipliesALevelsNavigationInputIsRefused) {
    // Builds an OBJ file of 21845 faces over the same three corners. The faces count towards the
    // bound on triangles although they coincide, so a big input needs only a small file.
    std::string faces;
    for (int i = 0; i < 21845; ++i)
        faces += "f 1 2 3\n";
    // Each case crosses one bound and stays clear of the other. At depth 13 the placed levels
    // would be 2 + 4 + ... + 8192 = 16382, above 4096, and the leaves hold no units. At depth 7
    // they are only 254, but the innermost level is placed 128 times: 128 x 21845 = 2796160
    // triangles, above 2097152. The bound falls at the 97th copy, since 96 copies make 2097120.
    const struct {
        int depth;
        const char *leaf_units, *error;
    } cases[] = {
        {13, "", "takes the navigation past 4096 nested levels placed"},
        {7, "units = [{ unit = \"units/big\" }]\n", "takes the navigation past 2097152 triangles of meshes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        // Written without the yard, so that no other level can ask for navigation and l0 is the
        // only one gathered. `chip` gives l0 a mesh of its own; its 12 triangles do not matter to
        // the bounds.
        Sources game = {
            {"settings.ini", SETTINGS},
            {"materials/stone.material", "color = [1, 1, 1]\nlayer = \"objects\"\n"},
            {"meshes/big.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + faces},
            {"units/big.unit",
             "meshes = [{ name = \"big\" obj = \"meshes/big\" material = \"materials/stone\" }]\n"},
            {"units/chip.box", "1 1 1 static materials/stone\n"}};
        // Makes the levels l0 to l(depth - 1), each of which nests the next one twice. The number
        // of placements doubles with each step although the files stay tiny, and no level lies in
        // itself, so the check for loops does not stop it.
        for (int k = 0; k < c.depth; ++k) {
            const std::string next = "levels/l" + std::to_string(k + 1);
            // Only l0, the outermost, asks for navigation and has a unit. The other levels hold
            // nothing but their two nested ones.
            game["levels/l" + std::to_string(k) + ".level"] =
                std::string(k ? ""
                              : "units = [{ unit = \"units/chip\" }]\nnavigation = { generate = true }\n") +
                "levels = [{ level = \"" + next + "\" } { level = \"" + next + "\" }]\n";
        }
        // The innermost level ends the chain; the last level of the loop above already nests it,
        // so it has to exist in both cases.
        game["levels/l" + std::to_string(c.depth) + ".level"] = c.leaf_units;
        TempDirectory folder;
        write_sources(folder.path, game);
        // With no generator set, the compiler refuses `generate = true` for that reason alone and
        // would not show the bounds being kept. The refusal expected here is thrown before the
        // generator has anything to do.
        game_data::set_navigation_generator(take_generation);
        std::string error;
        // compile_error is not used, since it would add the yard. The exception is caught here so
        // that the generator is taken out again before the checks.
        try {
            game_data::compile_game(folder.path);
        } catch (const game_data::SourceError &e) {
            error = e.message;
        }
        game_data::set_navigation_generator(nullptr);
        // Drops the recorded geometry, so that no input of an earlier compile remains in the
        // global.
        generated_input = {};
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The message must begin with the file of one of these levels. Position 0 is asked for
        // because the text "levels/l" could also occur later in the message.
        EXPECT_EQ(error.find("levels/l"), 0u) << error;
    }
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// Two boxes on the camera's line of sight: the near one red, drawn first, the far one blue.
const char DEPTH_BOOT[] = R"lua(
local Scene = require("scripts/scene")
local World, Vector3 = trw.World, trw.Vector3
local scene, frames = nil, 0

function init()
    scene = Scene.new()
    -- The camera at (23.04, -4, 14) looks along (0, 0.891, -0.453).
    World.spawn_unit(scene.world, "units/near", Vector3(23.04, 4.91, 9.47))
    World.spawn_unit(scene.world, "units/far", Vector3(23.04, 13.82, 4.94))
end

function update(dt)
    scene:update(1 / 30)
    frames = frames + 1
    if frames == 3 then
        print("Depth: saved " .. tostring(scene:save_image("depth.dds")))
        trw.Application.quit()
    end
end

function render() scene:render() end
function shutdown() scene:destroy() end
)lua";

// Fixes the drawing order through the layers: `near` is drawn before `far`, whatever order the
// units are spawned in. Both layers share the depth target that `clear` resets first. Without that
// shared target, the test against the near box's depth could not reject the far box.
const char DEPTH_RENDER_CONFIG[] = R"(
compatible_with = "sample"
shader_libraries = ["shaders/lines"]
global_resources = [
    { name = "output" type = "render_target" width = 320 height = 240 format = "R8G8B8A8" clear_color = [1, 0, 0, 0] }
    { name = "depth" type = "render_target" width = 320 height = 240 format = "DEPTH_STENCIL" }
]
layer_configs = {
    scene = [
        { name = "clear" render_targets = "output" depth_stencil_target = "depth" clear_flags = "SURFACE|DEPTH" }
        { name = "near" render_targets = "output" depth_stencil_target = "depth" }
        { name = "far" render_targets = "output" depth_stencil_target = "depth" }
    ]
}
viewports = { default = { layer_config = "scene" output_rt = "output" } }
)";

// The two boxes lie on one line from the camera: from (23.04, -4, 14) the near one is 10 and the
// far one 20 along the direction given in the script, so both cover the middle of the picture.
// Half sizes of 1 at 10 and 3 at 20 make the far box look the larger one.
TEST(GameDataRunTest, AMaterialWithTheDepthTestHidesWhatLiesBehindItWhateverTheDrawOrder) {
    // The pass without the depth test is the control. It shows that the far box really is drawn
    // over the middle when nothing rejects it; without this pass, a far box that was not drawn at
    // all would look like a working depth test.
    for (const bool depth_test : {true, false}) {
        SCOPED_TRACE(depth_test ? "depth test" : "no depth test");
        TempDirectory folder;
        // The same switch goes into both materials. The render configuration stays the same in
        // both passes, so any difference between the pictures comes from the materials.
        const std::string test = depth_test ? "true" : "false";
        const fs::path source = sample_copy(
            folder,
            {{"scripts/boot.lua", DEPTH_BOOT},
             {"render.render_config", DEPTH_RENDER_CONFIG},
             {"materials/red.material", "color = [1, 0, 0] layer = \"near\" depth_test = " + test},
             {"materials/blue.material", "color = [0, 0, 1] layer = \"far\" depth_test = " + test},
             {"units/near.unit", "meshes = [{ name = \"m\" box = [1, 1, 1] material = \"materials/red\" }]"},
             {"units/far.unit",
              "meshes = [{ name = \"m\" box = [3, 3, 3] material = \"materials/blue\" }]"}});
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        // The script prints the results of save_image, the first of which is the width of the
        // picture. The line therefore shows that the image was saved at its full 320 before the
        // file is read.
        EXPECT_NE(run.log.find("[Lua] Depth: saved 320"), std::string::npos) << run.log;
        const SavedImage image = read_dds(fs::path(folder.path) / "depth.dds");
        // The middle of a 320 x 240 picture, where the camera's line of sight passes through both
        // boxes.
        const std::vector<int> centre = image.rgb(160, 120);
        // Without the test the far box, drawn last, covers the near one.
        EXPECT_EQ(centre[0] > 0 && centre[2] == 0, depth_test)
            << centre[0] << " " << centre[1] << " " << centre[2];
        // The mirror of the check before it: blue must show exactly when the test is off. The two
        // together also reject a middle that is neither colour, such as the cleared background.
        EXPECT_EQ(centre[2] > 0 && centre[0] == 0, !depth_test)
            << centre[0] << " " << centre[1] << " " << centre[2];
    }
}

// The stock sample's render configuration and materials test depth: a box 1 m behind a crate,
// spawned (and so drawn) after it, stays hidden where they overlap.
TEST(GameDataRunTest, TheStockSampleHidesWhatLiesBehindACrate) {
    // Uses the same script as the test above but the sample's own render configuration, and puts
    // both boxes in the layer `objects`. The layers no longer decide the order here, so the order
    // of spawning does.
    TempDirectory folder;
    const fs::path source = sample_copy(
        folder,
        {{"scripts/boot.lua", DEPTH_BOOT},
         {"materials/blue.material", "color = [0, 0, 1] layer = \"objects\" depth_test = true"},
         {"units/near.unit", "meshes = [{ name = \"m\" box = [1, 1, 1] material = \"materials/crate\" }]"},
         {"units/far.unit", "meshes = [{ name = \"m\" box = [3, 3, 3] material = \"materials/blue\" }]"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    const SavedImage image = read_dds(fs::path(folder.path) / "depth.dds");
    const std::vector<int> centre = image.rgb(160, 120);
    // The near box wears the sample's crate material, which need not be a pure red. So this asks
    // for more red than blue and not for a blue of zero; the far box, with no red in its colour,
    // cannot meet it.
    EXPECT_TRUE(centre[0] > 0 && centre[0] > centre[2]) << centre[0] << " " << centre[1] << " " << centre[2];
    // The blue box is larger: it shows round the crate.
    int blue = 0;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const std::vector<int> p = image.rgb(x, y);
            // Counts pixels with blue and no red at all, which is how the far box's material shows
            // when lit. The crate, which must have some red at the centre, is not taken for it.
            blue += p[2] > 0 && p[0] == 0;
        }
    // The control for the check of the centre: the far box was drawn and is visible round the
    // crate, so it was hidden in the middle and not absent. A hundred pixels is far less than its
    // border covers, so small changes of the view do not matter.
    EXPECT_GT(blue, 100);
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A walker's mover falls onto the ground and walks; blocked on the ground it steps up (as a game's
// walk does: the mover lifts only by an upward move), onto a low step but not a wall.
const char MOVER_BOOT[] = R"lua(
local World, Unit, Mover, Vector3 = trw.World, trw.Unit, trw.Mover, trw.Vector3
local world, mover, frames = nil, nil, 0
local function say(format, ...) print(string.format("Walker: " .. format, ...)) end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    World.spawn_unit(world, "units/step", Vector3(2, 0, 0.1))
    World.spawn_unit(world, "units/wall", Vector3(4, 0, 1))
    local walker = World.spawn_unit(world, "units/walker", Vector3(0, 0, 1))
    mover = Unit.set_mover(walker, "feet")
    say("mover of height %.1f", Mover.radius(mover) > 0.3 and 1.8 or 0)
end

function update(dt)
    frames = frames + 1
    local p = Mover.position(mover)
    local step_up = Mover.collides_sides(mover) and Vector3.z(p) < 0.1
    Mover.move(mover, frames <= 20 and Vector3(0, 0, -0.1) or Vector3(0.05, 0, step_up and 0.25 or -0.1), 1 / 30)
    World.update(world, 1 / 30)
    p = Mover.position(mover)
    if frames == 20 then
        say("standing on the ground: %s at height %.2f", tostring(Mover.collides_down(mover)), Vector3.z(p))
    elseif frames == 55 then
        say("on the step at height %.2f", Vector3.z(p))
    elseif frames == 120 then
        say("stopped by the wall: %s before x %.1f", tostring(Mover.collides_sides(mover)), Vector3.x(p) + 0.41)
        trw.Application.quit()
    end
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The numbers follow from half sizes. The step, 0.1 high about z 0.1, has its top at 0.20. The
// wall, 0.5 thick about x 4, has its face at 3.5, and a mover of radius 0.4 stops its centre just
// short of 3.1; the script adds 0.41 to get back to 3.5. From frame 21 to 120 it is asked to walk
// 100 x 0.05 = 5 m, well past the wall.
TEST(GameDataRunTest, AMoverStepsUpOntoALowStepAndStopsAtAWall) {
    TempDirectory folder;
    // The ground comes from the sample copy, with its top at z 0 as placed by the script. The wall
    // is 2 m high, and the script lifts the mover only while it is below 0.1, so once on the step
    // at 0.20 it is not lifted against the wall.
    const fs::path source =
        sample_copy(folder, {{"scripts/boot.lua", MOVER_BOOT},
                             {"units/step.box", "1 1 0.1 static\n"},
                             {"units/wall.box", "0.5 2 1 static\n"},
                             {"units/walker.unit",
                              "movers = [{ name = \"feet\" height = 1.8 radius = 0.4\n"
                              "            collision_filter = \"default\" max_slope_degrees = 45 }]\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The height of 0.20 is read at frame 55, while the mover is above the step, and the position
    // at the wall at frame 120. Changing the speed or the sizes of the boxes means checking that
    // these frames still fall in those places.
    expect_in_order(run.log, {"[Lua] Walker: mover of height 1.8",
                              "[Lua] Walker: standing on the ground: true at height 0.00",
                              "[Lua] Walker: on the step at height 0.20",
                              "[Lua] Walker: stopped by the wall: true before x 3.5"});
}

// A walker whose Flow tells the script what its mover runs into: the ground it stands on (an
// actor's shape) and, walking along +x, a second walker's mover standing in its way.
const char MOVER_EVENTS_BOOT[] = R"lua(
local World, Unit, Mover, Vector3 = trw.World, trw.Unit, trw.Mover, trw.Vector3
local world, mover, other, frames, touched, met = nil, nil, nil, 0, false, false

function walker_touched(unit, normal_z)
    touched = touched or (Vector3.z(Unit.world_position(unit, 1)) < -0.4 and normal_z > 0.9)
end
function walker_met(unit) met = met or math.abs(Vector3.x(Unit.world_position(unit, 1)) - 2) < 0.01 end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    mover = Unit.set_mover(World.spawn_unit(world, "units/walker", Vector3(0, 0, 0.1)), "feet")
    other = Unit.set_mover(World.spawn_unit(world, "units/post", Vector3(2, 0, 0.1)), "feet")
end

function update(dt)
    frames = frames + 1
    Mover.move(mover, Vector3(0.05, 0, -0.1), 1 / 30)
    Mover.move(other, Vector3(0, 0, -0.1), 1 / 30)
    World.update(world, 1 / 30)
    if frames < 60 then return end
    print(string.format("Walker: touched the ground: %s, met the other walker: %s, stopped before it: %s",
                        tostring(touched), tostring(met), tostring(Vector3.x(Mover.position(mover)) < 1.3)))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// Follows an event from the mover through Flow into Lua. The script only sets flags in its two
// functions and prints them after 60 frames, as contacts repeat while the walker stands on the
// ground. Two movers of radius 0.4 touch 0.8 apart, so the walker stops at about x 1.2, below the
// 1.3 tested, although it is asked to go 3 m.
TEST(GameDataRunTest, AMoversFlowNodesTellWhatItRunsInto) {
    TempDirectory folder;
    // The same mover for the walker and the post it meets. It ends in a line break, so the
    // walker's `flow` can be appended as the next member.
    const char *const feet = "movers = [{ name = \"feet\" height = 1.8 radius = 0.4 }]\n";
    // The links carry two things: `out -> in` says when a function is called, and the others
    // supply its arguments. The normal is split first, because the script's function takes a unit
    // and a number and only the z of the normal is wanted. The post has the mover but no Flow, so
    // both calls come from the walker's nodes.
    const fs::path source = sample_copy(
        folder,
        {{"scripts/boot.lua", MOVER_EVENTS_BOOT},
         {"units/post.unit", feet},
         {"units/walker.unit",
          std::string(feet) +
              "flow = { nodes = [{ name = \"hit\" kind = \"Mover Contact Event\" mover = \"feet\" }\n"
              "                  { name = \"met\" kind = \"Mover Pair Event\" mover = \"feet\" }\n"
              "                  { name = \"normal_z\" kind = \"Split Vector3\" }\n"
              "                  { name = \"touched\" kind = \"Call Lua Function\" function = "
              "\"walker_touched\"\n"
              "                    arguments = [\"unit\", \"float\"] }\n"
              "                  { name = \"tell\" kind = \"Call Lua Function\" function = \"walker_met\"\n"
              "                    arguments = [\"unit\"] }]\n"
              "         links = [\"hit.out -> touched.in\", \"hit.other_unit -> touched.arg1\",\n"
              "                  \"hit.normal -> normal_z.v\", \"normal_z.z -> touched.arg2\",\n"
              "                  \"met.out -> tell.in\", \"met.other_unit -> tell.arg1\"] }\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The script recognises the ground by its height of -0.5 and a normal that points up, and the
    // other walker by its x of 2. So `true` also means that the right unit came through as the
    // argument.
    expect_in_order(run.log, {"[Lua] Walker: touched the ground: true, met the other walker: true, stopped "
                              "before it: true"});
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A lamp hangs by its ball joint from a point of the world above it; one without the joint falls.
const char JOINT_BOOT[] = R"lua(
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, lamp, loose, frames = nil, nil, nil, 0

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    lamp = World.spawn_unit(world, "units/lamp", Vector3(0, 0, 2))
    loose = World.spawn_unit(world, "units/loose", Vector3(3, 0, 2))
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames < 90 then return end
    print(string.format("Lamp: hangs at %.2f, the loose one lies at %.2f", Vector3.z(Unit.world_position(lamp, 1)),
        Vector3.z(Unit.world_position(loose, 1))))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The joint names a single actor, so its other end is the world. With both positions at [0, 0, 1]
// the anchor lies 1 m above where the lamp is spawned, and the lamp starts at rest right below it,
// so it should not move from 2.00. The loose one shows what happens without the joint: it falls
// 1.8 m and rests on its half height, 0.20, well within the 90 frames.
TEST(GameDataRunTest, AUnitsBallJointHoldsItsActorToTheWorld) {
    TempDirectory folder;
    // Shared by both units, so the joint is the only difference between them.
    const char *const actor =
        "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [0.2, 0.2, 0.2] }] }]\n";
    const fs::path source = sample_copy(
        folder, {{"scripts/boot.lua", JOINT_BOOT},
                 {"units/loose.unit", actor},
                 {"units/lamp.unit", std::string(actor) +
                                         "joints = [{ name = \"rope\" first_actor = \"box\"\n"
                                         "  first_position = [0, 0, 1] second_position = [0, 0, 1] }]\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // Two decimals are compared, so the lamp may not sag or swing by as much as a centimetre.
    EXPECT_NE(run.log.find("[Lua] Lamp: hangs at 2.00, the loose one lies at 0.20"), std::string::npos)
        << run.log;
}

// Physics scene bodies held by joints of several kinds: fixed to the world, on a leash of 0.5, sliding
// along x up to a limit of 1 (a prismatic and a D6 joint), and one without a joint that falls.
const char SCENE_BOOT[] = R"lua(
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, units, frames = nil, {}, 0
local NAMES = {"fixed", "leash", "slider", "d6", "loose"}

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    for i, name in ipairs(NAMES) do
        units[name] = World.spawn_unit(world, "units/" .. name, Vector3(0, 3 * i, 2))
        Unit.apply_initial_actor_velocities(units[name], true)
    end
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames < 90 then return end
    for _, name in ipairs(NAMES) do
        local p = Unit.world_position(units[name], 1)
        print(string.format("Scene: %s at x %.1f z %.1f, %d actors", name, Vector3.x(p), Vector3.z(p),
            Unit.num_actors(units[name])))
    end
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// Every unit has the same weight and differs in its joint and its starting speed. They are spawned
// 3 m apart in y so that they cannot touch. With 3 m/s for the 90 frames of 1/60 s a free slider
// would get 4.5 m far, so reading x 1.0 means that its limit stopped it.
TEST(GameDataRunTest, PhysicsSceneBodiesKeepToTheirJointsOfEachKind) {
    TempDirectory folder;
    // Builds the text of a unit from the parts that vary. `body` adds members to the weight, and
    // `joint` gives the type and the limits. The joint names only a first body, which ties the
    // weight to the world.
    const auto scene = [](const std::string &body, const std::string &joint) {
        // Friction is zero, so that only the joints and the ground decide where a weight ends up.
        // With an empty `joint` the whole `joints` member is left out, which gives the loose body.
        return "physics_scene = {\n materials = [{ name = \"ice\" static_friction = 0 dynamic_friction = 0 "
               "}]\n"
               " bodies = [{ name = \"weight\" mass = 2 " +
               body + " shapes = [{ box = [0.2, 0.2, 0.2] material = \"ice\" }] }]\n" +
               (joint.empty() ? "" : " joints = [{ name = \"j\" first_body = \"weight\" " + joint + " }]\n") +
               "}\n";
    };
    // The D6 joint repeats the slider in its general form: of its six motions only the first,
    // along x, is limited, and the five others are locked. It must therefore end where the
    // prismatic joint does. The velocities are applied by the script's call after spawning.
    const fs::path source = sample_copy(
        folder,
        {{"scripts/boot.lua", SCENE_BOOT},
         {"units/fixed.unit", scene("", "type = \"fixed\"")},
         {"units/leash.unit", scene("", "type = \"distance\" max_distance = 0.5")},
         {"units/slider.unit", scene("velocity = [3, 0, 0]", "type = \"prismatic\" limits = [-1, 1]")},
         {"units/d6.unit", scene("velocity = [3, 0, 0]",
                                 "type = \"d6\" linear_limit = 1\n motions = [\"limited\", \"locked\", "
                                 "\"locked\", \"locked\", \"locked\", \"locked\"]")},
         {"units/loose.unit", scene("", "")}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The leash lets the weight fall by its 0.5, from 2 to 1.5, and the loose weight lies on the
    // ground at its half height of 0.2. The slider and the D6 stay at z 2.0, as their joints do
    // not let them fall. Only the first line spells out the number of actors; it shows that a
    // scene body counts as an actor of its unit.
    expect_in_order(run.log, {"[Lua] Scene: fixed at x 0.0 z 2.0, 1 actors",
                              "[Lua] Scene: leash at x 0.0 z 1.5", "[Lua] Scene: slider at x 1.0 z 2.0",
                              "[Lua] Scene: d6 at x 1.0 z 2.0", "[Lua] Scene: loose at x 0.0 z 0.2"});
}

// A level's scatter brush puts its posts where it was written once an observer comes near, and
// takes them away when it leaves.
const char SCATTER_BOOT[] = R"lua(
local World, Scatter, Vector3 = trw.World, trw.ScatterSystem, trw.Vector3
local world, scatter, observer, baseline, frames = nil, nil, nil, 0, 0
local function say(format, ...) print(string.format("Scatter: " .. format, ...)) end

function init()
    world = trw.Application.new_world()
    World.load_level(world, "levels/field")
    baseline = World.num_units(world)
    scatter = World.scatter_system(world)
    observer = Scatter.make_observer(scatter, Vector3(100, 100, 0))
end

function update(dt)
    World.update(world, 1 / 30)
    frames = frames + 1
    if frames == 2 then
        say("posts with the observer far: %d", World.num_units(world) - baseline)
        Scatter.move_observer(scatter, observer, Vector3(12, 10, 0))
    elseif frames == 6 then
        say("posts with the observer near: %d", World.num_units(world) - baseline)
        local xs = {}
        for _, unit in ipairs(World.units(world)) do
            local p = trw.Unit.world_position(unit, 1)
            if Vector3.y(p) == 10 then xs[#xs + 1] = string.format("%.0f", Vector3.x(p)) end
        end
        table.sort(xs)
        say("at x %s", table.concat(xs, " "))
        Scatter.move_observer(scatter, observer, Vector3(12, 60, 0))
    elseif frames == 12 then
        say("posts after the observer left: %d", World.num_units(world) - baseline)
        trw.Application.quit()
    end
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The observer moves through three places. From (100, 100, 0) all posts are out of reach. At (12,
// 10, 0) the farthest is about 2.2 away, within the spawn distance of 6. At (12, 60, 0) they are
// 50 away, beyond the 9 at which they go. The script lets a few frames pass after each move before
// it counts.
TEST(GameDataRunTest, ALevelsScatterSpawnsNearAnObserverAndGoesWhenItLeaves) {
    TempDirectory folder;
    // The distance at which a post goes must not be less than the one at which it appears; the
    // compiler refuses that. The third placement is turned, and the script still expects it at its
    // x of 14, so the rotation must not move it.
    const fs::path source =
        sample_copy(folder, {{"scripts/boot.lua", SCATTER_BOOT},
                             {"units/post.box", "0.2 0.2 1 static\n"},
                             {"levels/field.level",
                              "scatter = [{ unit = \"units/post\" spawn_distance = 6 unspawn_distance = 9\n"
                              " placements = [{ position = [10, 10, 1] } { position = [12, 10, 1] }\n"
                              "               { position = [14, 10, 1] rotation = [0, 0, 1, 0] }] }]\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The counts leave out what the level holds without the scatter, as the script subtracts the
    // number of units from right after loading. The positions show that the posts stand where the
    // brush put them, and the last line that all of them are taken away again.
    expect_in_order(run.log,
                    {"[Lua] Scatter: posts with the observer far: 0",
                     "[Lua] Scatter: posts with the observer near: 3", "[Lua] Scatter: at x 10 12 14",
                     "[Lua] Scatter: posts after the observer left: 0"});
}

// A unit's Flow calls the boot script when the unit spawns and on the events the script names.
const char FLOW_EVENTS_BOOT[] = R"lua(
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, bell

function bell_spawned() print("Bell: spawned") end
function bell_rung() print("Bell: rung") end
function bell_gone() print("Bell: gone") end

function init()
    world = trw.Application.new_world()
    bell = World.spawn_unit(world, "units/bell", Vector3(0, 0, 0))
    print("Bell: ringing")
    Unit.flow_event(bell, "ring")
    Unit.flow_event(bell, "toll")
    Unit.flow_event(bell, "ring")
    World.destroy_unit(world, bell)
    print("Bell: done")
    trw.Application.quit()
end

function update(dt) end
function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// A level's Flow calls the boot script when the script says the level is loaded and on an event it
// names.
const char LEVEL_FLOW_BOOT[] = R"lua(
local World, Level = trw.World, trw.Level
local world

function yard_loaded() print("Yard: loaded") end
function gate_opened() print("Yard: gate opened") end

function init()
    world = trw.Application.new_world()
    local level = World.load_level(world, "levels/yard")
    Level.trigger_level_loaded(level)
    Level.trigger_event(level, "gate")
    print("Yard: done")
    trw.Application.quit()
end

function update(dt) end
function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The script defines the functions as globals, since Flow finds them by the names the level gives.
// Both events are triggered by the script itself: loading the level does not call `yard_loaded`,
// the call to trigger_level_loaded does.
TEST(GameDataRunTest, ALevelsFlowCallsTheScriptOnItsEvents) {
    TempDirectory folder;
    const fs::path source = sample_copy(
        folder,
        {{"scripts/boot.lua", LEVEL_FLOW_BOOT},
         {"levels/yard.level", "flow_events = { level_loaded = \"yard_loaded\" gate = \"gate_opened\" }\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // "done" is printed right after the two triggers, so its place at the end shows that each
    // function ran inside its trigger and not some frames later.
    expect_in_order(run.log, {"[Lua] Yard: loaded", "[Lua] Yard: gate opened", "[Lua] Yard: done"});
}

// `unit_spawned` and `unit_unspawned` come from spawning and destroying the unit, and `ring` from
// the script's flow_event calls. The game quits in `init`, so everything has to happen within the
// calls themselves and no update is needed.
TEST(GameDataRunTest, AUnitsFlowCallsTheScriptOnItsSpawnAndNamedEvents) {
    TempDirectory folder;
    // The names on the left are events and those on the right are global functions of the boot
    // script. A change of one side needs the other: FLOW_EVENTS_BOOT defines all three functions.
    const fs::path source = sample_copy(
        folder, {{"scripts/boot.lua", FLOW_EVENTS_BOOT},
                 {"units/bell.unit", "flow_events = { unit_spawned = \"bell_spawned\" ring = \"bell_rung\"\n"
                                     "               unit_unspawned = \"bell_gone\" }\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // "toll" has no node: nothing happens.
    expect_in_order(run.log, {"[Lua] Bell: spawned", "[Lua] Bell: ringing", "[Lua] Bell: rung",
                              "[Lua] Bell: rung", "[Lua] Bell: gone", "[Lua] Bell: done"});
    // Sending an event that the unit does not know must also leave no error in the log; the order
    // of the lines alone would not show that.
    EXPECT_EQ(run.log.find("rror"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The camera looks straight down onto the top of a textured box.
const char TEXTURE_BOOT[] = R"lua(
local World, Unit, Vector3, Quaternion = trw.World, trw.Unit, trw.Vector3, trw.Quaternion
local world, camera, viewport, environment, frames = nil, nil, nil, nil, 0

function init()
    world = trw.Application.new_world("textured")
    World.spawn_unit(world, "units/tiled", Vector3(0, 0, 0))
    local eye = World.spawn_unit(world, "units/camera", Vector3(0, 0, 5), Quaternion(Vector3(1, 0, 0), -math.pi / 2))
    camera = Unit.camera(eye, "camera")
    viewport = trw.Application.create_viewport(world, "default")
    environment = World.create_shading_environment(world, "environments/sun")
end

function update(dt)
    World.update(world, 1 / 30)
    frames = frames + 1
    if frames == 3 then
        trw.Application.save_render_target("output", "textured.dds")
        trw.Application.quit()
    end
end

function render() trw.Application.render_world(world, camera, viewport, environment) end
function shutdown()
    World.destroy_shading_environment(world, environment)
    trw.Application.destroy_viewport(world, viewport)
    trw.Application.release_world(world)
end
)lua";

// The frame TEXTURE_BOOT saves of the unit "units/tiled" with material "materials/tiles" (and any
// other sources), seen from above: x -1 to 1 spans about 110 pixels either side of the centre.
SavedImage seen_from_above(const TempDirectory &folder, const Sources &sources) {
    // Copied because the caller's sources are constant and the boot script is added to them. The
    // caller supplies the unit and the material; camera, environment and renderer come from the
    // sample copy.
    Sources game = sources;
    game["scripts/boot.lua"] = TEXTURE_BOOT;
    const fs::path source = sample_copy(folder, game);
    // EXPECT and not ASSERT: a fatal assertion returns from the function without a value, which
    // does not compile in one that returns an image. The callers check the width of the image
    // themselves before they read pixels.
    EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    SavedImage image = read_dds(fs::path(folder.path) / "textured.dds");
    // Prints the engine's log with the failure, which the caller no longer has. The width also
    // guards the scale that the tests count on, about 110 pixels to a unit from the centre at 160.
    EXPECT_EQ(image.width, 320u) << run.log;
    return image;
}

// The texture repeats every unit of a box's x: red on [0, 0.5), blue on [0.5, 1). A square of two
// triangles whose texture coordinates run backwards along x, over the texture once, written as
// triangles or imported from an OBJ file, shows them the other way round.
TEST(GameDataRunTest, APngTexturesAMaterialTexelByTexel) {
    // Tests one texture on the three sources of texture coordinates: those a box gets by itself,
    // those written with the triangles, and those imported from an OBJ file. The last two describe
    // the same square, so they must look the same.
    const std::vector<int> RED = {255, 0, 0}, BLUE = {0, 0, 255};
    // `left` and `right` are the colours expected 40 pixels either side of the centre, about 0.36
    // units. On the square, u falls from 0.99 at x -1 to 0.01 at x 1, so on the left it is about
    // 0.5 + 0.49 x 0.36 = 0.68, in the blue half, and on the right about 0.32, in the red one. The
    // values 0.99 and 0.01 stay off the edge where a repeating texture starts again.
    const struct {
        const char *unit;
        std::vector<int> left, right;
    } cases[] = {
        {"meshes = [{ name = \"top\" box = [1, 1, 1] material = \"materials/tiles\" }]\n", RED, BLUE},
        {"meshes = [{ name = \"top\" material = \"materials/tiles\" triangles = {\n"
         "  positions = [[-1, -1, 1], [1, -1, 1], [-1, 1, 1], [1, 1, 1]]\n"
         "  uvs = [[0.99, 0], [0.01, 0], [0.99, 1], [0.01, 1]] indices = [[0, 1, 2], [2, 1, 3]] } }]\n",
         BLUE, RED},
        {"meshes = [{ name = \"top\" material = \"materials/tiles\" obj = \"meshes/quad\" }]\n", BLUE, RED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        TempDirectory folder;
        // The picture is passed with its length, less the zero that ends the literal, because a
        // PNG file contains zero bytes and a plain conversion to a string would stop at the first.
        // The OBJ file is written in every case, though only the last one refers to it. Its single
        // face has four corners, so the import also has to divide it into triangles.
        const SavedImage image = seen_from_above(
            folder, {{"textures/red_blue.png", std::string(RED_BLUE_PNG, sizeof RED_BLUE_PNG - 1)},
                     {"materials/tiles.material",
                      "color = [1, 1, 1] layer = \"objects\" texture = \"textures/red_blue\"\n"},
                     {"units/tiled.unit", c.unit},
                     {"meshes/quad.obj", "# a square over the texture once, backwards along x\n"
                                         "v -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
                                         "vt 0.99 0\nvt 0.01 0\nvt 0.99 1\nvt 0.01 1\n"
                                         "vn 0 0 1\nf 1/1/1 2/2/1 4/4/1 3/3/1\n"}});
        // Stops before the pixels are read if the picture did not come out, since seen_from_above
        // can only record its failures and go on.
        ASSERT_EQ(image.width, 320u);
        // Lit, each texel's own channel stays high and the others 0.
        for (const auto &[x, want] : {std::pair{160 - 40, c.left}, {160 + 40, c.right}}) {
            // Lighting changes how bright a texel is but not which channels it has. So the wanted
            // channel only has to be above 150 and the other two must be exactly 0, which also
            // rules out a blend of red and blue.
            const std::vector<int> got = image.rgb(u32(x), 120);
            for (u32 k = 0; k < 3; ++k)
                EXPECT_TRUE(want[k] ? got[k] > 150 : got[k] == 0)
                    << x << ": " << got[0] << " " << got[1] << " " << got[2];
        }
    }
}

// A triangle mesh seen from above: its one triangle covers the left of the frame's middle row, not
// the right.
TEST(GameDataRunTest, ATriangleMeshDrawsItsTriangles) {
    // Seen from above the triangle has its corners at (-1, -1), (1, -1) and (-1, 1), so its long
    // side runs along x + y = 0. On the middle row, y 0, it covers x from -1 to 0. Half a unit is
    // 55 pixels at this scale, which puts one sample well inside and the other well outside.
    TempDirectory folder;
    const SavedImage image = seen_from_above(
        folder, {{"materials/tiles.material", "color = [1, 0, 0] layer = \"objects\"\n"},
                 {"units/tiled.unit",
                  "meshes = [{ name = \"top\" material = \"materials/tiles\" triangles = {\n"
                  "  positions = [[-1, -1, 1], [1, -1, 1], [-1, 1, 1]] indices = [[0, 1, 2]] } }]\n"}});
    ASSERT_EQ(image.width, 320u);
    // x -0.5 and 0.5 on the row through y 0.
    const std::vector<int> inside = image.rgb(160 - 55, 120), outside = image.rgb(160 + 55, 120);
    // The material is pure red and has no texture, so the lit triangle has no green or blue. The
    // red only has to pass 100, as the light dims it.
    EXPECT_TRUE(inside[0] > 100 && inside[1] == 0 && inside[2] == 0)
        << inside[0] << " " << inside[1] << " " << inside[2];
    // The triangle's colour must not be found on the other side. What is there instead is left
    // open, so the test does not depend on the background.
    EXPECT_FALSE(outside[0] > 100 && outside[1] == 0 && outside[2] == 0)
        << outside[0] << " " << outside[1] << " " << outside[2];
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The crate's Flow calls a function of the boot script when the crate first touches the ground.
const char CONTACT_BOOT[] = R"lua(
local World, Unit, Vector3 = trw.World, trw.Unit, trw.Vector3
local world, crate, frames, landings = nil, nil, 0, 0

function crate_landed()
    landings = landings + 1
    if landings == 1 then
        local z = Vector3.z(Unit.world_position(crate, 1))
        print("Contact: the crate landed on the ground: " .. tostring(math.abs(z - 0.5) < 0.2))
    end
end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    crate = World.spawn_unit(world, "units/falling", Vector3(0, 0, 3))
end

function update(dt)
    World.update(world, 1 / 60)
    frames = frames + 1
    if frames == 30 then print("Contact: landings before the crate reached the ground: " .. landings) end
    if frames < 120 then return end
    print(string.format("Contact: landed: %s", tostring(landings > 0)))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The crate falls from 3 to its resting height of 0.5. At frame 30, half a second, it has come
// about 1.2 m down, so no contact may have been reported yet; a landing counted there would mean
// that the event fires without a touch. The script looks at the height in the first call only,
// since a bounce can cause more.
TEST(GameDataRunTest, AnActorsOrSceneBodysContactFiresItsFlowEventIntoTheBootScript) {
    // The same box as an actor and as a body of the unit's physics scene.
    const char *const units[] = {
        "actors = [{ name = \"box\" template = \"dynamic\" on_contact_enter = \"crate_landed\"\n"
        "            shapes = [{ box = [0.5, 0.5, 0.5] }] }]\n",
        "physics_scene = { bodies = [{ name = \"box\" mass = 1 on_contact_enter = \"crate_landed\"\n"
        "                              shapes = [{ box = [0.5, 0.5, 0.5] }] }] }\n"};
    // Both forms name the same Lua function and have the same box, so one script and one list of
    // lines serve for them. The unit itself is the trace that tells the two passes apart.
    for (const char *unit : units) {
        SCOPED_TRACE(unit);
        TempDirectory folder;
        const fs::path source =
            sample_copy(folder, {{"scripts/boot.lua", CONTACT_BOOT}, {"units/falling.unit", unit}});
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        // A fall of 2.5 m takes about 43 frames of 1/60 s.
        expect_in_order(run.log, {"[Lua] Contact: landings before the crate reached the ground: 0",
                                  "[Lua] Contact: the crate landed on the ground: true",
                                  "[Lua] Contact: landed: true"});
    }
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// The stock sample's renderer with the sun's cascaded shadow map drawn first: a resource generator
// named by a layer renders the casters of the view into the shadow target. Nothing reads the map
// yet; the run shows that the generator, the casters' context and the light variable load and play.
const char SHADOW_RENDER_CONFIG[] = R"(
compatible_with = "sample"
shader_libraries = ["shaders/lines"]
global_resources = [
    { name = "output" type = "render_target" width = 320 height = 240 format = "R8G8B8A8"
      clear_color = [1, 0.55, 0.75, 0.95] }
    { name = "shadow_map" type = "render_target" width = 256 height = 256 format = "SHADOW_MAP" }
]
resource_generators = {
    sun_shadows = { modifiers = [
        { type = "cascaded_shadow_mapping" light_direction = "light_direction"
          slices = [{ output = "shadow_map" depth_start = 0.1 depth_end = 60 viewport = [0, 0, 1, 1]
                      expose_world_to_shadow = "world_to_shadow" }] }
    ] }
}
layer_configs = {
    scene = [
        { name = "shadows" resource_generator = "sun_shadows" }
        { name = "clear" render_targets = "output" clear_flags = "SURFACE" }
        { name = "ground" render_targets = "output" }
        { name = "objects" render_targets = "output" }
    ]
}
viewports = { default = { layer_config = "scene" output_rt = "output" } }
)";

// Plays the sample's own boot script, so the lines expected are the sample's. What is tested is
// that the game still runs to its end and saves its image with the shadow pass in front; the
// shadows themselves are not looked at.
TEST(GameDataRunTest, TheSamplePlaysOnWithACascadedShadowGeneratorAndShadowCasters) {
    TempDirectory folder;
    // Material and mesh both have to ask for shadows here, `shadow_caster` in the one and
    // `cast_shadows` in the other. The crate becomes a .unit to carry this, which makes
    // sample_copy remove the sample's units/crate.box. Its half size of 0.5 and its dynamic actor
    // are kept, as the height of 1.50 expected below depends on them.
    const fs::path source = sample_copy(
        folder,
        {{"render.render_config", SHADOW_RENDER_CONFIG},
         {"materials/crate.material", "color = [0.8, 0.5, 0.2] layer = \"objects\" shadow_caster = true\n"},
         {"units/crate.unit",
          "meshes = [{ name = \"box\" box = [0.5, 0.5, 0.5] material = \"materials/crate\" cast_shadows = "
          "true }]\n"
          "actors = [{ name = \"box\" template = \"dynamic\" shapes = [{ box = [0.5, 0.5, 0.5] }] }]\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // With a half size of 0.5, a crate that lies on another one has its centre at 1 + 0.5 = 1.50.
    // This shows that the physics are not disturbed by the new form of the unit.
    expect_in_order(run.log, {"[Lua] Sample game: crate 2 rests at height 1.50",
                              "[Lua] Sample game: image sample_game.dds of 320 x 240"});
    // Checked apart from the exit status, so that a crash written to the log is noticed as well.
    EXPECT_EQ(run.log.find("Crash"), std::string::npos) << run.log;
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A cart entity with a wheel linked to it, spawned at x = 10; the cart has a debug name, tags and
// data.
const char ENTITY_BOOT[] = R"lua(
local World, EntityManager, TransformComponent, Vector3 = trw.World, trw.EntityManager, trw.TransformComponent, trw.Vector3
local TagComponent, DataComponent = trw.TagComponent, trw.DataComponent
local world

function init()
    world = trw.Application.new_world()
    local cart = EntityManager.spawn(world, "entities/cart", Vector3(10, 0, 0))
    local transforms = EntityManager.transform_component(world)
    local wheels = TransformComponent.children(transforms, cart)
    local p = TransformComponent.world_position(transforms, wheels[1])
    print(string.format("Entities: the cart has %d wheel, at (%.1f, %.1f, %.1f)", #wheels, Vector3.x(p), Vector3.y(p),
        Vector3.z(p)))
    local tags, data = EntityManager.tag_component(world), EntityManager.data_component(world)
    local instance = DataComponent.instances(data, cart)
    local color = { DataComponent.get_property(data, cart, instance, "color") }
    print(string.format("Entities: %s, wooden %s, wheel wooden %s, health %.1f, alive %s, label %s, speed %.1f, "
        .. "color %d values", EntityManager.debug_name(cart), tostring(TagComponent.has_tag(tags, cart, "wooden")),
        tostring(TagComponent.has_tag(tags, wheels[1], "wooden")),
        DataComponent.get_property(data, cart, instance, "health"),
        tostring(DataComponent.get_property(data, cart, instance, "alive")),
        DataComponent.get_property(data, cart, instance, "label"),
        DataComponent.get_property(data, cart, instance, "stats.speed"), #color))
    trw.Application.quit()
end

function update(dt) end
function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The wheel's place is relative to its parent: the cart is spawned at (10, 0, 0) and the wheel's
// own position is (1, 0, 0.5), which makes (11, 0, 0.5) in the world. A wheel that was spawned
// without its link would not be among the cart's children, and the script would find none.
TEST(GameDataRunTest, AnEntityResourceSpawnsItsEntitiesWithLinkedTransformsNamesTagsAndData) {
    TempDirectory folder;
    // The nested table `stats` is read back under the path "stats.speed", and the list `color`
    // comes back as three separate results, which the script collects in a table to count them.
    // The parent has to be written before the entity that names it.
    const fs::path source = sample_copy(
        folder,
        {{"scripts/boot.lua", ENTITY_BOOT},
         {"entities/cart.entity",
          "entities = [\n"
          "    { name = \"cart\" transform = {} debug_name = \"the cart\" tags = [\"vehicle\", \"wooden\"]\n"
          "      data = { health = 5 alive = true label = \"oak\" color = [1, 0, 0.5] stats = { speed = 2 } "
          "} }\n"
          "    { name = \"wheel\" parent = \"cart\" transform = { position = [1, 0, 0.5] } }\n"
          "]\n"}});
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // The wheel has no tags of its own and must not show those of its parent, hence `wheel wooden
    // false`. The values cover the kinds that entity data can hold here: a number, a boolean, a
    // string, a list of numbers and a nested table.
    expect_in_order(run.log,
                    {"[Lua] Entities: the cart has 1 wheel, at (11.0, 0.0, 0.5)",
                     "[Lua] Entities: the cart, wooden true, wheel wooden false, health 5.0, alive true, "
                     "label oak, speed 2.0, color 3 values"});
}

} // namespace
} // namespace tarrowen::test

namespace tarrowen::test {
namespace {

// A car settles on its suspension, then drives forward with the accelerator down.
const char CAR_BOOT[] = R"lua(
local World, Unit, Vehicle, Vector3 = trw.World, trw.Unit, trw.Vehicle, trw.Vector3
local world, car, vehicle, frames, start = nil, nil, nil, 0, nil
local function say(format, ...) print(string.format("Car: " .. format, ...)) end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    car = World.spawn_unit(world, "units/car", Vector3(0, 0, 1))
    vehicle = Unit.vehicle(car)
    say("a vehicle of %d wheels", Vehicle.num_wheels(vehicle))
end

function update(dt)
    frames = frames + 1
    if frames == 60 then
        -- Math values live for the frame: keep the number.
        local p = Unit.world_position(car, 1)
        start = Vector3.y(p)
        -- On its body the chassis would lie at 0.3; the wheels hold it higher.
        say("settled on its wheels: %s", tostring(Vector3.z(p) > 0.4 and Vector3.z(p) < 1))
    end
    if frames == 61 then Vehicle.set_gear(vehicle, 2) end -- first gear: the box starts in neutral
    if frames > 60 then Vehicle.set_accelerator(vehicle, 1) end
    World.update(world, 1 / 60)
    if frames < 240 then return end
    local moved = Vector3.y(Unit.world_position(car, 1)) - start
    say("drove forward: %s", tostring(moved > 2 and Vehicle.forward_speed(vehicle) > 1))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// The suspension's rays see only what is in none of the car's own groups: the car is in a group
// of its own.
const char CAR_PHYSICS[] = R"(
collision_groups = ["world", "vehicles"]
materials = [{ name = "default" }]
shapes = [
    { name = "default" groups = ["world"] }
    { name = "chassis" groups = ["vehicles"] collides_with = ["world"] }
    // Wheels are drawn by the vehicle's suspension, not simulated as bodies.
    { name = "wheel" groups = ["vehicles"] simulation = false scene_query = false contacts = false }
]
actors = [
    { name = "dynamic" dynamic = true mass = 1 linear_damping = 0.01 angular_damping = 0.05 }
    { name = "static" }
]
filters = [{ name = "default" }]
tires = [{ name = "normal" friction = [1.5] }]
)";

// The order of the wheels has a meaning: front left, front right, rear left, rear right. The wheel
// shapes repeat the positions of their nodes, so moving a wheel means changing both. Their
// undersides are at -0.3 - 0.35 = -0.65 and that of the chassis is at -0.3, so a car on its wheels
// has its root clearly above 0.4, where one lying on its body would be at 0.3. The script's test
// for having settled uses that gap.
const char CAR_UNIT[] = R"(
nodes = [
    { name = "root" }
    { name = "wheel_fl" parent = "root" position = [-0.8, 1.2, -0.3] }
    { name = "wheel_fr" parent = "root" position = [0.8, 1.2, -0.3] }
    { name = "wheel_rl" parent = "root" position = [-0.8, -1.2, -0.3] }
    { name = "wheel_rr" parent = "root" position = [0.8, -1.2, -0.3] }
]
actors = [{ name = "body" template = "dynamic" shapes = [
    { box = [0.9, 2, 0.3] template = "chassis" }
    { box = [0.15, 0.35, 0.35] node = "wheel_fl" position = [-0.8, 1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "wheel_fr" position = [0.8, 1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "wheel_rl" position = [-0.8, -1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "wheel_rr" position = [0.8, -1.2, -0.3] template = "wheel" }
] }]
vehicles = [{ name = "car" chassis_actor = "body" mass = 800 wheels = [
    { node = "wheel_fl" tire = "normal" } { node = "wheel_fr" tire = "normal" }
    { node = "wheel_rl" tire = "normal" } { node = "wheel_rr" tire = "normal" }
] }]
)";

// Six wheels, three a side: a tank's, or as a car's, its first four driven and the last two rolling
// along.
const char TANK_UNIT[] = R"(
nodes = [
    { name = "root" }
    { name = "l1" parent = "root" position = [-0.8, 1.2, -0.3] } { name = "r1" parent = "root" position = [0.8, 1.2, -0.3] }
    { name = "l2" parent = "root" position = [-0.8, 0, -0.3] } { name = "r2" parent = "root" position = [0.8, 0, -0.3] }
    { name = "l3" parent = "root" position = [-0.8, -1.2, -0.3] } { name = "r3" parent = "root" position = [0.8, -1.2, -0.3] }
]
actors = [{ name = "body" template = "dynamic" shapes = [
    { box = [0.9, 2, 0.3] template = "chassis" }
    { box = [0.15, 0.35, 0.35] node = "l1" position = [-0.8, 1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "r1" position = [0.8, 1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "l2" position = [-0.8, 0, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "r2" position = [0.8, 0, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "l3" position = [-0.8, -1.2, -0.3] template = "wheel" }
    { box = [0.15, 0.35, 0.35] node = "r3" position = [0.8, -1.2, -0.3] template = "wheel" }
] }]
vehicles = [{ name = "tank" type = "tank" chassis_actor = "body" mass = 800 wheels = [
    { node = "l1" tire = "normal" } { node = "r1" tire = "normal" } { node = "l2" tire = "normal" }
    { node = "r2" tire = "normal" } { node = "l3" tire = "normal" } { node = "r3" tire = "normal" }
] }]
)";

// A tank of six wheels, three a side, driven by its thrusts: both ahead, then the left alone.
const char TANK_BOOT[] = R"lua(
local World, Unit, Vehicle, Vector3 = trw.World, trw.Unit, trw.Vehicle, trw.Vector3
local world, tank, vehicle, frames, start = nil, nil, nil, 0, nil
local function say(format, ...) print(string.format("Tank: " .. format, ...)) end

function init()
    world = trw.Application.new_world()
    World.spawn_unit(world, "units/ground", Vector3(0, 0, -0.5))
    -- At the ground's near edge: it drives some 10 m.
    tank = World.spawn_unit(world, "units/tank", Vector3(0, -8, 1))
    vehicle = Unit.vehicle(tank)
    say("tank physics: %s, %d wheels", tostring(Vehicle.has_tank_physics(vehicle)), Vehicle.num_wheels(vehicle))
end

function update(dt)
    frames = frames + 1
    if frames == 60 then
        local p = Unit.world_position(tank, 1)
        start = Vector3.y(p)
        say("settled on its wheels: %s", tostring(Vector3.z(p) > 0.4 and Vector3.z(p) < 1))
        Vehicle.set_gear(vehicle, 2)
    end
    if frames > 60 then
        -- Both sides ahead, then the left alone, the right braked.
        local turning = frames > 150
        Vehicle.set_accelerator(vehicle, 0.5)
        Vehicle.set_tank_left_thrust(vehicle, 1)
        Vehicle.set_tank_right_thrust(vehicle, turning and 0 or 1)
        Vehicle.set_tank_right_brake(vehicle, turning and 1 or 0)
    end
    World.update(world, 1 / 60)
    if frames == 150 then
        say("drove forward: %s", tostring(Vector3.y(Unit.world_position(tank, 1)) - start > 2))
    end
    if frames < 240 then return end
    -- The left side alone turns it right, clockwise seen from above: its forward gains +x.
    say("turned right: %s", tostring(Vector3.x(Vehicle.forward(vehicle)) > 0.2))
    trw.Application.quit()
end

function render() end
function shutdown() trw.Application.release_world(world) end
)lua";

// A car of four wheels and one of six settle on their wheels and drive off; a tank drives ahead on
// its thrusts and turns on one.
TEST(GameDataRunTest, VehiclesSettleOnTheirWheelsAndDriveOff) {
    // The six-wheeled car is the tank's unit with one member taken out, so the two have the same
    // wheels and masses, and the type alone decides whether it drives as a tank.
    std::string six_wheels = TANK_UNIT;
    // Removes the first match, the type of the vehicle, which leaves the default, a wheeled one.
    // The pattern must agree with TANK_UNIT to the space: if it were not found, `find` would give
    // npos and `replace` would throw std::out_of_range.
    six_wheels.replace(six_wheels.find(" type = \"tank\""), strlen(" type = \"tank\""), "");
    // `unit_file` has to be the unit that the script spawns, units/car or units/tank. The
    // six-wheeled car keeps the vehicle name "tank" inside, which does not matter, as the script
    // asks the unit for its vehicle without a name.
    const struct {
        const char *boot, *unit_file;
        std::string unit;
        std::vector<std::string> lines;
    } vehicles[] = {
        {CAR_BOOT,
         "units/car.unit",
         CAR_UNIT,
         {"[Lua] Car: a vehicle of 4 wheels", "[Lua] Car: settled on its wheels: true",
          "[Lua] Car: drove forward: true"}},
        {CAR_BOOT,
         "units/car.unit",
         six_wheels,
         {"[Lua] Car: a vehicle of 6 wheels", "[Lua] Car: settled on its wheels: true",
          "[Lua] Car: drove forward: true"}},
        {TANK_BOOT,
         "units/tank.unit",
         TANK_UNIT,
         {"[Lua] Tank: tank physics: true, 6 wheels", "[Lua] Tank: settled on its wheels: true",
          "[Lua] Tank: drove forward: true", "[Lua] Tank: turned right: true"}},
    };
    for (const auto &v : vehicles) {
        // The first expected line names the script and the number of wheels, which tells the three
        // passes apart.
        SCOPED_TRACE(v.lines[0]);
        TempDirectory folder;
        // The physics properties replace those of the sample for the whole game, so they must also
        // define what the sample's other units use, such as the templates "dynamic", "static" and
        // "default". The vehicles need the templates "chassis" and "wheel" and the tire "normal"
        // from them.
        const fs::path source = sample_copy(folder, {{"scripts/boot.lua", v.boot},
                                                     {"global.physics_properties", CAR_PHYSICS},
                                                     {v.unit_file, v.unit}});
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        // The lines come from fixed frames: settled at 60, then driving until 240, three seconds
        // later. The tank drives straight until frame 150 and turns after it, so its forward
        // distance is judged before the turn begins.
        expect_in_order(run.log, v.lines);
    }
}

} // namespace
} // namespace tarrowen::test
