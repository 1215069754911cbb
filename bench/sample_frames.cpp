// The sample game's 300 fixed steps of its level, rendered by the Direct3D 11 executable (ulmgard2, our
// Direct3D 11 layer over our Direct3D 12 on vkd3d) beside the same frames rendered by the Direct3D 12
// executable, each on whatever Vulkan driver the machine has (lavapipe on a headless one). The
// ratio is Direct3D 11 frame time over Direct3D 12 frame time; the inverse is that of frames per
// second.
//
// Each iteration boots the release executable as a child process on the sample data the build
// writes beside it, and times the frames from its log: from the end of the game's `init` to its
// report of the saved image, whose read-back waits for the GPU: frames a device lets the CPU queue
// ahead of the GPU (the Direct3D 11 layer's presents allow three) are counted too. Boot and
// shutdown stay out. The engine has no profiler scopes (the script `Profiler` does
// nothing), so the frame's time is not split by phase here: both runs do the same script,
// physics, world update and render world, so the difference is the device and what lies under it.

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
    // game's init to its report of the saved image.
    FILE *log = fopen((dir + "/sample_game.log").c_str(), "r");
    if (!log) return -1;
    double started = -1, finished = -1;
    char line[4096];
    while (fgets(line, sizeof line, log)) {
        if (started < 0 && strstr(line, "STARTUP: pre update loop")) {
            started = line_time(line);
        } else if (started >= 0 &&
                   (strstr(line, "Sample game: image ") || strstr(line, "Sample game: no image"))) {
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

BENCHMARK_CAPTURE(frames, direct3d_11, "ulmgard2")
    ->Name("sample_frames/ours")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, direct3d_12, "ulmgard2_dx12")
    ->Name("sample_frames/direct3d_12")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
