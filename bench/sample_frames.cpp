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
// shutdown stay out.
//
// Where a frame's time goes: the engine has no profiler scopes (the script `Profiler` does
// nothing), so `sample_phases` compiles the sample's sources once more with a boot script laid
// over them that runs the frame's phases one by one and times each: World.update's two halves
// (`World.update_animations`, then `World.update_scene`: physics, scene graph and render-world
// state), the bot's, the crowd's (navigation) and the level's scripts, and the render calls. What
// is left of a frame is the engine's own: the render world's and the device's work, the present
// and the waits for the GPU. Each phase is a counter in milliseconds a frame.

#include "bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

// --- where a frame's time goes ---

namespace fs = std::filesystem;

// Laid over the sample as scripts/phase_boot, the boot script of its settings: it wraps the
// sample's modules' update and render functions, then runs the sample's boot script.
const char PHASE_BOOT[] = R"lua(
sample_level_frames = 300
-- The application's clock moves once a frame: the phases read the monotonic clock (Linux's
-- CLOCK_MONOTONIC is 1).
local ffi = require("ffi")
ffi.cdef("typedef struct { long sec, nsec; } phase_time; int clock_gettime(int, phase_time *);")
local clock = ffi.new("phase_time")
local function now()
    ffi.C.clock_gettime(1, clock)
    return tonumber(clock.sec) + tonumber(clock.nsec) * 1e-9
end
local World = trw.World
local Scene, Bot, Crowd, Level = require("scripts/scene"), require("scripts/bot"), require("scripts/crowd"),
    require("scripts/level")
local spent = { animation = 0, scene = 0, bot = 0, crowd = 0, level = 0, render = 0 }
local function timed(phase, f)
    return function(...)
        local t = now()
        f(...)
        spent[phase] = spent[phase] + now() - t
    end
end
function Scene:update(dt)
    local t0 = now()
    World.update_animations(self.world, dt)
    local t1 = now()
    World.update_scene(self.world, dt)
    spent.animation, spent.scene = spent.animation + t1 - t0, spent.scene + now() - t1
end
Scene.render = timed("render", Scene.render)
Bot.update = timed("bot", Bot.update)
Crowd.update = timed("crowd", Crowd.update)
Level.update = timed("level", Level.update)

require("scripts/boot")
local boot_update = update
local frames, first = 0, nil
function update(dt)
    frames = frames + 1
    if frames == 1 then first = now() end
    -- The update after the level's last frame only reports.
    if frames == sample_level_frames + 1 then
        print(string.format("Sample phases: %.6f frames %.6f animation %.6f scene %.6f bot %.6f crowd "
            .. "%.6f level %.6f render", now() - first, spent.animation, spent.scene, spent.bot, spent.crowd,
            spent.level, spent.render))
    end
    boot_update(dt)
end
)lua";

const char *const PHASES[] = {"frames", "animation", "scene", "bot", "crowd", "level", "render"};
constexpr int PHASE_COUNT = sizeof PHASES / sizeof PHASES[0];

// A folder of the sample recompiled with the phase-timing boot script and both executables beside
// it (hard links: the engine finds its data beside the path it was started by), made once in the
// build's folder and gone at exit.
struct PhaseSample {
    fs::path folder;
    bool ready = false;
    PhaseSample() {
        folder = fs::path(SAMPLE_BIN_DIR).parent_path() / ("sample_phases." + std::to_string(getpid()));
        fs::remove_all(folder);
        const fs::path source = folder / "source";
        fs::create_directories(folder);
        fs::copy(SAMPLE_SOURCE_DIR, source, fs::copy_options::recursive);
        std::ofstream(source / "scripts" / "phase_boot.lua") << PHASE_BOOT;
        std::stringstream settings;
        settings << std::ifstream(source / "settings.ini").rdbuf();
        std::string text = settings.str();
        const std::string boot = "boot_script = \"scripts/boot\"";
        const size_t at = text.find(boot);
        if (at == std::string::npos) {
            fprintf(stderr, "the sample's settings.ini has no %s\n", boot.c_str());
            return;
        }
        text.replace(at, boot.size(), "boot_script = \"scripts/phase_boot\"");
        std::ofstream(source / "settings.ini", std::ios::trunc) << text;
        const std::string write = std::string("'") + SAMPLE_WRITER + "' '" + source.string() + "' '" +
                                  folder.string() + "' >'" + (folder / "writer.log").string() + "' 2>&1";
        if (std::system(write.c_str()) != 0) {
            fprintf(stderr, "the phase-timing sample did not compile; see %s\n",
                    (folder / "writer.log").c_str());
            return;
        }
        const fs::path bin = SAMPLE_BIN_DIR;
        for (const char *executable : {"ulmgard2", "ulmgard2_dx12"})
            fs::create_hard_link(bin / executable, folder / executable);
        fs::copy(bin / "plugins", folder / "plugins", fs::copy_options::recursive);
        ready = true;
    }
    ~PhaseSample() { fs::remove_all(folder); }
};

