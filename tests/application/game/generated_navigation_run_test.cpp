// Navigation data generated and used by a game: generate_navdata turns a source's 40 m ground with a
// wall into a NavData the game stores as its navdata resource, and the data writer generates a
// level's from its units' meshes; the engine with the release navigation plug-in walks a bot round
// the wall, and round the level's crates, to its goal.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

// The release run level_navigation's boot script walks a bot from (5, 5) to (35, 5) on the navdata
// resource its first line names, noting whether it went round a wall from y = 0 to 30.
std::string walk_boot(const std::string &navdata) {
    std::string boot = read_whole_file(fs::path(ULM_RELEASE_RUNS) / "level_navigation/scripts/boot.lua");
    const std::string first = "local NAVDATA = \"levels/yard\"\n";
    EXPECT_EQ(boot.compare(0, first.size(), first), 0) << boot;
    return "local NAVDATA = \"" + navdata + "\"\n" +
           boot.substr(first.size() < boot.size() ? first.size() : boot.size());
}

// The ground, and the wall across x = 20 from y = 0 to 30 (2 m high), its top and its sides.
const char *const GROUND_WITH_WALL = R"(sector = "arena"
vertices = [ 0 0 0  40 0 0  40 40 0  0 40 0
  19.5 0 0  20.5 0 0  20.5 30 0  19.5 30 0
  19.5 0 2  20.5 0 2  20.5 30 2  19.5 30 2 ]
faces = [ 1 2 3  1 3 4  9 10 11  9 11 12
  5 6 10  5 10 9  6 7 11  6 11 10  7 8 12  7 12 11  8 5 9  8 9 12 ]
)";

// The game of the release run level_navigation (a ground of triangles and three crates, box meshes
// on a raised node turned by the level, across x = 20 from y = 0 to 30; the level's navigation
// generated from them, no hand-written mesh) laid over the sample in the folder's "source".
fs::path yard_game(TempDirectory &folder) {
    return sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER,
                               fs::path(ULM_RELEASE_RUNS) / "level_navigation");
}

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

    const EngineRun run = run_navigation_game(folder, walk_boot("nav/generated"));
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    const size_t nodes = run.log.find("[Lua] Generated: path of ");
    ASSERT_NE(nodes, std::string::npos) << run.log;
    EXPECT_GT(std::atoi(run.log.c_str() + nodes + 25), 2) << run.log;
    expect_in_order(run.log, {"[Lua] Generated: path of ", "[Lua] Generated: bot reached its goal after ",
                              ", round the wall", "Lua signals application exit.", "[Log end]"});
}

// The crates stand in the yard itself, or in a level nested in it, turned a quarter about z and
// moved to x = 20: the yard's navigation holds them where the nesting puts them.
TEST(GeneratedNavigationRunTest, ABotWalksRoundTheCratesOnItsLevelsGeneratedNavData) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "own");
        TempDirectory folder;
        const fs::path source = yard_game(folder);
        if (nested) {
            folder.write("source/levels/yard.level",
                         "units = [{ unit = \"units/yard_ground\" }]\n"
                         "levels = [{ level = \"levels/crates\" position = [20, 0, 0] rotation = [0, 0, "
                         "0.7071068, 0.7071068] }]\n"
                         "navigation = { generate = true entity_radius = 0.4 }\n");
            folder.write("source/levels/crates.level",
                         "units = [{ unit = \"units/yard_crate\" position = [5, 0, 0] }\n"
                         "         { unit = \"units/yard_crate\" position = [15, 0, 0] }\n"
                         "         { unit = \"units/yard_crate\" position = [25, 0, 0] }]\n");
        }
        ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
        fs::create_directories(fs::path(folder.path) / "plugins");
        fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                      fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        EXPECT_EQ(run.status, 0) << run.errors << run.log;
        expect_in_order(run.log, {"[Lua] Generated: path of ", "[Lua] Generated: bot reached its goal after ",
                                  ", round the wall", "Lua signals application exit.", "[Log end]"});
    }
}

TEST(GeneratedNavigationRunTest, ALevelWhoseNavigationCannotBeGeneratedNamesItsFileAndLine) {
    const struct {
        const char *level, *error, *nested = "";
    } cases[] = {
        // Levels nested in each other: refused before their units would be counted without end, where
        // the first level in the game's order meets the loop.
        {"units = [{ unit = \"units/yard_ground\" }]\nlevels = [{ level = \"levels/shed\" }]\n"
         "navigation = { generate = true }\n",
         "levels/yard.level: line 2: nested level 1 lies in itself: levels/shed < levels/yard < levels/shed",
         "levels = [{ level = \"levels/yard\" }]\n"},
        // No unit of the level has a mesh to stand on.
        {"units = []\n\nnavigation = { generate = true }\n",
         "levels/yard.level: line 3: the navigation is generated from the level's units' meshes, and its "
         "units have none"},
        {"units = [{ unit = \"units/yard_ground\" }]\nnavigation = {\n  generate = true entity_radius = 0 "
         "}\n",
         "levels/yard.level: line 3: the navigation: `entity_radius` is not above 0 and at most 100 metres"},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        const fs::path source = yard_game(folder);
        folder.write("source/levels/yard.level", c.level);
        if (*c.nested) folder.write("source/levels/shed.level", c.nested);
        EXPECT_EQ(write_game_data(source, folder.path), 1) << c.level;
        const std::string errors = folder.read("stderr.txt");
        EXPECT_NE(errors.find(std::string("write_sample_data: ") + c.error), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(fs::path(folder.path) / "exploded_database.db")) << c.level;
    }
}

} // namespace tarrowen::test
