#pragma once

// Runs the built engine as a person would: copied into a temporary folder beside its data, with
// that folder as the working folder and its standard error kept.
#include "foundation/types.h"
#include "support/test_file_system.h"

#include <cctype>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

namespace fs = std::filesystem;

// The build's bin folder, where this test program, the engine and the written sample lie.
inline fs::path bin_folder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

inline std::string read_whole_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct EngineRun {
    int status;
    std::string errors, log;
};

// The deadlock bound of an engine started here, in seconds, and its GPU wait's. The engine ends
// a run whose frame took longer than its `deadlock_timeout`, or whose GPU fence stood still longer
// than the renderer's `gpu_timeout` (15 s each unless the settings say otherwise); with every core
// busy a frame of the sanitized engine, or the software GPU's first frame, can take that long with
// nothing stuck.
inline constexpr int ENGINE_RUN_DEADLOCK_SECONDS = 120;

// Where the text's first section `name = {` opens (the index after its brace), or npos.
inline size_t settings_section_body(const std::string &text, const char *name) {
    const size_t length = strlen(name);
    const auto skip_spaces = [&](size_t at) { return text.find_first_not_of(" \t\r\n", at); };
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at > 0 && (isalnum(u8(text[at - 1])) || text[at - 1] == '_')) continue;
        size_t next = skip_spaces(at + length + (text.compare(at + length, 1, "\"") == 0));
        if (next == std::string::npos || text[next] != '=') continue;
        next = skip_spaces(next + 1);
        if (next == std::string::npos || text[next] != '{') continue;
        return next + 1;
    }
    return std::string::npos;
}

// Gives the settings file the run's deadlock bound in its "win32" section and the GPU wait's in
// its renderer's, and no frame limit (a run on a test's display steps as fast as it can, as one
// without a display does), unless it names them itself: each at the head of its section, the renderer's a
// section of its own in "win32" when it has none, and "win32" at the end when the file has none.
// The text stays a file of its own (a copy of it works elsewhere); a file that names "win32" in a
// way this cannot find is left as it is.
inline void bound_waits_for_busy_machines(const fs::path &settings) {
    const std::string given = read_whole_file(settings);
    if (given.empty()) return;
    std::string text = given;
    const std::string seconds = std::to_string(ENGINE_RUN_DEADLOCK_SECONDS);
    std::string entries;
    if (text.find("deadlock_timeout") == std::string::npos) entries += " deadlock_timeout = " + seconds;
    if (text.find("frame_limit") == std::string::npos) entries += " frame_limit = 0";
    if (text.find("gpu_timeout") == std::string::npos) {
        const size_t renderer = settings_section_body(text, "renderer");
        if (renderer != std::string::npos)
            text.insert(renderer, " gpu_timeout = " + seconds + " ");
        else
            entries += " renderer = { gpu_timeout = " + seconds + " }";
    }
    if (!entries.empty()) {
        const size_t win32 = settings_section_body(text, "win32");
        if (win32 != std::string::npos)
            text.insert(win32, entries + " ");
        else if (text.find("win32") == std::string::npos)
            text += "\nwin32 = {" + entries + " }\n";
        else
            return;
    }
    if (text != given) std::ofstream(settings, std::ios::binary | std::ios::trunc) << text;
}

// Starts the program with the folder as working folder and its standard error in "stderr.txt"
// there, without waiting for it; `environment` holds (name, value) pairs set for it alone; with a
// `terminal` (a pseudo terminal's file) that is its standard input and output.
// A crash ends the process without tearing anything down, so leaks are not looked for then.
// The program is spawned, not forked: a fork copied this sanitized test program's page tables and
// write-protected its memory under every thread for each run. A program that cannot be started
// ends with status 122.
inline pid_t start_in(const fs::path &folder, const std::vector<std::string> &command, bool crashes = false,
                      const std::vector<std::pair<std::string, std::string>> &environment = {},
                      int terminal = -1) {
    const fs::path errors = folder / "stderr.txt";
    // The inherited environment with each given variable set in turn, a later value of a name
    // replacing an earlier one, as setenv did.
    std::vector<std::string> variables;
    for (char **v = environ; *v; ++v)
        variables.push_back(*v);
    auto set = [&](const std::string &name, const std::string &value) {
        std::erase_if(variables, [&](const std::string &v) {
            return v.size() > name.size() && v.compare(0, name.size(), name) == 0 && v[name.size()] == '=';
        });
        variables.push_back(name + "=" + value);
    };
    // An engine reads the settings beside itself.
    const fs::path settings = fs::path(command.at(0)).parent_path() / "settings.ini";
    if (fs::is_regular_file(settings)) bound_waits_for_busy_machines(settings);
    if (crashes) set("ASAN_OPTIONS", "detect_leaks=0");
    for (const auto &variable : environment)
        set(variable.first, variable.second);
    std::vector<char *> argv, envp;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (terminal >= 0) {
        posix_spawn_file_actions_adddup2(&actions, terminal, 0);
        posix_spawn_file_actions_adddup2(&actions, terminal, 1);
    }
    fflush(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid = fork();
        if (pid == 0) _exit(122);
    }
    return pid;
}

