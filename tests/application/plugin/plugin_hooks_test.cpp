/*
 * Checks how PluginManager passes engine events on to registered plug-ins, finds them by name id,
 * names them in error reports and asks them about presenting. The plug-ins are records inside the
 * test program whose functions each append a line such as "1 setup_game" to one shared list, so a
 * single comparison covers both who was called and in what order. The hooks carry no user data, so
 * the list is global and the plug-in's number is a template argument. SetUp empties the list and
 * loads a host without plug-ins, to which each test registers its own.
 */
#include "plugin_test_support.h"

#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"

namespace tarrowen::test {
namespace {

std::vector<std::string> calls;

void record_call(int plugin, const std::string &what) {
    calls.push_back(std::to_string(plugin) + " " + what);
}

// Hooks of in-process plug-in records, told apart by N.
template <int N> struct Hooks {
    // The query function is compared here and a mismatch changes the recorded line. A test that
    // compares lines therefore also checks that the hook was given get_engine_api.
    static void engine_hook(const char *name, GetEngineApiFunction get) {
        record_call(N, std::string(name) + (get == get_engine_api ? "" : " with a foreign query"));
    }
    static void plugin_loaded(GetEngineApiFunction get) { engine_hook("plugin_loaded", get); }
    static void setup_resources(GetEngineApiFunction get) { engine_hook("setup_resources", get); }
    static void setup_game(GetEngineApiFunction get) { engine_hook("setup_game", get); }
    // std::to_string prints six decimals, so 0.5f is recorded as "update_game 0.500000".
    static void update_game(float dt) { record_call(N, "update_game " + std::to_string(dt)); }
    static void shutdown_game() { record_call(N, "shutdown_game"); }
    static void shutdown_resources() { record_call(N, "shutdown_resources"); }
    // The pointer is printed as a decimal number and never followed, so tests can pass an invented
    // address: 64 gives "world_created 64".
    static void world_created(void *w) { record_call(N, "world_created " + std::to_string(uintptr_t(w))); }
    static void world_released(void *w) { record_call(N, "world_released " + std::to_string(uintptr_t(w))); }
    // Two overloads, one for each hook signature. The assignment in make_full picks the one that
    // fits, and any call leaves a line that makes the comparison of the list fail.
    static void never_called(GetEngineApiFunction) { record_call(N, "a hook the runtime never calls"); }
    static void never_called() { record_call(N, "a hook the runtime never calls"); }
    static const char *name() { return N == 1 ? "alpha" : "beta"; }
    // Record 3 answers with the id of "alpha" although its name() says "beta", which gives two
    // records with one id. Record 4 gets the id of "beta".
    static u32 name_id() { return IdString32(N == 3 ? "alpha" : name()).id(); }
    // A different made-up address for each record, for example 0x1002 for record 2, so a lookup
    // shows which one answered. It is only compared.
    static void *api() { return reinterpret_cast<void *>(uintptr_t(0x1000 + N)); }

    static void swap_chain_created(u32 s, u32 w, u32 h) {
        record_call(N, "created " + std::to_string(s) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    static void swap_chain_resizing(u32 s, u32 w, u32 h) {
        record_call(N, "resizing " + std::to_string(s) + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    static bool present(u32 s) {
        record_call(N, "present " + std::to_string(s));
        // Record 1 says yes and all others say no, so the tests can tell a combined answer from
        // the last one.
        return N == 1;
    }

    static PluginApi make_full() {
        // Zeroed first, so a hook that isn't assigned below is null and not a random address.
        PluginApi p = {};
        p.type_flags = 1;
        p.plugin_loaded = plugin_loaded;
        p.setup_data_compiler = never_called;
        p.shutdown_data_compiler = never_called;
        p.shutdown_plugin = never_called;
        p.setup_resources = setup_resources;
        p.shutdown_resources = shutdown_resources;
        p.setup_game = setup_game;
        p.update_game = update_game;
        p.shutdown_game = shutdown_game;
        p.world_released = world_released;
        p.world_created = world_created;
        p.get_name_id = name_id;
        p.get_name = name;
        p.get_api = api;
        return p;
    }
    static RenderEventPluginApi make_events() {
        RenderEventPluginApi e = {};
        e.swap_chain_created = swap_chain_created;
        e.swap_chain_resizing = swap_chain_resizing;
        return e;
    }
    // The manager keeps the address it is given, as find_plugin returns that same pointer, so the
    // records are static and outlive each test.
    static inline const PluginApi full = make_full();
    static inline const RenderEventPluginApi events = make_events();
    static inline const RenderOverridePluginApi present_override = {present};
};

// Records in which every function is null. Registering them checks that each call site tests the
// pointer before it calls.
constexpr PluginApi no_hooks = {};
constexpr RenderEventPluginApi no_events = {};
constexpr RenderOverridePluginApi no_override = {};

class PluginHooksTest : public PluginHostTest {
protected:
    void SetUp() override {
        PluginHostTest::SetUp();
        calls.clear();
        load(); // an empty host with its name map
    }
};

// The record without hooks stands between the two full ones, so a broadcast that stopped at a null
// hook would lose the lines of plug-in 2.
TEST_F(PluginHooksTest, BroadcastsCallEveryPresentHookInRegistrationOrder) {
    PluginManager::register_plugin(&Hooks<1>::full, nullptr, nullptr);
    PluginManager::register_plugin(&no_hooks, nullptr, nullptr);
    PluginManager::register_plugin(&Hooks<2>::full, nullptr, nullptr);
    World *world = reinterpret_cast<World *>(uintptr_t(64));

    // The null arguments are enough, because the hooks don't receive these objects. They get the
    // query function and ask for what they need.
    PluginManager::setup_resources(nullptr);
    PluginManager::setup_game(nullptr, nullptr, nullptr);
    PluginManager::update_game(0.5f);
    PluginManager::world_created(world);
    PluginManager::world_released(world);
    PluginManager::shutdown_game();
    PluginManager::shutdown_resources();

    // Each event reaches all plug-ins before the next one starts. Shutdown runs in registration
    // order too, not in reverse. No line says plugin_loaded, although both records have that hook:
    // registering a record doesn't call it.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"1 setup_resources", "2 setup_resources", "1 setup_game",
                                        "2 setup_game", "1 update_game 0.500000", "2 update_game 0.500000",
                                        "1 world_created 64", "2 world_created 64", "1 world_released 64",
                                        "2 world_released 64", "1 shutdown_game", "2 shutdown_game",
                                        "1 shutdown_resources", "2 shutdown_resources"}));
}

TEST_F(PluginHooksTest, TheEngineStateFollowsTheApplication) {
    // These variables only supply distinct addresses for the comparisons. They are never read as
    // the types they are cast to.
    int resources, options, application, lua;
    auto *resource_manager = reinterpret_cast<ResourceManager *>(&resources);

    // SetUp has already loaded a host, so it is unloaded before the load with an application. The
    // directory doesn't exist, and the application is recorded all the same.
    PluginManager::unload_plugins();
    PluginManager::load_plugins(reinterpret_cast<Application *>(&application),
                                reinterpret_cast<ApplicationOptions *>(&options), false, "/nonexistent", "");
    EXPECT_EQ(PluginManager::state.application, reinterpret_cast<Application *>(&application));
    PluginManager::setup_resources(resource_manager);
    // Set by hand, so that the zero after shutdown_resources shows a reset and not a count that
    // was never raised.
    PluginManager::state.plugin_resource_type_count = 2;
    EXPECT_EQ(get_engine_api(RESOURCE_MANAGER_OBJECT_ID), resource_manager);
    PluginManager::setup_game(reinterpret_cast<LuaEnvironment *>(&lua),
                              reinterpret_cast<Application *>(&application),
                              reinterpret_cast<ApplicationOptions *>(&options));
    EXPECT_NE(get_engine_api(LUA_API_ID), nullptr);

    // Ends the game half only: Lua, application and options are forgotten, while the resource
    // manager stays until shutdown_resources, which comes later.
    PluginManager::shutdown_game();
    EXPECT_EQ(get_engine_api(LUA_API_ID), nullptr);
    EXPECT_EQ(PluginManager::state.application, nullptr);
    EXPECT_EQ(PluginManager::state.options, nullptr);
    EXPECT_EQ(PluginManager::state.resource_manager, resource_manager);

    PluginManager::shutdown_resources();
    EXPECT_EQ(get_engine_api(RESOURCE_MANAGER_OBJECT_ID), nullptr);
    EXPECT_EQ(PluginManager::state.plugin_resource_type_count, 0u);

    // A null manager also forgets the plug-ins' resource types.
    PluginManager::state.plugin_resource_type_count = 2;
    PluginManager::setup_resources(nullptr);
    EXPECT_EQ(PluginManager::state.plugin_resource_type_count, 0u);
}

// Lookup goes by the id a record reports, and a later registration takes the id over from an
// earlier one. "alpha" therefore leads to record 3 and its address 0x1003, not to record 1. An
// unknown or null name gives null.
TEST_F(PluginHooksTest, TheLaterPluginOfANameIdIsFoundByName) {
    PluginManager::register_plugin(&Hooks<1>::full, nullptr, nullptr); // "alpha"
    PluginManager::register_plugin(&Hooks<2>::full, nullptr, nullptr); // "beta"
    PluginManager::register_plugin(&Hooks<3>::full, nullptr, nullptr); // claims "alpha" too
    PluginManager::register_plugin(&no_hooks, nullptr, nullptr);

    EXPECT_EQ(PluginManager::find_plugin(IdString32("alpha")), &Hooks<3>::full);
    EXPECT_EQ(PluginManager::lookup_by_name("alpha"), Hooks<3>::api());
    EXPECT_EQ(PluginManager::lookup_by_name("beta"), Hooks<2>::api());
    EXPECT_EQ(PluginManager::lookup_by_name("gamma"), nullptr);
    EXPECT_EQ(PluginManager::lookup_by_name(nullptr), nullptr);
    EXPECT_EQ(PluginManager::active_count(), 4u); // the hidden "alpha" still gets its hooks

    PluginApi without_get_api = {};
    without_get_api.get_name_id = Hooks<4>::name_id;
    PluginManager::register_plugin(&without_get_api, nullptr, nullptr); // claims "beta"
    // The newest owner of the id decides alone: it has no get_api, so the answer is null and the
    // lookup doesn't fall back to record 2.
    EXPECT_EQ(PluginManager::lookup_by_name("beta"), nullptr);
}

TEST_F(PluginHooksTest, ErrorsListTheNamedPluginsFromResourceSetupToResourceShutdown) {
    PluginManager::register_plugin(&Hooks<1>::full, nullptr, nullptr);
    PluginManager::register_plugin(&no_hooks, nullptr, nullptr);
    PluginManager::register_plugin(&Hooks<2>::full, nullptr, nullptr);
    // The names are listed in registration order. The record without a get_name is left out and
    // gets no empty line.
    const std::string section = "<<Plugins>>\nalpha\nbeta\n<</Plugins>>\n";

    logging::log_error("Test", "before");
    PluginManager::setup_resources(nullptr);
    // The second call is there on purpose: setting up twice must not list the plug-ins twice in
    // the same error.
    PluginManager::setup_resources(nullptr);
    logging::log_error("Test", "during");
    PluginManager::shutdown_resources();
    logging::log_error("Test", "after");

    const std::string text = log.text();
    const size_t during = text.find("during"), after = text.find("after");
    const size_t listed = text.find(section);
    ASSERT_NE(listed, std::string::npos) << text;
    // The first section in the log comes after "during", so the error logged before the setup had
    // none. It also lies before "after", and no second one follows, so the shutdown ended the
    // listing.
    EXPECT_TRUE(listed > during && listed < after) << text;
    EXPECT_EQ(text.find(section, listed + 1), std::string::npos) << "listed twice: " << text;
}

TEST_F(PluginHooksTest, ErrorsWithoutNamedPluginsHaveNoPluginsSection) {
    PluginManager::register_plugin(&no_hooks, nullptr, nullptr);
    PluginManager::setup_resources(nullptr);
    logging::log_error("Test", "no names");
    // Searches for the bare word, so an empty section with just its heading would fail as well.
    EXPECT_EQ(log.text().find("Plugins"), std::string::npos);
}

TEST_F(PluginHooksTest, RenderEventsReachThePluginsThatHaveThem) {
    EXPECT_FALSE(PluginManager::override_present_swap_chain(0)); // no plug-in: the engine presents

    // Covers both ways to have no render hooks: this plug-in passes records full of null
    // functions, while plug-in 2 passes a null events record. Both must be skipped.
    PluginManager::register_plugin(&no_hooks, &no_events, &no_override);
    PluginManager::register_plugin(&Hooks<1>::full, &Hooks<1>::events, &Hooks<1>::present_override);
    PluginManager::register_plugin(&Hooks<2>::full, nullptr, &Hooks<2>::present_override);

    PluginManager::notify_swap_chain_created(3, 640, 480);
    PluginManager::notify_swap_chain_resizing(3, 640, 480);
    // Plug-in 1 answers yes and plug-in 2, asked last, answers no. The result is still true, so
    // one yes is enough and a later no doesn't undo it.
    EXPECT_TRUE(PluginManager::override_present_swap_chain(3));

    // The present question goes to every plug-in, also after one said yes.
    EXPECT_EQ(calls, (std::vector<std::string>{"1 created 3 640x480", "1 resizing 3 640x480", "1 present 3",
                                               "2 present 3"}));
}

} // namespace
} // namespace tarrowen::test
