// The built engine on a copy of the sample whose boot script draws a rect, a bitmap, a video quad
// and a line of text on an immediate screen GUI and saves the frame: the text's pixels lie in the
// box its extents gave, and the video plays.
#include "engine_run_support.h"
#include "support/ivf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tarrowen::test {
namespace {

const char *const GUI_TEXT_OVERLAY = ULM_RELEASE_RUNS "/gui_text";
const char *const GUI_FONTS_OVERLAY = ULM_RELEASE_RUNS "/gui_fonts";

// The numbers after `prefix` on its line of the log.
std::vector<float> logged(const std::string &log, const std::string &prefix, int count) {
    std::vector<float> out(count, -1.0f);
    const size_t at = log.find(prefix);
    if (at == std::string::npos) return out;
    const char *p = log.c_str() + at + prefix.size();
    for (int i = 0; i < count; ++i) {
        char *end = nullptr;
        out[i] = strtof(p, &end);
        p = end;
    }
    return out;
}

bool dark(const std::vector<int> &rgb) {
    return rgb[0] + rgb[1] + rgb[2] < 200;
}

// The executable is the parameter: both draw the same pixels.
class GuiTextRunTest : public testing::TestWithParam<const char *> {};

TEST_P(GuiTextRunTest, TheTextsPixelsLieInItsMeasuredBox) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, GUI_TEXT_OVERLAY);
    // Four frames of a flat picture of luma 200.
    const std::vector<u8> video = ivf_file(write_ivf(16, 16, 4, 200));
    folder.write("source/videos/clip.ivf", std::string(video.begin(), video.end()));
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, GetParam())});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(
        run.log, {"[Lua] Gui text: resolution", "[Lua] Gui text: box", "[Lua] Gui text: saved gui_text.dds"});

    const SavedImage image = read_dds(fs::path(folder.path) / "gui_text.dds");
    ASSERT_EQ(image.width, 320u);
    ASSERT_EQ(image.height, 240u);
    // The rect: (20, 20) up to (80, 60) with y upwards, so rows 180 to 220 from the top.
    EXPECT_EQ(image.rgb(50, 200), (std::vector<int>{255, 0, 0}));
    EXPECT_NE(image.rgb(90, 200), (std::vector<int>{255, 0, 0}));
    // The bitmap: (200, 20) up to (280, 60), its texture's bright texel on the left half.
    const std::vector<int> bright = image.rgb(220, 200), dim = image.rgb(260, 200);
    EXPECT_GT(bright[0] + bright[1] + bright[2], 700) << bright[0] << " " << bright[1] << " " << bright[2];
    EXPECT_LT(dim[0] + dim[1] + dim[2], 150) << dim[0] << " " << dim[1] << " " << dim[2];

    // The video quad: (200, 100) up to (280, 140), the luma in the first channel.
    const std::vector<int> luma = image.rgb(240, 120);
    EXPECT_GT(luma[0], 150) << luma[0] << " " << luma[1] << " " << luma[2];
    EXPECT_LT(luma[1], 60);
    // Every 10 frames: the counters, whose loop count grows until the video wrapped.
    std::vector<std::vector<float>> counters;
    for (size_t at = run.log.find("Gui text: video "); at != std::string::npos;
         at = run.log.find("Gui text: video ", at + 1)) {
        std::vector<float> c(3);
        if (sscanf(run.log.c_str() + at, "Gui text: video %f frames, at %f, looped %f", &c[0], &c[1],
                   &c[2]) == 3)
            counters.push_back(c);
    }
    ASSERT_FALSE(counters.empty()) << run.log;
    EXPECT_EQ(counters[0][0], 4.0f);
    for (size_t i = 1; i < counters.size(); ++i)
        EXPECT_GE(counters[i][2], counters[i - 1][2]);
    EXPECT_GE(counters.back()[2], 1.0f) << "the video wrapped\n" << run.log;
    for (const std::vector<float> &c : counters)
        EXPECT_LT(c[1], 4.0f);

    const std::vector<float> box = logged(run.log, "Gui text: box ", 4),
                             o = logged(run.log, "Gui text: o ", 2),
                             shadowed = logged(run.log, "Gui text: shadowed box ", 4);
    ASSERT_GT(box[2], box[0] + 40) << run.log;
    ASSERT_GT(box[3], box[1] + 20) << run.log;
    // Dark pixels lie only inside the box (a pixel of slack for coverage at its edges; the bitmap's
    // dark half aside), and each quarter of it, one a letter, has some.
    u32 outside = 0, quarter[4] = {};
    for (u32 y = 0; y < image.height; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const bool bitmap = x >= 200 && x < 280 && y >= 100 && y < 220; // and the video above it
            // The shadowed line, its shadow a few pixels right and down.
            const bool second =
                x + 1 >= shadowed[0] && x <= shadowed[2] + 4 && y + 1 >= shadowed[1] && y <= shadowed[3] + 3;
            if (bitmap || second || !dark(image.rgb(x, y))) continue;
            const bool inside = x + 1 >= box[0] && x <= box[2] + 1 && y + 1 >= box[1] && y <= box[3] + 1;
            if (!inside) {
                ++outside;
                continue;
            }
            const float at = (float(x) - box[0]) / (box[2] - box[0]);
            ++quarter[at < 0.25f ? 0 : at < 0.5f ? 1 : at < 0.75f ? 2 : 3];
        }
    EXPECT_EQ(outside, 0u);
    for (u32 q = 0; q < 4; ++q)
        EXPECT_GT(quarter[q], 20u) << "letter " << q;
    // The counter of the "O" and the gap between "H" and "O" show the ground behind.
    const u32 middle_row = u32((box[1] + box[3]) / 2);
    EXPECT_FALSE(dark(image.rgb(u32((o[0] + o[1]) / 2), middle_row)));
    u32 dark_in_o = 0;
    for (u32 x = u32(o[0]); x < u32(o[1]); ++x)
        dark_in_o += dark(image.rgb(x, middle_row));
    EXPECT_GE(dark_in_o, 2u) << "the O's two sides";

    // The white line's black shadow lies right of and below its strokes (0.04 and 0.02 of the
    // size, about 2 and 1 pixels): beside white pixels it shows that way, not the other.
    u32 white = 0, shade_after = 0, shade_before = 0;
    for (u32 y = u32(shadowed[1]); y <= u32(shadowed[3]); ++y)
        for (u32 x = u32(shadowed[0]); x <= u32(shadowed[2]); ++x) {
            const std::vector<int> c = image.rgb(x, y);
            if (c[0] + c[1] + c[2] <= 720) continue;
            ++white;
            shade_after += dark(image.rgb(x + 2, y + 1));
            shade_before += dark(image.rgb(x - 2, y - 1));
        }
    ASSERT_GT(white, 200u);
    EXPECT_GT(shade_after, 20u);
    EXPECT_GT(shade_after, 4 * shade_before) << shade_after << " " << shade_before;
}