// Waits for a program that `start_in` started and collects its status, standard error and log
// (the sample logs to "sample_game.log" in the folder). With `seconds`, a program still running
// after that long is killed (status 128 + 9): a bound against hanging tests, not a time limit.
inline EngineRun finish_in(const fs::path &folder, pid_t pid, int seconds = 0) {
    int status = 0;
    if (seconds > 0) {
        int waited_ms = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (waited_ms >= seconds * 1000) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            usleep(10000);
            waited_ms += 10;
        }
    } else {
        waitpid(pid, &status, 0);
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            read_whole_file(folder / "stderr.txt"), read_whole_file(folder / "sample_game.log")};
}

// Runs the program with the folder as working folder and waits for it.
inline EngineRun run_in(const fs::path &folder, const std::vector<std::string> &command,
                        bool crashes = false) {
    return finish_in(folder, start_in(folder, command, crashes));
}

// The engine placed in the folder, so that it finds the data beside itself: a hard link where the
// folder's file system allows one (its path is the one the engine sees as its own), else a copy.
inline std::string copy_engine(const fs::path &folder, const char *executable = "ulmgard2_dx12") {
    const fs::path engine = folder / executable;
    std::error_code linked;
    fs::create_hard_link(bin_folder() / executable, engine, linked);
    if (linked) fs::copy_file(bin_folder() / executable, engine);
    return engine.string();
}

// The built sample game (settings, database and data) copied into the folder.
inline void copy_sample(const fs::path &folder) {
    for (const char *file : {"settings.ini", "exploded_database.db", "resource_names.txt", "data"})
        fs::copy(bin_folder() / file, folder / file, fs::copy_options::recursive);
}

// The release navigation plug-in, as the engine finds it beside itself.
inline void copy_navigation_plugin(const fs::path &folder) {
    fs::create_directories(folder / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  folder / "plugins" / "wendral_pluginw64_release.so");
}

