// The built engine on a copy of the sample with an arm whose bones, clips and state machine the
// data writer compiled from their sources: the boot script raises the machine's event and logs
// where the arm's tip is.
#include "engine_run_support.h"

#include <cmath>
#include <cstdio>

namespace tarrowen::test {
namespace {

const char *const UNIT_ANIMATION_OVERLAY = ULM_RELEASE_RUNS "/unit_animation";

struct TipLine {
    int frame = 0, state = -1;
    double time = 0, x = 0, y = 0, z = 0;
};

std::vector<TipLine> tip_lines(const std::string &log) {
    std::vector<TipLine> out;
    for (size_t at = log.find("Arm: frame "); at != std::string::npos; at = log.find("Arm: frame ", at + 1)) {
        TipLine l;
        if (sscanf(log.c_str() + at, "Arm: frame %d state %d time %lf tip %lf %lf %lf", &l.frame, &l.state,
                   &l.time, &l.x, &l.y, &l.z) == 6)
            out.push_back(l);
    }
    return out;
}

TEST(UnitAnimationRunTest, TheArmFollowsTheClipsOfItsMachinesStatesAndSwitchesOnTheEvent) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, UNIT_ANIMATION_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    expect_in_order(run.log,
                    {"[Lua] Arm: machine true, events 2", "[Lua] Arm: event wave 2", "[Lua] Arm: shut down"});

    const std::vector<TipLine> lines = tip_lines(run.log);
    ASSERT_EQ(lines.size(), 8u) << run.log;
    for (const TipLine &l : lines) {
        SCOPED_TRACE(l.frame);
        // "idle" plays anim/raise (the tip at +t/2 along x), "wave" anim/lower (-t/2) once the event
        // came at frame 40. An update shows the clip at the time its layer had when it began.
        EXPECT_EQ(l.state, l.frame <= 40 ? 0 : 1);
        const double t = l.time - 1.0 / 30.0;
        EXPECT_NEAR(l.x, (l.state == 0 ? 0.5 : -0.5) * t, 1e-3);
        EXPECT_NEAR(l.y, 0.0, 1e-3);
        EXPECT_NEAR(l.z, 2.0, 1e-3); // upper and tip one metre each above the root
    }
    EXPECT_NEAR(lines[4].time, 10.0 / 30.0, 1e-3); // the new state started its clip at the event
}

} // namespace
} // namespace tarrowen::test
