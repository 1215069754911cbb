// The built engine on a copy of the sample whose boot script reads the application's facts and
// settings, saves a user setting, opens a web page, exports the resting crates' meshes and ends
// with an exit code of its own.
#include "engine_run_support.h"

#include <array>
#include <cmath>
#include <sys/stat.h>

namespace tarrowen::test {
namespace {

const char *const APPLICATION_FACTS_OVERLAY = ULM_RELEASE_RUNS "/application_facts";

struct ObjFile {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<long, 3>> faces;
};

ObjFile read_obj(const fs::path &path) {
    ObjFile obj;
    std::istringstream in(read_whole_file(path));
    std::string kind;
    while (in >> kind) {
        if (kind == "v") {
            std::array<double, 3> v;
            in >> v[0] >> v[1] >> v[2];
            obj.vertices.push_back(v);
        } else if (kind == "f") {
            std::array<long, 3> f;
            in >> f[0] >> f[1] >> f[2];
            obj.faces.push_back(f);
        } else {
            ADD_FAILURE() << "unexpected line kind " << kind;
            break;
        }
    }
    return obj;
}

TEST(ApplicationFactsRunTest, TheBootScriptReadsFactsSavesExportsAndSetsTheExitCode) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, APPLICATION_FACTS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    // A private home for the user settings, and an opener that records its arguments, one a line.
    const fs::path home = fs::path(folder.path) / "home", bin = fs::path(folder.path) / "fake_bin";
    fs::create_directories(home);
    fs::create_directories(bin);
    const fs::path opened = fs::path(folder.path) / "opened.txt";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << opened.string()
               << "'; done\n";
    }
    chmod((bin / "xdg-open").c_str(), 0755);
    const char *path = getenv("PATH");
    // The game's own arguments follow "--", which keeps the engine from warning of them.
    const pid_t pid = start_in(folder.path, {copy_engine(folder.path), "--", "--facts", "two words"}, false,
                               {{"HOME", home.string()},
                                {"XDG_CONFIG_HOME", ""},
                                {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}});
    const EngineRun run = finish_in(folder.path, pid, 120);
    ASSERT_EQ(run.status, 3) << run.errors << run.log;
    EXPECT_NE(run.errors.find("Exit code 0xFA710003"), std::string::npos) << run.errors;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log,
                    {"[Lua] Facts: win32 release 1754e113916d false",
                     "[Lua] Facts: argv 4: -- --facts two words", "[Lua] Facts: settings hard 3",
                     "[Lua] Facts: hash 61a3715c8996aa7a", "[Lua] Facts: guid length 36",
                     "[Lua] Facts: lod_scale 2.50", "[Lua] Facts: save nil", "[Lua] Facts: volume 0.25",
                     "[Lua] Open url: `https://example.org/facts?a=1&b=2`", "[Lua] Facts: exported"});
    EXPECT_NE(read_whole_file(home / ".config" / "application_facts" / "user_settings.config").find("0.25"),
              std::string::npos);

    // The opener runs beside the game without being waited for: the engine's end is its bound.
    for (int i = 0; i < 2000 && !fs::exists(opened); ++i)
        usleep(10000);
    EXPECT_EQ(read_whole_file(opened), "https://example.org/facts?a=1&b=2\n") << "one argument, unchanged";

    EXPECT_FALSE(fs::exists(fs::path(folder.path) / "crates.FBX"));
    const ObjFile obj = read_obj(fs::path(folder.path) / "crates.obj");
    ASSERT_EQ(obj.vertices.size(), 4u * 24u);
    ASSERT_EQ(obj.faces.size(), 4u * 12u);
    for (size_t f = 0; f < obj.faces.size(); ++f)
        for (long v : obj.faces[f]) {
            // Each crate's faces use its own 24 vertices.
            EXPECT_GE(v, long(f / 12 * 24 + 1));
            EXPECT_LE(v, long(f / 12 * 24 + 24));
        }
    // World positions: each crate's corners lie round its centre, near where it was dropped.
    const double drop_x[] = {23.04, 23.14, 22.96, 24.64};
    for (size_t c = 0; c < 4; ++c) {
        double x = 0, lowest = 1e9;
        for (size_t v = 24 * c; v < 24 * c + 24; ++v) {
            x += obj.vertices[v][0] / 24;
            lowest = std::min(lowest, obj.vertices[v][2]);
        }
        EXPECT_NEAR(x, drop_x[c], 0.5) << "crate " << c;
        EXPECT_GT(lowest, -0.1) << "crate " << c << " rests on or above the ground";
    }
}

} // namespace
} // namespace tarrowen::test
