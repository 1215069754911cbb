/*
 * Runs PluginManager against real shared libraries copied into a temporary folder and judges it by
 * three things: the number of active plug-ins, the captured log, and whether a library is still
 * mapped into the process. The usual path is that add copies a built variant under a chosen name,
 * load scans the folder, and the checks read the results. PluginManager keeps its state in a
 * static member shared by the whole process, so the fixture empties it after a test. One helper
 * reads ELF program headers, so that a library can be cut at sizes known to lose segment bytes.
 */
#include "plugin_test_support.h"

#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "application/script/lua_environment.h"
#include "support/test_allocator.h"

#include <algorithm>
#include <elf.h>
#include <lua.hpp>

namespace tarrowen::test {
namespace {

// Tests compare whole log lines with this text, so it has to match the manager's message character
// for character, spelling included.
std::string loaded_line(const fs::path &p) {
    return "[Plugin Manager] Succesfully loaded plugin " + p.string();
}

// The files are copies of one "client" library, so nothing but the name can decide which of them
// load. Four of the nine do.
TEST_F(PluginHostTest, ScanLoadsPluginFilesAndSkipsDevAndDebugBuildsSilently) {
    struct Case {
        const char *name;
        bool loaded;
    } cases[] = {
        {"a_release.so", true}, // a release build
        {"b.so", true},         // no build suffix
        {"c.SO", true},         // the extension in any case
        {"d_DEV.so", true},     // the suffix test is case-sensitive
        {"e_dev.so", false},    // development and debug builds
        {"f_debug.so", false},  //
        {"g.txt", false},       // other extensions
        {"h.so.1", false},      //
        {"so", false},          // no extension
    };
    for (const Case &c : cases)
        add("client", folder / c.name);

    load();

    u32 expected = 0;
    for (const Case &c : cases) {
        // Comparing with 1 catches a line logged twice as well as a missing one.
        const bool logged = std::ranges::count(lines(), loaded_line(folder / c.name)) == 1;
        EXPECT_EQ(logged, c.loaded) << c.name;
        EXPECT_EQ(is_mapped(folder / c.name), c.loaded) << c.name;
        expected += c.loaded;
    }
    EXPECT_EQ(PluginManager::active_count(), expected);
    // Skipped files leave no trace; every loaded one says so once and then runs plugin_loaded.
    EXPECT_EQ(lines_starting("[Plugin Manager]").size(), expected);
    EXPECT_EQ(lines_starting("[TestPlugin] plugin_loaded").size(), expected);

    PluginManager::unload_plugins();
    EXPECT_EQ(PluginManager::active_count(), 0u);
    // The count alone could drop while the library stayed open; the memory map shows that the file
    // was really released.
    EXPECT_FALSE(is_mapped(folder / "a_release.so"));
}

// Both libraries open without trouble and are logged as loaded before their record is asked for,
// so a refusal adds a second line instead of replacing the first.
TEST_F(PluginHostTest, LibrariesWithoutARecordAreReleasedWithTheReasonAfterTheLoadLine) {
    const fs::path no_export = add("no_export", folder / "no_export.so");
    const fs::path null_record = add("null_record", folder / "null_record.so");

    load();

    EXPECT_EQ(PluginManager::active_count(), 0u);
    std::vector<std::string> manager = lines_starting("[Plugin Manager]");
    // The folder lists in no fixed order, so the lines are sorted. The expected list is therefore
    // in sorted order, not in log order: "Plugin '" sorts before "Succesfully", and no_export
    // before null_record.
    std::ranges::sort(manager);
    EXPECT_EQ(manager,
              (std::vector<std::string>{"[Plugin Manager] Plugin '" + no_export.string() +
                                            "' was unloaded, since it exports no get_plugin_api",
                                        "[Plugin Manager] Plugin '" + null_record.string() +
                                            "' was unloaded, since get_plugin_api gave no plugin api",
                                        loaded_line(no_export), loaded_line(null_record)}));
    EXPECT_FALSE(is_mapped(no_export));
    EXPECT_FALSE(is_mapped(null_record));
}

// A client accepts the client and server variants, a dedicated server accepts the server variant
// alone, and the compiler variant shares no bit with either.
TEST_F(PluginHostTest, TypeFlagsMustShareABitWithTheApplicationFlags) {
    struct Case {
        const char *variant;
        bool dedicated_server;
        bool accepted;
    } cases[] = {
        {"client", false, true}, {"server", false, true}, {"compiler", false, false},
        {"client", true, false}, {"server", true, true},  {"compiler", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variant) +
                     (c.dedicated_server ? " on a dedicated server" : " on a client"));
        // The capture keeps growing through the loop, and the exact comparison below must see the
        // lines of this case alone.
        log.writes.clear();
        const fs::path p = add(c.variant, folder / (std::string(c.variant) + ".so"));

        load(c.dedicated_server);

        EXPECT_EQ(PluginManager::active_count(), c.accepted ? 1u : 0u);
        EXPECT_EQ(is_mapped(p), c.accepted);
        std::vector<std::string> expected = {loaded_line(p)};
        if (!c.accepted)
            expected.push_back("[Plugin Manager] Plugin '" + p.string() +
                               "' was unloaded, since it type flags did not match the applications flags");
        // With a single file in the folder the log order is fixed, so this comparison also proves
        // that the load line precedes the refusal.
        EXPECT_EQ(lines_starting("[Plugin Manager]"), expected);
        // Unloading and removing the file gives the next case an empty folder and a count that
        // starts at 0.
        PluginManager::unload_plugins();
        fs::remove(p);
    }
}

TEST_F(PluginHostTest, AFileThatFailsToLoadIsLoggedWithTheSystemTextAndTheScanGoesOn) {
    const fs::path broken = folder / "broken.so";
    std::ofstream(broken) << "not a shared object";
    fs::create_directory(folder / "folder.so"); // directories are not told apart from files
    const fs::path good = add("client", folder / "good.so");

    load();

    EXPECT_EQ(PluginManager::active_count(), 1u);
    EXPECT_TRUE(is_mapped(good));
    // lines() builds a new vector at each call, so one copy is held: the iterators below and
    // l.end() have to belong to the same vector.
    std::vector<std::string> l = lines();
    for (const fs::path &p : {broken, folder / "folder.so"}) {
        auto failed = std::ranges::find(l, "[Plugin Manager] Failed loading plugin " + p.string());
        ASSERT_NE(failed, l.end()) << p;
        // The reason stands on the line after the failure line; without this check failed[1] could
        // read past the end.
        ASSERT_NE(failed + 1, l.end());
        EXPECT_TRUE(failed[1].starts_with("warning: [Plugin Manager] ")) << failed[1];
        EXPECT_NE(failed[1].find(p.string()), std::string::npos) << failed[1];
        EXPECT_NE(failed[1].find(" (0x"), std::string::npos) << failed[1];
    }
}

// Two kinds of bad path are covered, one that does not exist and one that names a file. The
// capture must stay wholly empty, not merely free of manager lines.
TEST_F(PluginHostTest, MissingFoldersLoadNothingAndLogNothing) {
    std::ofstream(folder / "file") << "a file, not a folder";

    PluginManager::load_plugins(nullptr, nullptr, false, (folder / "missing").c_str(),
                                (folder / "file").c_str());

    EXPECT_EQ(PluginManager::active_count(), 0u);
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(PluginHostTest, PluginLoadedRunsOnceEveryPluginOfBothFoldersIsRegistered) {
    add("client", folder / "a.so");
    add("client", folder / "b.so");
    // The engine folder lies inside the scanned folder. The count of three below thus also shows
    // that the first scan does not go down into subfolders.
    const fs::path engine_folder = folder / "engine";
    add("server", engine_folder / "c.so");

    load(false, engine_folder);

    // The folder lists in the system's order; the engine folder comes second.
    std::vector<std::string> order, hooks;
    for (const std::string &l : lines()) {
        if (l.starts_with("[Plugin Manager] Succesfully loaded plugin ")) {
            EXPECT_TRUE(hooks.empty()) << "a plug-in was told before every plug-in was registered";
            // The line ends in an absolute path, so its first slash is where the path begins.
            order.push_back(fs::path(l.substr(l.find('/'))).filename());
        } else if (l.starts_with("[TestPlugin] plugin_loaded ")) {
            // The test library ends its own lines with its file name, so the text after the last
            // space names the plug-in that was called.
            hooks.push_back(l.substr(l.rfind(' ') + 1));
        }
    }
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], "c.so");
    EXPECT_EQ(hooks, order);
}

