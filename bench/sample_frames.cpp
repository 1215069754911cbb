// The sample game's 120 fixed steps, rendered (the Direct3D 12 executable, on whatever Vulkan
// driver the machine has, lavapipe on a headless one) beside the same frames with rendering off
// (the executable without a render device, which runs on the null device). The ratio is rendered
// frame time over null-device frame time; the inverse is the ratio of frames per second.
//
// Each iteration boots the release executable as a child process on the sample data the build
// writes beside it, and times the frames from the game's "started" line (the end of `init`) to its
// first report after the last frame (the crates' heights, or the ray's hit); boot and shutdown
// stay out. The engine has no profiler scopes
// (the script `Profiler` does nothing), so the frame's time is not split by phase here: the
// null-device run is script, physics and the world update; what the rendered run adds on top is
// the render world and the device.

#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int FRAMES = 120; // the sample's boot script quits after this many updates

using Clock = std::chrono::steady_clock;

// Runs one executable in the sample's folder; the seconds its frames took, or a negative number
// when the run failed or its log never showed the frames' bounds.
double run_frames(const char *executable) {
    // Headless machines have no display for the main window: SDL's dummy video driver stands in.
    const std::string command =
        std::string("cd '") + SAMPLE_BIN_DIR + "' && SDL_VIDEODRIVER=dummy ./" + executable + " 2>&1";
    FILE *child = popen(command.c_str(), "r");
    if (!child) return -1;
    Clock::time_point started{}, finished{};
    bool seen_start = false, seen_end = false;
    char line[4096];
    while (fgets(line, sizeof line, child)) {
        // The engine flushes each line it prints, so a line's arrival marks its time.
        const Clock::time_point now = Clock::now();
        if (!seen_start && strstr(line, "Sample game: started")) {
            started = now;
            seen_start = true;
        } else if (seen_start && !seen_end &&
                   (strstr(line, "Sample game: crate ") || strstr(line, "Sample game: ray hit"))) {
            finished = now;
            seen_end = true;
        }
    }
    const int status = pclose(child);
    if (status != 0 || !seen_end) return -1;
    return std::chrono::duration<double>(finished - started).count();
}

void frames(benchmark::State &state, const char *executable) {
    double seconds = 0;
    for (auto _ : state) {
        const double t = run_frames(executable);
        if (t < 0) {
            state.SkipWithError("the sample game did not run its frames (see its log in the bin folder)");
            return;
        }
        state.SetIterationTime(t);
        seconds += t;
    }
    state.counters["fps"] = double(FRAMES) * double(state.iterations()) / seconds;
}

BENCHMARK_CAPTURE(frames, rendered, "ulmgard2_dx12")
    ->Name("sample_frames/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, null_device, "ulmgard2")
    ->Name("sample_frames/null_device")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
