// The Steam services layer as the game layer drives it: which settings and environments start
// what, what the scripts get, and what shutdown leaves.
#include "application/application/path_macros.h"
#include "application/game/game_test_support.h"
#include "application/plugin/application_api.h"
#include "application/plugin/plugin_application_api.h"
#include "application/plugin/plugin_manager.h"
#include "foundation/collection/dynamic_string.h"
#include "foundation/thread/thread_manager.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "steam/steam_core.h"
#include "steam/steam_layer.h"
#include "steam_core_fixture.h"
#include "steamlo/steam_types.h"
#include "support/test_file_system.h"

#include <cstdlib>

namespace tarrowen::test {
namespace {

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
public:
    // Only the name's pointer is kept, so it must outlive the object, as a literal does.
    ScopedVariable(const char *name, const char *value) : name(name) {
        // The old value is copied because setenv may invalidate the text getenv returned. The flag
        // tells a variable that was set to empty text from one that was not set at all.
        if (const char *old = getenv(name)) previous = old, had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects for the same variable may be nested: they are destroyed in reverse order, so each
    // puts back what it found.
    ~ScopedVariable() {
        if (had)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char *name;
    std::string previous;
    bool had = false;
};

// The script reports through a single printed line, with tabs between the values: whether
// trw.Crypto exists, then the digest, or "nothing" when hashing gave nil.
const char *const BOOT = R"(
    function init()
        local digest = trw.Crypto and trw.Crypto.hash_sha256("abc")
        print("crypto", trw.Crypto ~= nil, digest and trw.Crypto.string_to_hex(digest) or "nothing")
    end
    function update(dt) end
    function shutdown() end)";

// The standard SHA-256 test value for the three bytes "abc".
const char *const ABC_SHA256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct SteamLayerTest : GameTest {
    SteamLayerTest() {
        // The thread manager is reached both through the application and through the global, so
        // both are set before any service starts and both are cleared at the end.
        application.thread_manager = &threads;
        thread_globals::thread_manager = &threads;
    }
    ~SteamLayerTest() override {
        // A test that ended with stop() has no game left. The pointers are cleared below because
        // the threads member is destroyed before the GameTest base, whose destructor would
        // otherwise still find them set.
        if (game) destroy_game();
        application_layers::shutdown(); // the backend client's thread, while its thread manager lives
        application.thread_manager = nullptr;
        thread_globals::thread_manager = nullptr;
    }

    // The application's start-up as far as the game layer: make the game, "init steam" (the layers
    // GameTest registers), init.
    MyGame &start(const std::string &settings) {
        set_settings("boot_script = \"game/boot\"\n" + settings);
        MyGame &g = make_game(BOOT);
        application.game = &g;
        // The boot script's init() runs inside g.init() and hashes at once, so the online services
        // must be up before that call.
        application.init_online_services();
        g.init(ConfigValue());
        return g;
    }
    void stop() {
        destroy_game();
        application.game = nullptr;
        application_layers::shutdown();
    }

    ThreadManager threads{memory_globals::default_allocator(), "main"};
};

TEST_F(SteamLayerTest, SettingsAndTheEnvironmentChooseTheState) {
    const std::string disabled = "Steam systems will be disabled.";
    const std::string hashed = std::string("crypto\ttrue\t") + ABC_SHA256;
    // A null STEAMLO unsets the variable. The started column covers crypto and the async
    // functions, which come up even when there is no core. The boolean false turns everything off,
    // even with STEAMLO set to local, while the quoted "false" is a string and does not.
    const struct Case {
        const char *settings, *steamlo;
        bool started, core;
    } cases[] = {
        {"", nullptr, true, false},
        {"steam = { enabled = true }", nullptr, true, false},
        {"steam = { enabled = \"false\" }", "", true, false},
        {"steam = { enabled = false }", "local", false, false},
        {"steam = { notification_position = \"top-left\" }", "local", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " STEAMLO=" + (c.steamlo ? c.steamlo : "(unset)"));
        ScopedVariable steamlo("STEAMLO", c.steamlo);
        log.writes.clear();
        start(c.settings);

        EXPECT_EQ(steam::core() != nullptr, c.core);
        EXPECT_EQ(steam::friends() != nullptr, c.core);
        EXPECT_EQ(crypto::is_initialized(), c.started);
        EXPECT_EQ(async_function_globals::instance != nullptr, c.started);
        const std::vector<std::string> steam = lines("Steam");
        // The message belongs to the case where the layer starts but finds no Steam. Switching the
        // layer off in the settings logs nothing on this channel.
        EXPECT_EQ(steam,
                  c.started && !c.core ? std::vector<std::string>{disabled} : std::vector<std::string>{});
        const std::vector<std::string> lua = lines("Lua");
        ASSERT_EQ(lua.size(), 1u);
        // The trw.Crypto table is there even when the services never started; only the digest is
        // absent.
        EXPECT_EQ(lua[0], c.started ? hashed : "crypto\ttrue\tnothing");
        if (!c.started)
            EXPECT_EQ(
                leveled_lines(log, "Crypto"),
                std::vector<std::string>{"warning: hash_password failed since crypto is uninitialized"});
        if (c.core) {
            // This test sets no STEAMLO_ACCOUNT, and the user is then account 1.
            EXPECT_EQ(steam::core()->user_id(), steamlo::make_steam_id(1, steamlo::ACCOUNT_INDIVIDUAL));
            EXPECT_TRUE(steam::core()->connected());
        }
        // The plug-ins' game table: the voice chat service's lock with a core, nothing without one.
        PluginManager::state.application = &application;
        EXPECT_EQ(game_api_table()->read_voice_samples(7, nullptr, 0), 0u);
        EXPECT_EQ(game_api_table()->voice_lock() != nullptr, c.core);
        PluginManager::state.application = nullptr;

        stop();
        // Everything that start() brought up has to be gone here, or the next row would see a core
        // or service left by this one.
        EXPECT_EQ(steam::core(), nullptr);
        EXPECT_EQ(steam::friends(), nullptr);
        EXPECT_FALSE(crypto::is_initialized());
        EXPECT_EQ(async_function_globals::instance, nullptr);
    }
}

TEST_F(SteamLayerTest, SteamUserIsTheCoresUserFolderOnlyWhileACoreExists) {
    TempDirectory root;
    ScopedVariable steamlo("STEAMLO", "local");
    ScopedVariable account("STEAMLO_ACCOUNT", "42");
    ScopedVariable folders("STEAMLO_ROOT", root.path.c_str());
    DynamicString app_data(memory_globals::default_allocator());
    ASSERT_TRUE(app_data_folder(app_data));

    // The macro is expanded afresh on each call, because its value depends on whether a core
    // exists at that moment. The text is copied out since the DynamicString ends with the lambda.
    const auto expanded = [] {
        DynamicString path(memory_globals::default_allocator(), "%STEAMUSER%/saves");
        expand_path_macros(path);
        return std::string(path.c_str());
    };
    EXPECT_EQ(expanded(), std::string(app_data.c_str()) + "/saves") << "before init steam";
    start("");
    ASSERT_NE(steam::core(), nullptr);
    // The folder is built from the root, the account and userdata, so account 42 gives
    // root/42/userdata in place of the macro.
    EXPECT_EQ(expanded(), root.path + "/42/userdata/saves");
    stop();
    EXPECT_EQ(expanded(), std::string(app_data.c_str()) + "/saves") << "after shutdown";

    // Steam without a user folder: the app-data folder again.
    ScopedVariable no_folders("STEAMLO_ROOT", nullptr);
    // No stop() follows this start; the fixture's destructor takes the game and the layers down.
    start("");
    ASSERT_NE(steam::core(), nullptr);
    EXPECT_EQ(expanded(), std::string(app_data.c_str()) + "/saves");
}

} // namespace
} // namespace tarrowen::test