TEST_F(PluginHostTest, ALibraryFollowsTheApplicationThroughItsLifecycle) {
    add("client", folder / "life.so");
    load();
    TestAllocator lua_allocator;
    LuaEnvironment *env = make_new<LuaEnvironment>(lua_allocator, nullptr, lua_allocator);
    env->set_error_callback(nullptr, nullptr);
    // Just the address is used, as a pointer that can be passed through. No ResourceManager exists
    // behind it, so nothing in this test may read through it.
    int resources;

    PluginManager::setup_resources(reinterpret_cast<ResourceManager *>(&resources));
    // The Lua table is offered between setup_game and shutdown_game; having the resources set up
    // is not enough.
    EXPECT_EQ(get_engine_api(LUA_API_ID), nullptr);
    PluginManager::setup_game(env, nullptr, nullptr);

    // The library registered a Lua function through the engine's table; it reaches the table's
    // far end (get_index) as a separately built C plug-in.
    ASSERT_EQ(luaL_loadstring(env->L, "return tarrowen.TestPlugin.index(3)"), 0);
    LuaStack r = env->call(env->L, LuaEnvironment::IGNORE_ERROR, 0, 1);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(lua_tointeger(env->L, -1), 2);
    // Clears the result, so that the later calls start from an empty Lua stack.
    lua_settop(env->L, 0);

    PluginManager::update_game(0.25f);
    PluginManager::shutdown_game();
    EXPECT_EQ(get_engine_api(LUA_API_ID), nullptr);
    PluginManager::shutdown_resources();

    EXPECT_EQ(lines_starting("[TestPlugin]"),
              (std::vector<std::string>{
                  "[TestPlugin] plugin_loaded life.so", "[TestPlugin] unit_tables_complete life.so",
                  "[TestPlugin] setup_resources life.so", "[TestPlugin] setup_game life.so",
                  "[TestPlugin] update_game(0.25) life.so", "[TestPlugin] shutdown_game life.so",
                  "[TestPlugin] shutdown_resources life.so"}));
    // The state is reached through env, so it has to be closed before env is deleted.
    lua_close(env->L);
    make_delete(lua_allocator, env);
}

