// What a person sees when the settings, a plug-in or the boot script is broken: the built engine is
// run on small broken games in temporary folders.
#include "engine_run_support.h"

namespace tarrowen::test {
namespace {

TEST(EngineErrorsTest, BrokenSettingsEndTheRunWithTheReasonOnTheStandardError) {
    std::string nested = "a = ";
    for (int i = 0; i < 300; ++i)
        nested += "{ b = ";
    nested += "1";
    for (int i = 0; i < 300; ++i)
        nested += " }";
    const struct {
        const char *name;
        std::vector<std::pair<std::string, std::string>> files; // no settings.ini: it is missing
        std::vector<std::string> reason;
    } cases[] = {
        {"unterminated string",
         {{"settings.ini",
           "boot_package = \"boot\nboot_script = \"scripts/boot\"\nrender_config = \"boot\"\n"}},
         {"Settings file `settings.ini` does not parse.", "Parse error '"}},
        {"binary bytes",
         {{"settings.ini", std::string("\x7f"
                                       "ELF\x02\x01\x01\x00\x00\xff\xfe",
                                       11)}},
         {"Settings file `settings.ini` does not parse.", "Parse error '"}},
        {"missing file",
         {},
         {"Game data not found (it is read from the folder of the engine's executable).",
          "File does not exist `"}},
        {"include cycle",
         {{"settings.ini", "INCLUDE = \"a\"\n"},
          {"a.ini", "INCLUDE = \"b\"\n"},
          {"b.ini", "INCLUDE = \"a\"\n"}},
         {"Settings files include each other without end: settings.ini -> a.ini -> b.ini -> a.ini"}},
        {"nested 300 deep",
         {{"settings.ini", nested}},
         {"Settings file `settings.ini` does not parse.", "Nesting too deep"}},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        for (const auto &[name, text] : c.files)
            folder.write(name, text);
        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)}, true);
        EXPECT_EQ(run.status, 0x03) << c.name << "\n" << run.errors; // the low byte of 0xFA718003
        // The one-line reason first, then the report (no file log is open yet).
        expect_in_order(run.errors, {"Crash: " + c.reason[0]});
        expect_in_order(run.errors, c.reason);
        expect_in_order(run.errors, {"<<Crash>>", c.reason[0], "Process exit code 0xFA718003"});
    }
}

// An address the engine cannot read would leave it bound to any address, unseen: the run ends naming it.
TEST(EngineErrorsTest, AnUnreadableNetworkIpEndsTheRunNamingIt) {
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } cases[] = {
        {{"--network-ip", "10.0.0"}, "Crash: --network-ip `10.0.0` is not an IPv4 address"},
        {{"--network-ip", "localhost"}, "Crash: --network-ip `localhost` is not an IPv4 address"},
        {{"--network-ip"}, "Crash: --network-ip has no value"},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        std::vector<std::string> command = {copy_engine(folder.path)};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const EngineRun run = run_in(folder.path, command, true);
        EXPECT_EQ(run.status, 0x03) << c.reason << "\n" << run.errors;
        expect_in_order(run.errors, {c.reason});
    }
}

TEST(EngineErrorsTest, PluginsThatAreRefusedAreNamedWithTheirReasonAndTheGameStillRuns) {
    TempDirectory folder;
    copy_sample(folder.path);
    const fs::path plugins = fs::path(folder.path) / "plugins";
    fs::create_directories(plugins);
    const fs::path not_a_library = plugins / "notes.so";
    folder.write("plugins/notes.so", "not a shared library\n");
    const fs::path no_export = plugins / "no_export.so";
    const fs::path other_flags = plugins / "tool.so";
    fs::copy_file(fs::path(ULM_TEST_PLUGIN_DIR) / "test_plugin_no_export.so", no_export);
    fs::copy_file(fs::path(ULM_TEST_PLUGIN_DIR) / "test_plugin_compiler.so", other_flags);

    const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
    EXPECT_EQ(run.status, 0) << run.errors << run.log;
    // Logged before the log file opened: in the file after its header; the warning also on the
    // terminal at once, the information lines not.
    expect_in_order(run.log, {"[Plugin Manager] Failed loading plugin " + not_a_library.string() + "\n",
                              "warning: [Plugin Manager] " + not_a_library.string() + ": "});
    expect_in_order(run.errors, {"warning: [Plugin Manager] " + not_a_library.string() + ": "});
    EXPECT_EQ(run.errors.find("[Plugin Manager] Succesfully loaded plugin"), std::string::npos) << run.errors;
    expect_in_order(run.log, {"[Plugin Manager] Succesfully loaded plugin " + no_export.string(),
                              "[Plugin Manager] Plugin '" + no_export.string() +
                                  "' was unloaded, since it exports no get_plugin_api"});
    expect_in_order(run.log,
                    {"[Plugin Manager] Succesfully loaded plugin " + other_flags.string(),
                     "[Plugin Manager] Plugin '" + other_flags.string() +
                         "' was unloaded, since it type flags did not match the applications flags"});
    expect_in_order(run.log, {"[Log version] 1", "[Plugin Manager] ", "[Application] STARTUP: game init",
                              "[Lua] Sample game: shut down after 300 frames", "[Log end]"});
}

