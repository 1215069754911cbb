#include "peripheral_test_support.h"

#include "application/application/application.h"
#include "application/application/application_options.h"
#include "foundation/memory/memory_globals.h"
#include "support/lua_run.h"

#include <cstdlib>
#include <lua.hpp>

namespace tarrowen::test {

// Each BUILT_ macro gives the path of a built library, which put uses as the source of its copy.
const char *const GLOWKEY_RELEASE = BUILT_GLOWKEY_RELEASE;
const char *const LEDHUE_DEV = BUILT_LEDHUE_DEV;
const char *const LEDHUE_RELEASE = BUILT_LEDHUE_RELEASE;
const char *const GAZELINE_RELEASE = BUILT_GAZELINE_RELEASE;
const char *const EXITWATCH_DEV = BUILT_EXITWATCH_DEV;
const char *const EXITWATCH_RELEASE = BUILT_EXITWATCH_RELEASE;
const char *const IMAGEFETCH_RELEASE = BUILT_IMAGEFETCH_RELEASE;
const char *const CHROMA_STAND_IN = BUILT_CHROMA_STAND_IN;
const char *const CHROMA_STAND_IN_WITHOUT_CLOSE_ALL = BUILT_CHROMA_STAND_IN_WITHOUT_CLOSE_ALL;
const char *const CUE_STAND_IN = BUILT_CUE_STAND_IN;
const char *const GAZE_STAND_IN = BUILT_GAZE_STAND_IN;

void PeripheralPluginTest::SetUp() {
    // mkdtemp writes the unique name over the six X characters, so it needs a buffer that it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "peripheral_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
}

void PeripheralPluginTest::TearDown() {
    // shutdown_game sets env to null, so a game that the test has already ended is not shut down
    // twice.
    if (env) shutdown_game();
    PluginManager::unload_plugins();
    PluginManager::state = {};
    // The plug-in goes first, as it may still use the SDK; the files are removed once both are
    // closed.
    if (sdk_library) dlclose(sdk_library);
    fs::remove_all(folder);
}

fs::path PeripheralPluginTest::put(const char *built, const char *as) {
    // The name may include a subfolder: "case0/ledhue.so" lands in folder/case0. With null the
    // built file's own name is kept.
    const fs::path to = folder / (as ? fs::path(as) : fs::path(built).filename());
    fs::create_directories(to.parent_path());
    fs::copy_file(built, to, fs::copy_options::overwrite_existing);
    return to;
}

fs::path PeripheralPluginTest::put_sdk(const char *built, const char *as) {
    const fs::path to = put(built, as);
    if (sdk_library) dlclose(sdk_library);
    sdk_library = dlopen(to.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A newly put library starts a new journal. An old position beyond its end would make substr
    // throw in new_calls.
    journal_seen = 0;
    EXPECT_NE(sdk_library, nullptr) << dlerror();
    return to;
}

const PluginApi *PeripheralPluginTest::load(const fs::path &path, u32 application_flags) {
    // A plug-in that loads takes the next index, which equals the count before the load. An
    // unchanged count means that it was refused, and the result is null.
    const u32 before = PluginManager::active_count();
    PluginManager::load_plugin(path.c_str(), application_flags);
    return PluginManager::active_count() > before ? PluginManager::active(before).api : nullptr;
}

void PeripheralPluginTest::setup_game(ApplicationOptions *options) {
    resources = make_new<ResourceManager>(memory_globals::default_allocator(), nullptr, nullptr,
                                          memory_globals::default_allocator());
    // Plug-ins add their resource types here, before the Lua environment and the application
    // exist.
    PluginManager::setup_resources(resources);
    env = make_new<LuaEnvironment>(lua_allocator, resources, lua_allocator);
    L = env->L;
    env->set_error_callback(nullptr, nullptr);
    // The engine's tables read the application (its windows, worlds, settings): a real one that
    // was never started, over the test's options or empty ones.
    Allocator &a = memory_globals::default_allocator();
    // Options passed in stay with the test, which deletes them after shutdown; those made here are
    // deleted by shutdown_game.
    if (!options) {
        own_arguments = make_new<Array<DynamicString>>(a, a);
        own_options = make_new<ApplicationOptions>(a, *own_arguments);
        options = own_options;
    }
    application = make_new<Application>(a, *options);
    PluginManager::setup_game(env, application, options);
}

void PeripheralPluginTest::shutdown_game() {
    // Plug-ins shut down first, while Lua and the application still exist. The rest goes from user
    // to used: application, options, arguments.
    PluginManager::shutdown_game();
    lua_close(L);
    make_delete(lua_allocator, env);
    env = nullptr;
    L = nullptr;
    PluginManager::shutdown_resources();
    Allocator &a = memory_globals::default_allocator();
    make_delete(a, resources);
    resources = nullptr;
    make_delete(a, application);
    application = nullptr;
    make_delete(a, own_options);
    own_options = nullptr;
    make_delete(a, own_arguments);
    own_arguments = nullptr;
}

std::string PeripheralPluginTest::new_calls(const char *journal) {
    const std::string all = sdk<const char *()>(journal)();
    // The journal function returns its full text each time: with 40 characters seen and 65 now,
    // the last 25 are returned.
    std::string calls = all.substr(journal_seen);
    journal_seen = all.size();
    return calls;
}

std::string PeripheralPluginTest::run(const std::string &code) {
    return run_chunk(*env, code.c_str());
}

std::string PeripheralPluginTest::eval(const std::string &code) {
    // The function wrapper lets the code use return and locals. tostring keeps the first result
    // and raises an error when there is none, which comes back with the "error: " prefix.
    const std::string error = run("result_text = tostring((function() " + code + " end)())");
    if (!error.empty()) return "error: " + error;
    lua_getglobal(L, "result_text");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

bool PeripheralPluginTest::has_module(const char *name) {
    lua_getfield(L, LUA_REGISTRYINDEX, name);
    lua_getglobal(L, name);
    // A module counts as present when either the registry (-2) or the globals (-1) hold it.
    const bool found = !lua_isnil(L, -1) || !lua_isnil(L, -2);
    lua_pop(L, 2);
    return found;
}

std::vector<std::string> PeripheralPluginTest::lines(const std::string &prefix) const {
    std::vector<std::string> out;
    for (const std::string &line : split_lines(log.text()))
        if (without_time_stamp(line).starts_with(prefix)) out.push_back(without_time_stamp(line));
    return out;
}

std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> out;
    size_t at = 0;
    // Text after the last line feed is left out: "a\nb" gives just "a".
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

} // namespace tarrowen::test