TEST_F(PluginHostTest, PluginsBeyondTheTablesAreRefusedAndReleased) {
    // Static, because TearDown unloads the plug-ins after the test body has returned, when the
    // address of a local record would no longer be valid.
    static const PluginApi record = {};
    // The folder is still empty here, so this adds no plug-in and leaves MAX_PLUGINS places free
    // for the loop.
    load();
    for (u32 i = 0; i < PluginManager::MAX_PLUGINS; ++i)
        ASSERT_TRUE(PluginManager::register_plugin(&record, nullptr, nullptr));
    EXPECT_FALSE(PluginManager::register_plugin(&record, nullptr, nullptr));

    const fs::path extra = add("client", folder / "extra.so");
    // Scans straight into the full tables. The library is opened, finds no place and has to be
    // closed again.
    PluginManager::scan_plugin_directory(folder.c_str(), PluginManager::CLIENT_TYPE_FLAGS);

    EXPECT_EQ(PluginManager::active_count(), u32(PluginManager::MAX_PLUGINS));
    EXPECT_FALSE(is_mapped(extra));
    EXPECT_EQ(lines_starting("warning: [Plugin Manager] Plugin '" + extra.string() + "' was unloaded").size(),
              1u);
}

// "/opt/game/bin/ulmgard2" loses its file name for the first result, then two more levels, down to
// "/opt", for the second. A backslash also ends a folder. When the levels run out, the result is a
// relative path: "/ulmgard2" gives "plugins", not "/plugins".
TEST(PluginDirectory, IsBesideTheExecutableAndTwoLevelsAboveIt) {
    struct Case {
        const char *executable, *plugins, *engine_plugins;
    } cases[] = {
        {"/opt/game/bin/ulmgard2", "/opt/game/bin/plugins", "/opt/plugins/engine/linux64"},
        {"/opt/game/bin\\tool", "/opt/game/bin/plugins", "/opt/plugins/engine/linux64"},
        {"/game/ulmgard2", "/game/plugins", "plugins/engine/linux64"},
        {"/ulmgard2", "plugins", "plugins/engine/linux64"},
        {"ulmgard2", "plugins", "plugins/engine/linux64"},
    };
    for (const Case &c : cases) {
        TestAllocator a;
        DynamicString plugins(a), engine_plugins(a);
        PluginManager::plugin_directory(c.executable, plugins);
        PluginManager::engine_plugin_directory(c.executable, engine_plugins);
        EXPECT_STREQ(plugins.c_str(), c.plugins) << c.executable;
        EXPECT_STREQ(engine_plugins.c_str(), c.engine_plugins) << c.executable;
    }
}

} // namespace

