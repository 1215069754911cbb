// The built engine on a copy of the sample whose shader library holds a compute program written as
// assembler lines, run over the saved target by the render configuration's compute_kernel generator.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

const char *const COMPUTE_KERNELS_OVERLAY = ULM_RELEASE_RUNS "/compute_kernels";

TEST(ComputeKernelsRunTest, TheKernelWritesEachTexelOfTheTarget) {
    TempDirectory folder;
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, COMPUTE_KERNELS_OVERLAY);
    ASSERT_EQ(write_game_data(source, folder.path), 0) << folder.read("stderr.txt");
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    ASSERT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    EXPECT_NE(run.log.find("[Lua] Compute kernel: saved 320"), std::string::npos) << run.log;

    // Red and green are the texel's column and row, over the sky and the ground alike.
    const SavedImage image = read_dds(fs::path(folder.path) / "kernel.dds");
    ASSERT_EQ(image.width, 320u) << run.log;
    for (const auto &[x, y] : {std::pair<u32, u32>{0, 0}, {100, 50}, {160, 200}, {254, 239}})
        EXPECT_EQ(image.rgb(x, y), (std::vector<int>{int(x), int(y), 0})) << x << ", " << y;
}

} // namespace
} // namespace tarrowen::test
