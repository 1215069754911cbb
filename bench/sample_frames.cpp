// The sample game's 300 fixed steps of its level, rendered (the Direct3D 12 executable, on
// whatever Vulkan driver the machine has, lavapipe on a headless one) beside the same frames with
// rendering off (the executable without a render device, which runs on the null device). The
// ratio is rendered frame time over null-device frame time; the inverse is the ratio of frames per
// second.
//
// Each iteration boots the release executable as a child process on the sample data the build
// writes beside it, and times the frames from its log: from the end of the game's `init` to its
// first report after the last frame (the crates' heights, or the ray's hit); boot and shutdown
// stay out. The engine has no profiler scopes (the script `Profiler` does nothing), so the
// frame's time is not split by phase here: the null-device run is script, physics and the world
// update; what the rendered run adds on top is the render world and the device.

#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int FRAMES = 300; // the sample's boot script quits its level after this many updates

// The seconds of the day a log line was written ("hh:mm:ss.mmm" at its start).
double line_time(const char *line) {
    int h, m, sec, ms;
    if (sscanf(line, "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4) return -1;
    return h * 3600.0 + m * 60.0 + sec + ms / 1000.0;
}

// Runs one executable in the sample's folder; the seconds its frames took, or a negative number
// when the run failed or its log never showed the frames' bounds.
double run_frames(const char *executable) {
    // Headless machines have no display for the main window: SDL's dummy video driver stands in.
    const std::string dir = SAMPLE_BIN_DIR;
    const std::string command =
        "cd '" + dir + "' && SDL_VIDEODRIVER=dummy ./" + executable + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0) {
        fprintf(stderr, "%s exited with status %d; its log is kept as sample_game_failed.log\n", executable,
                status);
        std::rename((dir + "/sample_game.log").c_str(), (dir + "/sample_game_failed.log").c_str());
        return -1;
    }
    // The game's log stamps each line to the millisecond: the frames run from the end of the
    // game's init to its first report after the last frame.
    FILE *log = fopen((dir + "/sample_game.log").c_str(), "r");
    if (!log) return -1;
    double started = -1, finished = -1;
    char line[4096];
    while (fgets(line, sizeof line, log)) {
        if (started < 0 && strstr(line, "STARTUP: pre update loop")) {
            started = line_time(line);
        } else if (started >= 0 &&
                   (strstr(line, "Sample game: crate ") || strstr(line, "Sample game: ray hit"))) {
            finished = line_time(line);
            break;
        }
    }
    fclose(log);
    if (started < 0 || finished < 0) {
        fprintf(stderr, "%s: its log does not show the frames' bounds\n", executable);
        return -1;
    }
    // A run across midnight.
    return finished >= started ? finished - started : finished + 86400 - started;
}

void frames(benchmark::State &state, const char *executable) {
    double seconds = 0;
    for (auto _ : state) {
        // lavapipe's worker threads now and then free through the engine's trapped global delete
        // and the run crashes: another run stands in, the failed one's log is kept.
        double t = run_frames(executable);
        for (int retry = 0; t < 0 && retry < 2; ++retry)
            t = run_frames(executable);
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