namespace {

// Where the last byte of the plug-in's segments lies: a cut before it leaves a segment the loader
// would map past the end of the file.
u64 segments_end(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    Elf64_Ehdr header;
    in.read(reinterpret_cast<char *>(&header), sizeof header);
    u64 end = 0;
    for (u32 i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        // Entry i of the program header table starts at e_phoff plus i entries, so the table may
        // lie anywhere in the file.
        in.seekg(std::streamoff(header.e_phoff + i * sizeof segment));
        in.read(reinterpret_cast<char *>(&segment), sizeof segment);
        // The size in the file counts, not the size in memory, since zero-filled data takes up no
        // bytes there. The maximum is kept because the entry that ends last need not be the last
        // entry.
        end = std::max<u64>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

} // namespace

// A plug-in cut short (a copy that was interrupted) is refused by its own headers before the loader
// maps it, which would end the process with a bus error.
TEST_F(PluginHostTest, ACutShortLibraryIsSkippedWithTheReason) {
    const fs::path whole = test_plugin("client");
    const u64 end = segments_end(whole);
    // It also keeps the four sizes distinct, which matters because the file names are made from
    // them.
    ASSERT_GT(end / 2, 200u); // every cut below keeps the ELF header and loses segment bytes
    struct Case {
        u64 size;
        const char *reason;
    } cases[] = {
        {10, "shorter than an ELF header"},
        {200, "past the end of the file"},
        {end / 2, "past the end of the file"},
        {end - 1, "past the end of the file"},
    };
    for (const Case &c : cases) {
        const fs::path cut = add("client", folder / ("cut_" + std::to_string(c.size) + ".so"));
        fs::resize_file(cut, c.size);
    }
    // A whole library among the cut ones shows that the scan goes on past the refusals.
    add("client", folder / "good.so");

    load();

    EXPECT_EQ(PluginManager::active_count(), 1u);
    std::vector<std::string> l = lines();
    for (const Case &c : cases) {
        const fs::path cut = folder / ("cut_" + std::to_string(c.size) + ".so");
        auto failed = std::ranges::find(l, "[Plugin Manager] Failed loading plugin " + cut.string());
        ASSERT_NE(failed, l.end()) << c.size;
        ASSERT_NE(failed + 1, l.end());
        EXPECT_NE(failed[1].find(c.reason), std::string::npos) << failed[1];
        EXPECT_FALSE(is_mapped(cut)) << c.size;
    }
}

} // namespace tarrowen::test
