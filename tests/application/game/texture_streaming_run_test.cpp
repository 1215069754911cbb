// The built engine on a copy of the sample with one crate whose 1024 x 1024 texture streams its top
// levels in: one flat colour a level, drawn from level 0 of what is resident, so the saved frames
// show which level the device holds. Beside it a crate whose streamed texture is an image's, yellow
// on the left and cyan on the right, shows both halves whichever of its levels is resident.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const TEXTURE_STREAMING_OVERLAY = ULM_RELEASE_RUNS "/texture_streaming";

// Pixels of the crate's resident level (blue), of its full level (red) and of the levels between
// (green, magenta), and the image's yellow and cyan; the ground's green over red and the sky count as
// none. The crate covers some 90.
struct Hues {
    u32 blue = 0, red = 0, other_crate = 0, yellow = 0, cyan = 0;
};

Hues hues_of(const SavedImage &image) {
    Hues h;
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const std::vector<int> c = image.rgb(x, y);
            if (c[2] > 40 && c[0] * 4 < c[2] && c[1] * 4 < c[2])
                ++h.blue;
            else if (c[0] > 40 && c[1] * 4 < c[0] && c[2] * 4 < c[0])
                ++h.red;
            else if ((c[1] > 40 && c[0] * 4 < c[1] && c[2] * 4 < c[1]) ||
                     (c[0] > 40 && c[2] > 40 && c[1] * 4 < c[0] && c[1] * 4 < c[2]))
                ++h.other_crate; // the streamed levels between: green, magenta
            else if (c[0] > 40 && c[1] > 40 && c[2] * 4 < c[0] && c[2] * 4 < c[1] && c[0] * 2 > c[1] &&
                     c[1] * 2 > c[0])
                ++h.yellow;
            else if (c[1] > 40 && c[2] > 40 && c[0] * 4 < c[1] && c[0] * 4 < c[2] && c[1] * 2 > c[2] &&
                     c[2] * 2 > c[1])
                ++h.cyan;
        }
    return h;
}

EngineRun run_streaming(TempDirectory &folder, bool no_reads) {
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, TEXTURE_STREAMING_OVERLAY);
    if (no_reads) {
        std::string settings = read_whole_file(source / "settings.ini");
        const std::string log = "local_console_log = \"sample_game.log\"";
        settings.replace(settings.find(log), log.size(), log + "\n    streaming_max_textures = 0");
        std::ofstream(source / "settings.ini", std::ios::binary | std::ios::trunc) << settings;
    }
    EXPECT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    return run_in(folder.path, {copy_engine(folder.path)});
}

// Streamed in, the crate turns from the resident level's blue to level 0's red; with
// `streaming_max_textures = 0` nothing is read and it stays blue.
TEST(TextureStreamingRunTest, TheCrateShowsItsResidentLevelThenLevelZeroOnceStreamedIn) {
    const struct {
        bool no_reads;
        const char *line;
    } cases[] = {{false, "[Lua] Texture streaming: every level in by update"},
                 {true, "[Lua] Texture streaming: levels still out at update 60"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.no_reads ? "streaming_max_textures = 0" : "streamed");
        TempDirectory folder;
        const EngineRun run = run_streaming(folder, c.no_reads);
        ASSERT_EQ(run.status, 0) << run.errors << run.log;
        expect_in_order(run.log, {"[Lua] Texture streaming: saved first.dds", c.line,
                                  "[Lua] Texture streaming: saved last.dds"});
        for (const char *level : {"warning:", "error:"})
            EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                             << run.errors << run.log;
        const Hues first = hues_of(read_dds(fs::path(folder.path) / "first.dds")),
                   last = hues_of(read_dds(fs::path(folder.path) / "last.dds"));
        EXPECT_GT(first.blue, 50u) << "update 1 draws the resident level";
        EXPECT_EQ(first.red + first.other_crate, 0u);
        const u32 shown = c.no_reads ? last.blue : last.red,
                  others = last.blue + last.red + last.other_crate - shown;
        EXPECT_GT(shown, 50u) << "level 0, or still the resident level";
        EXPECT_EQ(others, 0u);
        for (const Hues &h : {first, last}) {
            EXPECT_GT(h.yellow, 25u) << "the image's left half";
            EXPECT_GT(h.cyan, 25u) << "the image's right half";
        }
    }
}

} // namespace
} // namespace tarrowen::test
