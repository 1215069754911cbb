// A level's story played by a game: the story moves its crate 4 m along x in 2 s, the script steps
// the world by 1/30 s and logs the story's time and the crate's position every 10 frames, then
// loops the story and stops it. The level's ground unit holds a terrain the script reads and
// changes through the Terrain module.
#include "engine_run_support.h"

#include <cmath>
#include <cstdio>

namespace tarrowen::test {
namespace {

const char *const STORY_SCRIPT = R"(
local World, Level, Unit, S, T = trw.World, trw.Level, trw.Unit, trw.Storyteller, trw.Terrain
local world, level, teller, id, crate
local frames = 0
function init()
  world = trw.Application.new_world("story")
  level = World.load_level(world, "levels/yard")
  teller = World.storyteller(world)
  id = S.play_level_story(teller, level, "slide")
  crate = Level.unit_by_index(level, 1)
  local hills = Unit.terrain(Level.unit_by_index(level, 2), "hills")
  print(string.format("terrain materials %d, first is by name %s", T.num_materials(hills),
    tostring(T.material(hills, 1) == T.material(hills, "hills"))))
  print("terrain missing material: " .. select(2, pcall(T.material, hills, "rock")))
  T.set_shader_pass_flag(hills, "outline", true)
  print("terrain outline flag set")
end
function render() end
function shutdown() trw.Application.release_world(world) end
function update()
  World.update(world, 1 / 30)
  frames = frames + 1
  if frames % 10 == 0 and frames <= 60 then
    print(string.format("story frame %d time %.5f x %.5f", frames, S.time(teller, id),
      trw.Vector3.x(Unit.local_position(crate, 1))))
  end
  if frames == 60 then
    S.set_loop_mode(teller, id, S.LOOP)
    S.set_loop_range(teller, id, 0, 2)
  end
  if frames == 70 then
    print(string.format("story looped to %.5f", S.time(teller, id)))
    S.stop(teller, id)
    print("story playing " .. tostring(S.is_playing(teller, id)))
    trw.Application.quit()
  end
end
)";

// The render configuration comes from its own package: the boot package holds a level, which
// comes online only once the physics system is up, after the renderer's configuration.
const char *const STORY_SETTINGS =
    "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"render\"\n"
    "win32 = { local_console_log = \"sample_game.log\" }\n";

TEST(StoryRunTest, AGameMovesALevelUnitByItsStoryAndLoopsIt) {
    TempDirectory folder;
    for (const char *dir : {"source/units", "source/levels", "source/materials"})
        fs::create_directories(fs::path(folder.path) / dir);
    folder.write("source/units/crate.unit", "nodes = [{ name = \"root\" }]\n");
    folder.write("source/units/ground.unit",
                 "nodes = [{ name = \"root\" }]\n"
                 "terrains = [{ name = \"hills\" material = \"materials/ground\" }]\n");
    folder.write("source/materials/ground.material",
                 "color = [0.35, 0.6, 0.3]\nlayer = \"ground\" terrain = true\n");
    folder.write("source/render.render_config", "shader_pass_flags = [\"outline\"]\n");
    folder.write("source/levels/yard.level",
                 "units = [{ unit = \"units/crate\" name = \"crate\" }\n"
                 "         { unit = \"units/ground\" name = \"ground\" }]\n"
                 "stories = [{ name = \"slide\" start = 0 end = 2\n"
                 "             curves = [{ unit = \"crate\" axis = \"x\" keys = [[0, 0], [2, 4]] }] }]\n");
    ASSERT_EQ(write_boot_game(folder, STORY_SETTINGS, STORY_SCRIPT), 0);
    const std::string engine = copy_engine(folder.path);
    const EngineRun run = finish_in(folder.path, start_in(folder.path, {engine}), 120);
    ASSERT_EQ(run.status, 0) << run.errors;
    for (int frame = 10; frame <= 60; frame += 10) {
        const std::string prefix = "story frame " + std::to_string(frame) + " time ";
        const size_t at = run.log.find(prefix);
        ASSERT_NE(at, std::string::npos) << run.log;
        float time = -1, x = -1;
        ASSERT_EQ(sscanf(run.log.c_str() + at + prefix.size(), "%f x %f", &time, &x), 2);
        EXPECT_NEAR(time, frame / 30.0f, 1e-3f) << frame;
        EXPECT_NEAR(x, 2.0f * std::min(time, 2.0f), 1e-3f) << frame;
    }
    // After 2 s the loop sends the story back to 0: ten frames later it is 9 frames in.
    expect_in_order(run.log, {"terrain materials 1, first is by name true",
                              "terrain missing material: ", "Material rock not found in Terrain hills",
                              "terrain outline flag set", "story looped to 0.30000", "story playing false"});
}

} // namespace
} // namespace tarrowen::test