TEST(EngineErrorsTest, ABrokenBootScriptIsReportedByItsCause) {
    const struct {
        const char *name;
        std::string settings, script;
        std::vector<std::string> cause; // in the report, in this order
        std::string not_shown;
        std::string told = ""; // also on the standard error
    } cases[] = {
        {"syntax error",
         SAMPLE_SETTINGS,
         "function init()\n  print('started'\nend\n",
         {"error loading module 'scripts/boot' from lua resource 'scripts/boot':\nscripts/boot.lua:3:"},
         "package.preload"},
        {"no boot_script",
         "boot_package = \"boot\"\nrender_config = \"boot\"\nwin32 = { local_console_log = "
         "\"sample_game.log\" }\n",
         "function init() end\n",
         {"Missing boot_script in settings.ini"},
         "bad argument"},
        {"a misspelt boot_script",
         "boot_package = \"boot\"\nboot_scrpit = \"scripts/boot\"\nrender_config = \"boot\"\n"
         "win32 = { local_console_log = \"sample_game.log\" }\n",
         "function init() end\n",
         {"Missing boot_script in settings.ini"},
         "bad argument",
         "settings.ini: the engine does not know the key `boot_scrpit`; it is ignored"},
        {"error with a table",
         SAMPLE_SETTINGS,
         "function init() error({code = 5}) end\n",
         {"(error object is a table value) {code = 5}"},
         "Unknown Lua error"},
        {"error with a printable table",
         SAMPLE_SETTINGS,
         "local E = setmetatable({}, {__tostring = function() return 'save slot 3 is locked' end})\n"
         "function init() error(E) end\n",
         {"save slot 3 is locked"},
         "Unknown Lua error"},
        {"endless recursion",
         SAMPLE_SETTINGS,
         // Compiled code may overflow where the VM has no room left to run any error handler
         // (it then reports only "error in error handling", depending on where the trace stops):
         // the recursion runs interpreted so the engine's own report is what is tested.
         "local function deeper(n) return 1 + deeper(n + 1) end\njit.off(deeper)\n"
         "function init() deeper(1) end\n",
         {"stack overflow", "<<Lua Stack>>", "in function deeper"},
         "error in error handling"},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        ASSERT_EQ(write_boot_game(folder, c.settings, c.script), 0) << c.name;

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)}, true);
        EXPECT_EQ(run.status, 0x03) << c.name << "\n" << run.errors << run.log;
        std::vector<std::string> report = {"<<Lua Error>>"};
        report.insert(report.end(), c.cause.begin(), c.cause.end());
        report.push_back("Exit code 0xFA718003");
        expect_in_order(run.log, report);
        expect_in_order(run.errors, {"Lua Error: ", c.cause[0],
                                     "Process exit code 0xFA718003 (the engine stopped on the fatal error "
                                     "reported above)"});
        EXPECT_EQ(run.log.find(c.not_shown), std::string::npos) << c.name << "\n" << run.log;
        EXPECT_NE(run.errors.find(c.told), std::string::npos) << c.name << "\n" << run.errors;
    }
}

// os.exit (a library's answer to a bad option, say) ends the game in order with its code, from the
// boot script's top level, from `init` through a protected call, or from the frame loop; no script
// callback runs after it.
TEST(EngineErrorsTest, OsExitEndsTheGameInOrderWithItsCode) {
    const struct {
        const char *name;
        const char *script;
        int status;
    } cases[] = {
        {"top level", "os.exit(5)\nfunction init() error('init ran') end\n", 5},
        {"init, caught",
         "function init() pcall(os.exit, 7) error('after exit') end\n"
         "function update() error('update ran') end\nfunction render() end\n",
         7},
        {"update",
         "local n = 0\nfunction init() end\nfunction render() end\n"
         "function update() n = n + 1 if n == 3 then os.exit(false) end end\n"
         "function shutdown() error('shutdown ran') end\n",
         1},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        ASSERT_EQ(write_boot_game(folder, SAMPLE_SETTINGS, c.script), 0) << c.name;

        const EngineRun run = run_in(folder.path, {copy_engine(folder.path)});
        const std::string all = run.errors + run.log;
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << all;
        expect_in_order(run.log, {"Lua calls os.exit(" + std::to_string(c.status) + "): the game ends."});
        for (const char *absent :
             {"Lua Error", "init ran", "update ran", "shutdown ran", "after exit", "Crash"})
            EXPECT_EQ(all.find(absent), std::string::npos) << c.name << ": " << absent << "\n" << all;
    }
}

