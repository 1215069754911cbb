// The built engine on a copy of the sample whose boot script recolours the loose crate through its
// material, turns the sun green through the shading environment and runs a generator that clears a
// second target, saving a frame after each change.
#include "engine_run_support.h"

#include <cstdlib>
#include <set>

namespace tarrowen::test {
namespace {

const char *const SCRIPT_MATERIALS_OVERLAY = ULM_RELEASE_RUNS "/script_materials";

// The pixels whose colour differs between the frames.
std::set<std::pair<u32, u32>> changed(const SavedImage &a, const SavedImage &b) {
    std::set<std::pair<u32, u32>> out;
    for (u32 y = 0; y < a.height; ++y)
        for (u32 x = 0; x < a.width; ++x)
            if (a.rgb(x, y) != b.rgb(x, y)) out.insert({x, y});
    return out;
}

// The channel clearly above the other two.
bool dominant(const std::vector<int> &c, int channel) {
    for (int other = 0; other < 3; ++other)
        if (other != channel && c[other] * 4 >= c[channel]) return false;
    return c[channel] > 40;
}

TEST(ScriptMaterialsRunTest, MaterialsSunAndAGeneratorChangeWhatIsDrawn) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, SCRIPT_MATERIALS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = finish_in(folder.path, start_in(folder.path, {copy_engine(folder.path)}), 300);
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    const std::string p = "[Lua] Script materials: ";
    expect_in_order(run.log,
                    {p + "render device dx12", " display adapters", p + "adapter 1: ", p + "saved before.dds",
                     p + "material id ", p + "saved red.dds", p + "saved blue.dds",
                     p + "sun colour 0.20 1.00 0.20", p + "saved sun.dds", p + "saved probe.dds"});

    auto image = [&](const char *name) { return read_dds(fs::path(folder.path) / name); };
    const SavedImage before = image("before.dds"), red = image("red.dds"), blue = image("blue.dds"),
                     sun = image("sun.dds"), probe = image("probe.dds");
    ASSERT_EQ(before.width, 320u);
    // The chosen crate alone takes each colour.
    const std::set<std::pair<u32, u32>> crate = changed(before, red);
    EXPECT_GT(crate.size(), 20u);
    for (const auto &[x, y] : crate)
        EXPECT_TRUE(dominant(red.rgb(x, y), 0)) << x << " " << y;
    EXPECT_EQ(changed(red, blue), crate) << "the same crate turns blue, nothing else changes";
    for (const auto &[x, y] : crate)
        EXPECT_TRUE(dominant(blue.rgb(x, y), 2)) << x << " " << y;
    // The ground (green above red) loses most of its red and blue under the green sun.
    u32 ground = 0;
    for (u32 y = 0; y < blue.height; ++y)
        for (u32 x = 0; x < blue.width; ++x) {
            const std::vector<int> b = blue.rgb(x, y), s = sun.rgb(x, y);
            if (crate.count({x, y}) || b[1] <= b[0] || b[1] <= b[2] || b == s) continue;
            ++ground;
            EXPECT_LE(s[0], b[0] * 0.3 + 3) << x << " " << y;
            EXPECT_LE(std::abs(s[1] - b[1]), 3) << x << " " << y;
        }
    EXPECT_GT(ground, 1000u);
    // The generator cleared the probe to its clear colour (0.2, 0.9, 0.1).
    ASSERT_EQ(probe.width, 32u);
    ASSERT_EQ(probe.height, 32u);
    for (u32 y = 0; y < probe.height; ++y)
        for (u32 x = 0; x < probe.width; ++x)
            EXPECT_EQ(probe.rgb(x, y), (std::vector<int>{51, 230, 26})) << x << " " << y;
}

} // namespace
} // namespace tarrowen::test