// One run's seconds in each phase over the level's frames, `frames` first; false when the run
// failed, did not play to its end (its saved image), logged a warning or an error, or has no phase
// line. A failed run's log is kept as sample_phases_failed.log in the bin folder.
bool run_phases(const PhaseSample &sample, const char *executable, double (&seconds)[PHASE_COUNT]) {
    const std::string command =
        "cd '" + sample.folder.string() + "' && SDL_VIDEODRIVER=dummy ./" + executable + " >/dev/null 2>&1";
    const bool exited = std::system(command.c_str()) == 0;
    const fs::path log_path = sample.folder / "sample_game.log";
    FILE *log = fopen(log_path.c_str(), "r");
    if (!log) return false;
    bool phased = false, ended = false, clean = true;
    char line[4096];
    while (fgets(line, sizeof line, log)) {
        ended = ended || strstr(line, "Sample game: image ");
        clean = clean && !strstr(line, "warning:") && !strstr(line, "error:");
        const char *p = strstr(line, "Sample phases: ");
        if (phased || !p) continue;
        p += strlen("Sample phases: ");
        phased = true;
        for (int i = 0; i < PHASE_COUNT && phased; ++i) {
            char name[32];
            int used = 0;
            phased = sscanf(p, "%lf %31s%n", &seconds[i], name, &used) == 2 && strcmp(name, PHASES[i]) == 0;
            p += used;
        }
    }
    fclose(log);
    if (exited && phased && ended && clean) return true;
    fs::copy_file(log_path, fs::path(SAMPLE_BIN_DIR) / "sample_phases_failed.log",
                  fs::copy_options::overwrite_existing);
    return false;
}

void phases(benchmark::State &state, const char *executable) {
    static PhaseSample sample;
    if (!sample.ready) {
        state.SkipWithError("the phase-timing sample could not be made");
        return;
    }
    double total[PHASE_COUNT] = {};
    for (auto _ : state) {
        // As in `frames`: a crashed run has another stand in for it.
        double seconds[PHASE_COUNT];
        bool ran = run_phases(sample, executable, seconds);
        for (int retry = 0; !ran && retry < 2; ++retry)
            ran = run_phases(sample, executable, seconds);
        if (!ran) {
            state.SkipWithError("the phase-timing sample did not play its frames cleanly (see "
                                "sample_phases_failed.log in the bin folder)");
            return;
        }
        state.SetIterationTime(seconds[0]);
        for (int i = 0; i < PHASE_COUNT; ++i)
            total[i] += seconds[i];
    }
    // Milliseconds a frame in each phase, and the engine's own rest.
    const double ms = 1000.0 / (double(FRAMES) * double(state.iterations()));
    double rest = total[0];
    for (int i = 1; i < PHASE_COUNT; ++i) {
        state.counters[PHASES[i]] = total[i] * ms;
        rest -= total[i];
    }
    state.counters["engine_rest"] = rest * ms;
    state.counters["frame"] = total[0] * ms;
}

BENCHMARK_CAPTURE(phases, direct3d_11, "ulmgard2")
    ->Name("sample_phases/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(phases, direct3d_12, "ulmgard2_dx12")
    ->Name("sample_phases/direct3d_12")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