// A boot script that never returns, outside the frame loop: interrupt and terminate still end the
// engine, at once and with the reason. The script marks the loop's start with a file.
TEST(EngineErrorsTest, CloseSignalsEndAScriptLoopingOutsideTheFrameLoop) {
    const char *const enter = "io.open('looping', 'w'):close() while true do end";
    const struct {
        const char *name;
        std::string script;
        int signal;
    } cases[] = {
        {"top level", std::string(enter) + "\nfunction init() end\n", SIGTERM},
        {"init", std::string("function init() ") + enter + " end\n", SIGTERM},
        {"shutdown",
         std::string(
             "function init() end\nfunction render() end\nfunction update() trw.Application.quit() end\n"
             "function shutdown() ") +
             enter + " end\n",
         SIGINT},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        ASSERT_EQ(write_boot_game(folder, SAMPLE_SETTINGS, c.script), 0) << c.name;

        const pid_t pid = start_in(folder.path, {copy_engine(folder.path)}, true);
        const fs::path mark = fs::path(folder.path) / "looping";
        // Waiting for the loop to begin (bounded, should the engine stop first).
        for (int i = 0; i < 6000 && !fs::exists(mark) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            usleep(10000);
        const bool looping = fs::exists(mark);
        if (looping) kill(pid, c.signal);
        const EngineRun run = finish_in(folder.path, pid, 60);
        ASSERT_TRUE(looping) << c.name << "\n" << run.errors;
        EXPECT_EQ(run.status, 128 + c.signal) << c.name << "\n" << run.errors;
        expect_in_order(run.errors, {std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") +
                                     " received outside the frame loop: ending the process"});
    }
}

// In the frame loop a close signal ends the game in order (its shutdown runs), and the process then
// ends with 128 + the signal's number, so that a script can tell a stopped game from a finished one.
TEST(EngineErrorsTest, AGameStoppedByASignalInTheFrameLoopEndsInOrderWithTheSignalsStatus) {
    const char *const script = "function init() end\nfunction render() end\n"
                               "function update() io.open('playing', 'w'):close() end\n"
                               "function shutdown() io.open('shut_down', 'w'):close() end\n";
    for (int signal : {SIGTERM, SIGINT}) {
        TempDirectory folder;
        ASSERT_EQ(write_boot_game(folder, SAMPLE_SETTINGS, script), 0);

        const pid_t pid = start_in(folder.path, {copy_engine(folder.path)}, true);
        const fs::path mark = fs::path(folder.path) / "playing";
        for (int i = 0; i < 6000 && !fs::exists(mark) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            usleep(10000);
        const bool playing = fs::exists(mark);
        if (playing) kill(pid, signal);
        const EngineRun run = finish_in(folder.path, pid, 60);
        ASSERT_TRUE(playing) << run.errors;
        EXPECT_EQ(run.status, 128 + signal) << run.errors;
        EXPECT_TRUE(fs::exists(fs::path(folder.path) / "shut_down")) << run.errors;
        EXPECT_EQ(run.errors.find("ending the process"), std::string::npos) << run.errors;
    }
}

// A key derivation of the largest count (hours of work on the online worker) still open when the
// game quits or is stopped by a signal: the game ends in order at once, as it would without one.
TEST(EngineErrorsTest, AGameEndsInOrderWithAKeyDerivationStillRunning) {
    const std::string start =
        "function init() trw.Crypto.derive_key_pbkdf2_async(2147483647, 'salt', 'password') end\n"
        "function render() end\n"
        "function shutdown() io.open('shut_down', 'w'):close() end\n";
    const struct {
        const char *name;
        std::string script;
        int signal;
    } cases[] = {
        {"quit",
         start + "local n = 0\nfunction update() n = n + 1 if n == 3 then trw.Application.quit() end end\n",
         0},
        {"SIGTERM", start + "function update() io.open('playing', 'w'):close() end\n", SIGTERM},
    };
    for (const auto &c : cases) {
        TempDirectory folder;
        ASSERT_EQ(write_boot_game(folder, SAMPLE_SETTINGS, c.script), 0) << c.name;

        const pid_t pid = start_in(folder.path, {copy_engine(folder.path)}, true);
        if (c.signal) {
            const fs::path mark = fs::path(folder.path) / "playing";
            for (int i = 0; i < 6000 && !fs::exists(mark) && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                usleep(10000);
            EXPECT_TRUE(fs::exists(mark)) << c.name;
            kill(pid, c.signal);
        }
        // Bounded against the hang this guards: a derivation of 2^31 iterations takes hours.
        const EngineRun run = finish_in(folder.path, pid, 120);
        EXPECT_EQ(run.status, c.signal ? 128 + c.signal : 0) << c.name << "\n" << run.errors;
        EXPECT_TRUE(fs::exists(fs::path(folder.path) / "shut_down")) << c.name << "\n" << run.errors;
        EXPECT_EQ(run.errors.find("ending the process"), std::string::npos) << c.name << "\n" << run.errors;
        expect_in_order(run.log, {"[Log end]"});
    }
}

} // namespace
} // namespace tarrowen::test