// The game of tests/release_runs/gui_fonts, played once for the tests below.
struct FontsRun {
    TempDirectory folder;
    EngineRun run = {-1, "", ""};
    SavedImage image(const char *name) const {
        return read_dds(fs::path(folder.path) / ("gui_fonts_" + std::string(name) + ".dds"));
    }
};

// Played on each executable's first use; the folders go with the program's exit.
const FontsRun &fonts_run(const char *executable) {
    static std::map<std::string, FontsRun> played;
    const auto [at, first] = played.try_emplace(executable);
    if (first) at->second.run = run_overlaid_sample(at->second.folder, GUI_FONTS_OVERLAY, executable);
    return at->second;
}

// Two fonts in one frame each draw as they do alone: within each line's box the frame with both
// lines matches the frame with that line alone, and each line's ink lies inside its box.
TEST_P(GuiTextRunTest, TextInTwoFontsInOneFrameDrawsAsEachFontAlone) {
    const FontsRun &played = fonts_run(GetParam());
    const EngineRun &run = played.run;
    expect_in_order(run.log,
                    {"[Lua] Gui fonts: saved gui_fonts_both.dds", "[Lua] Gui fonts: saved gui_fonts_sans.dds",
                     "[Lua] Gui fonts: saved gui_fonts_serif.dds"});
    const SavedImage both = played.image("both");
    ASSERT_EQ(both.width, 320u);
    ASSERT_EQ(both.height, 240u);
    for (const char *name : {"sans", "serif"}) {
        const SavedImage alone = played.image(name);
        ASSERT_EQ(alone.pixels.size(), both.pixels.size()) << name;
        const std::vector<float> box = logged(run.log, std::string("Gui fonts: ") + name + " box ", 4);
        ASSERT_GT(box[2], box[0] + 100) << name << "\n" << run.log;
        ASSERT_GT(box[3], box[1] + 20) << name << "\n" << run.log;
        // The box with a pixel of slack for the coverage at its edges.
        const auto inside = [&](u32 x, u32 y) {
            return x + 1 >= box[0] && x <= box[2] + 1 && y + 1 >= box[1] && y <= box[3] + 1;
        };
        u32 ink = 0, outside = 0, differ = 0;
        for (u32 y = 0; y < both.height; ++y)
            for (u32 x = 0; x < both.width; ++x) {
                const bool mine = inside(x, y);
                if (dark(alone.rgb(x, y))) ++(mine ? ink : outside);
                if (!mine) continue;
                const std::vector<int> a = alone.rgb(x, y), b = both.rgb(x, y);
                for (u32 k = 0; k < 3; ++k)
                    if (std::abs(a[k] - b[k]) > 2) {
                        ++differ;
                        break;
                    }
            }
        EXPECT_GT(ink, 400u) << name;
        EXPECT_EQ(outside, 0u) << name;
        EXPECT_EQ(differ, 0u) << name << ": pixels of its box that the other font's line changed";
    }
}