// A copy of the sample game's sources in folder/source with a release run's files laid over it, as
// tools/release_runs.sh lays them (its expectations stay out of the game); the copy's path.
inline fs::path sample_with_overlay(const fs::path &folder, const fs::path &samples,
                                    const fs::path &overlay) {
    const fs::path source = folder / "source";
    fs::copy(samples, source, fs::copy_options::recursive);
    fs::copy(overlay, source, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(source / "expect.txt");
    return source;
}

// Compiles a game from `source` (settings.ini and scripts/) into the folder with the sample's
// data writer; `settings` names another settings file than source/settings.ini.
inline int write_game_data(const fs::path &source, const fs::path &folder, const fs::path &settings = {}) {
    const fs::path writer = bin_folder().parent_path() / "tools" / "write_sample_data";
    std::vector<std::string> command = {writer.string(), source.string(), folder.string()};
    if (!settings.empty()) command.push_back(settings.string());
    return run_in(folder, command).status;
}

// The saved frame: the 128-byte header of an uncompressed 32-bit DDS file, then rows of blue, green,
// red and alpha bytes.
struct SavedImage {
    u32 width = 0, height = 0;
    std::string pixels;
    // Red, green and blue of the pixel; a column or row outside the image reads as black.
    std::vector<int> rgb(u32 x, u32 y) const {
        if (x >= width || y >= height || pixels.size() < 4ull * width * height) return {0, 0, 0};
        const auto *p = reinterpret_cast<const unsigned char *>(pixels.data()) + 4 * (y * width + x);
        return {p[2], p[1], p[0]};
    }
    // Each channel's mean over the 3 x 3 pixels about (x, y).
    std::vector<int> mean_rgb(u32 x, u32 y) const {
        std::vector<int> sum(3, 0);
        for (u32 j = y - 1; j <= y + 1; ++j)
            for (u32 i = x - 1; i <= x + 1; ++i)
                for (u32 k = 0; k < 3; ++k)
                    sum[k] += rgb(i, j)[k];
        for (int &v : sum)
            v /= 9;
        return sum;
    }
};

inline SavedImage read_dds(const fs::path &path) {
    const std::string bytes = read_whole_file(path);
    SavedImage image;
    if (bytes.size() < 128 || bytes.compare(0, 4, "DDS ") != 0) return image;
    memcpy(&image.height, bytes.data() + 12, 4);
    memcpy(&image.width, bytes.data() + 16, 4);
    image.pixels = bytes.substr(128);
    return image;
}

#ifdef ULM_SAMPLE_FOLDER
// The sample with a release run's files laid over it, compiled and played by the engine; a failed
// compile, a failed exit and any warning or error line fail the test.
inline EngineRun run_overlaid_sample(TempDirectory &folder, const fs::path &overlay,
                                     const char *executable = "ulmgard2_dx12") {
    const fs::path source = sample_with_overlay(folder.path, ULM_SAMPLE_FOLDER, overlay);
    if (write_game_data(source, folder.path) != 0) {
        ADD_FAILURE() << folder.read("stderr.txt");
        return {-1, "", ""};
    }
    const EngineRun run = run_in(folder.path, {copy_engine(folder.path, executable)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    for (const char *level : {"warning:", "error:"})
        EXPECT_EQ((run.errors + run.log).find(level), std::string::npos) << level << "\n"
                                                                         << run.errors << run.log;
    return run;
}
#endif

// The two executables, the Direct3D 12 device's and the Direct3D 11 build: a game both play alike
// is a test suite with the executable as its parameter, instantiated as "BothEngines" with these.
inline const char *const BOTH_EXECUTABLES[] = {"ulmgard2_dx12", "ulmgard2"};

// The sample's sources as its build wrote them (the build's copy of samples/, with the navigation
// data the build adds) in folder/source, the viewport "level" taken out of the render
// configuration: the boot script then plays the stock scene (the crates and a bot, into the
// 320 x 240 target "output") instead of the level. The copy's path.
inline fs::path stock_sample_source(const fs::path &folder) {
    const fs::path source = folder / "source";
    fs::copy(bin_folder().parent_path() / "sample_source", source, fs::copy_options::recursive);
    std::string config = read_whole_file(source / "render.render_config");
    const std::string level = "    level = { layer_config = \"level\" output_rt = \"frame\" }\n";
    const size_t at = config.find(level);
    EXPECT_NE(at, std::string::npos) << config;
    if (at != std::string::npos) config.erase(at, level.size());
    std::ofstream(source / "render.render_config", std::ios::trunc) << config;
    return source;
}

// Settings of a boot-script game that logs to "sample_game.log".
inline const char *const SAMPLE_SETTINGS =
    "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
    "win32 = { local_console_log = \"sample_game.log\" }\n";

// A game of the settings and the boot script alone, compiled into the folder: 0 when it compiled.
inline int write_boot_game(TempDirectory &folder, const std::string &settings, const std::string &script) {
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini", settings);
    folder.write("source/scripts/boot.lua", script);
    return write_game_data(source, folder.path);
}

// Each text in order, each after the one before.
inline void expect_in_order(const std::string &text, const std::vector<std::string> &parts) {
    size_t at = 0;
    for (const std::string &part : parts) {
        const size_t found = text.find(part, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\n" << text;
        if (found != std::string::npos) at = found + part.size();
    }
}

// Runs the engine on the game in the folder's "source" (its nav data already there) with `boot` as
// its boot script and the release navigation plug-in in its plugins folder.
inline EngineRun run_navigation_game(TempDirectory &folder, const std::string &boot) {
    const fs::path source = fs::path(folder.path) / "source";
    fs::create_directories(source / "scripts");
    folder.write("source/settings.ini",
                 "boot_package = \"boot\"\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"
                 "win32 = { local_console_log = \"sample_game.log\" }\n");
    folder.write("source/scripts/boot.lua", boot);
    EXPECT_EQ(write_game_data(source, folder.path), 0);
    fs::create_directories(fs::path(folder.path) / "plugins");
    fs::copy_file(bin_folder() / "plugins" / "wendral_pluginw64_release.so",
                  fs::path(folder.path) / "plugins" / "wendral_pluginw64_release.so");
    return run_in(folder.path, {copy_engine(folder.path)});
}

// A PNG of two pixels: red, then blue.
inline const char RED_BLUE_PNG[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x42\xff\x01\x0f\xf9\x03\xfd\x85\x11\x99\x76\x00\x00\x00\x00\x49\x45\x4e"
    "\x44\xae\x42\x60\x82";

} // namespace tarrowen::test
