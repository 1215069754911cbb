#pragma once

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/lua_environment.h"
#include "foundation/config/global_allocators.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log_capture.h"
#include "support/lua_run.h"
#include "support/test_allocator.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <vector>

namespace tarrowen::test {

namespace fs = std::filesystem;

enum class Build { dev, release };

const char *plugin_file(Build build);

// Defines `ML` (the module) and two helpers for the chunks the tests run:
// `rules{{name, criterion...}, ...}` makes a sorted database (destroyed with the test),
// `query(db, contexts, time)` gives the result as text ("nil" without a match).
const char *const LUA_HELPERS = R"(
ML = tarrowen.MaximLedger
ML.initialize_static_values()
DATABASES = {}
function rules(list)
    local db = ML.initialize()
    DATABASES[#DATABASES + 1] = db
    for _, r in ipairs(list) do
        ML.add_rule(db, r[1], #r - 1, {unpack(r, 2)})
    end
    ML.sort_rules(db)
    return db
end
function query(db, contexts, time)
    return tostring((ML.iterate_query(db, contexts, time or 0)))
end
)";

// The engine as it drives the plug-in: a Lua environment, the plug-in host with the built
// library loaded from a copy of its own (so that each test starts with fresh plug-in state), the
// game set-up hook; shutdown and unload afterwards. Log lines are captured.
class MaximLedgerTest : public WithGlobalAllocators {
protected:
    void TearDown() override {
        if (env) {
            run("for _, db in ipairs(DATABASES or {}) do ML.destroy(db) end");
            PluginManager::shutdown_game();
            lua_close(env->L);
            make_delete(allocator, env);
        }
        PluginManager::unload_plugins();
        PluginManager::state = {};
        if (!folder.empty()) fs::remove_all(folder);
    }

    void load(Build build) {
        std::string pattern = (fs::temp_directory_path() / "maximledger_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        const fs::path copy = folder / fs::path(plugin_file(build)).filename();
        fs::copy_file(plugin_file(build), copy);
        // An empty scan makes the host's tables; the development build is refused by name when
        // scanning, so the library is loaded by path as the tools do.
        PluginManager::load_plugins(nullptr, nullptr, false, "/nonexistent", "/nonexistent");
        PluginManager::load_plugin(copy.c_str(), PluginManager::CLIENT_TYPE_FLAGS);
        ASSERT_EQ(PluginManager::active_count(), 1u);
        env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
        env->set_error_callback(nullptr, nullptr);
        PluginManager::setup_game(env, nullptr, nullptr);
        ASSERT_EQ(run(LUA_HELPERS), "nil");
        log.writes.clear();
    }

    const PluginApi &record() const { return *PluginManager::active(0).api; }

    // Runs a chunk and returns its first result as `tostring` gives it, or "error: " and the
    // error text.
    std::string run(const std::string &code) { return run_chunk_for_text(*env, code.c_str()); }

    // The lines logged on "Dialogue" since the last call, without time stamps; errors keep their
    // "error:" label.
    std::vector<std::string> dialogue() {
        std::vector<std::string> out;
        const std::string all = log.text();
        size_t at = 0;
        for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
            std::string line = without_time_stamp(all.substr(at, end - at));
            const size_t channel = line.find("[Dialogue] ");
            if (channel == std::string::npos) continue;
            const std::string label = line.substr(0, channel);
            out.push_back((label.starts_with("error") ? "error: " : "") + line.substr(channel + 11));
        }
        log.writes.clear();
        return out;
    }

    TestAllocator allocator;
    LuaEnvironment *env = nullptr;
    fs::path folder;
    LogCapture log;
};

} // namespace tarrowen::test