// The ink of the glyph whose box is logged under `name`: black text over the frame without text, so
// a pixel's coverage is how much of the ground it darkens. The box has 3 pixels of slack.
double ink_in_box(const FontsRun &played, const SavedImage &image, const std::string &name) {
    const SavedImage ground = played.image("none");
    EXPECT_EQ(ground.pixels.size(), image.pixels.size());
    const std::vector<float> box = logged(played.run.log, "Gui fonts: " + name + " box ", 4);
    EXPECT_GT(box[2], box[0]) << name << "\n" << played.run.log;
    if (!(box[2] > box[0]) || box[0] < 3 || box[1] < 3) return 0;
    double ink = 0;
    for (u32 y = u32(box[1]) - 3; y <= u32(box[3]) + 3; ++y)
        for (u32 x = u32(box[0]) - 3; x <= u32(box[2]) + 3; ++x) {
            const std::vector<int> c = image.rgb(x, y), g = ground.rgb(x, y);
            const int lit = g[0] + g[1] + g[2];
            EXPECT_GT(lit, 150) << "ground at " << x << ", " << y;
            if (lit > 150) ink += 1.0 - double(c[0] + c[1] + c[2]) / lit;
        }
    return ink;
}

// Text keeps its weight as it moves: an "l" at x = 70.5 covers as much as one at x = 10; a serif
// "i" and a sans "e" of 8 to 14 pixels keep their ink within a few percent at every fractional
// offset (their corners, dots and serifs are the parts a pixel's rays miss).
TEST_P(GuiTextRunTest, AGlyphHalfAPixelOnKeepsItsInk) {
    const FontsRun &played = fonts_run(GetParam());
    const SavedImage moved = played.image("moved");
    ASSERT_EQ(moved.width, 320u);
    const double at_10 = ink_in_box(played, moved, "l at 10"), at_70 = ink_in_box(played, moved, "l at 70.5");
    EXPECT_GT(at_10, 100.0);
    EXPECT_NEAR(at_70 / at_10, 1.0, 0.02) << at_70 << " against " << at_10;

    const SavedImage small = played.image("small");
    ASSERT_EQ(small.width, 320u);
    const char *const offsets[] = {"0.00 0.00", "0.25 0.25", "0.50 0.50", "0.75 0.75",
                                   "0.10 0.60", "0.40 0.15", "0.50 0.00", "0.00 0.50"};
    for (const char *font : {"serif", "sans"})
        for (int size : {8, 9, 10, 11, 12, 14}) {
            std::vector<double> inks;
            for (const char *offset : offsets)
                inks.push_back(ink_in_box(
                    played, small, "small " + std::string(font) + " " + std::to_string(size) + " " + offset));
            double mean = 0, apart = 0;
            std::string all;
            for (double v : inks) {
                mean += v / inks.size();
                all += " " + std::to_string(v);
            }
            for (double v : inks)
                apart = std::max(apart, std::fabs(v / mean - 1.0));
            EXPECT_GT(mean, 3.0) << font << " " << size;
            EXPECT_LT(apart, 0.03) << font << " at " << size << " pixels, inks:" << all;
        }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, GuiTextRunTest, testing::ValuesIn(BOTH_EXECUTABLES));

} // namespace
} // namespace tarrowen::test
