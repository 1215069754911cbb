/*
 * Checks the records that the built plug-ins answer, first straight from each library and then
 * through the engine's host. The first test opens a copy with dlopen and compares type flags, name
 * and filled hooks with a table. The other two let PluginManager do the loading and look at which
 * libraries it keeps under given application flags. Each library is first copied by `put` into the
 * test's own folder, so no test sees another's instance.
 */
#include "peripheral_test_support.h"

#include "foundation/utility/id_string.h"

#include <gmock/gmock.h>

namespace tarrowen::test {
namespace {

using PluginRecordTest = PeripheralPluginTest;

// Which hooks a record fills, in record order.
std::string hooks(const PluginApi &api) {
    std::string out;
    // The order here fixes the order of words in the result, so the expected strings in the table
    // below must follow it. A record with only setup_game and get_name filled gives "setup_game
    // get_name".
    const std::pair<const char *, bool> filled[] = {
        {"plugin_loaded", api.plugin_loaded != nullptr},
        {"setup_data_compiler", api.setup_data_compiler != nullptr},
        {"shutdown_data_compiler", api.shutdown_data_compiler != nullptr},
        {"shutdown_plugin", api.shutdown_plugin != nullptr},
        {"setup_resources", api.setup_resources != nullptr},
        {"shutdown_resources", api.shutdown_resources != nullptr},
        {"setup_game", api.setup_game != nullptr},
        {"update_game", api.update_game != nullptr},
        {"shutdown_game", api.shutdown_game != nullptr},
        {"world_released", api.world_released != nullptr},
        {"world_created", api.world_created != nullptr},
        {"get_name_id", api.get_name_id != nullptr},
        {"get_name", api.get_name != nullptr},
        {"get_render_data", api.get_render_data != nullptr},
        {"render", api.render != nullptr},
        {"get_api", api.get_api != nullptr},
    };
    for (const auto &[name, present] : filled)
        if (present) out += std::string(out.empty() ? "" : " ") + name;
    return out;
}

TEST_F(PluginRecordTest, EachLibraryAnswersItsRecordForIdZeroOnly) {
    const struct {
        const char *built;
        u32 type_flags;
        const char *name;
        const char *hooks;
    } cases[] = {
        {GLOWKEY_RELEASE, 5, "RazerChroma",
         "setup_data_compiler setup_resources setup_game shutdown_game get_name"},
        {LEDHUE_DEV, 1, "CUE", "setup_game shutdown_game get_name"},
        {LEDHUE_RELEASE, 1, "CUE", "setup_game shutdown_game get_name"},
        {GAZELINE_RELEASE, 1, "gazeline_eyetracking_plugin",
         "setup_game update_game shutdown_game get_name_id get_name"},
        {EXITWATCH_DEV, 3, "ExitWatch", "setup_game shutdown_game get_name"},
        {EXITWATCH_RELEASE, 3, "ExitWatch", "setup_game shutdown_game get_name"},
        {IMAGEFETCH_RELEASE, 4, "texture", "get_name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.built);
        // RTLD_NOW makes an unresolved symbol fail here, with dlerror's text, rather than at a
        // later call. RTLD_LOCAL keeps one library's `get_plugin_api` from serving lookups made by
        // the next.
        void *library = dlopen(put(c.built).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto *get_plugin_api = reinterpret_cast<GetPluginApiFunction>(dlsym(library, "get_plugin_api"));
        ASSERT_NE(get_plugin_api, nullptr);
        const auto *api = static_cast<const PluginApi *>(get_plugin_api(PLUGIN_API_ID));
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->type_flags, c.type_flags);
        EXPECT_STREQ(api->get_name(), c.name);
        EXPECT_EQ(hooks(*api), c.hooks);
        // The hook is optional: in the table only the gazeline library fills it, and a call
        // through the null slot would crash.
        if (api->get_name_id) {
            EXPECT_EQ(api->get_name_id(), IdString32(c.name).id());
        }
        for (u32 id : {1u, u32(RENDER_EVENT_PLUGIN_API_ID), u32(RENDER_OVERRIDE_PLUGIN_API_ID)})
            EXPECT_EQ(get_plugin_api(id), nullptr) << id;
        // Comes last in the round, since the record, its hooks and its name all live inside the
        // library.
        dlclose(library);
    }
}

TEST_F(PluginRecordTest, TheHostReleasesTheTextureReaderForItsTypeFlags) {
    const fs::path path = put(IMAGEFETCH_RELEASE);
    // The folder holds just the one library, so the whole list of matching log lines can be
    // compared below, not merely searched.
    PluginManager::load_plugins(nullptr, nullptr, false, folder.c_str(), "/nonexistent");

    EXPECT_EQ(PluginManager::active_count(), 0u);
    EXPECT_EQ(
        lines("[Plugin Manager] Plugin"),
        std::vector<std::string>{"[Plugin Manager] Plugin '" + path.string() +
                                 "' was unloaded, since it type flags did not match the applications flags"});
}

TEST_F(PluginRecordTest, ADedicatedServerRefusesTheClientOnlyBridges) {
    // By the first test's table the refused libraries have flags 5, 1 and 1 and the accepted one
    // 3: the bit of value 2 is what sets it apart.
    const struct {
        const char *built;
        bool accepted;
    } cases[] = {{GLOWKEY_RELEASE, false},
                 {LEDHUE_RELEASE, false},
                 {GAZELINE_RELEASE, false},
                 {EXITWATCH_RELEASE, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.built);
        EXPECT_EQ(load(put(c.built), PluginManager::DEDICATED_SERVER_TYPE_FLAGS) != nullptr, c.accepted);
    }
}

} // namespace
} // namespace tarrowen::test
