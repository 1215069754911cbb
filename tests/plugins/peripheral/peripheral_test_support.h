#pragma once

#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/script/lua_environment.h"
#include "foundation/config/global_allocators.h"
#include "foundation/resource/resource_manager.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tarrowen::test {

namespace fs = std::filesystem;

// The built plug-ins and stand-in SDKs.
extern const char *const GLOWKEY_RELEASE;
extern const char *const LEDHUE_DEV;
extern const char *const LEDHUE_RELEASE;
extern const char *const GAZELINE_RELEASE;
extern const char *const EXITWATCH_DEV;
extern const char *const EXITWATCH_RELEASE;
extern const char *const IMAGEFETCH_RELEASE;
extern const char *const CHROMA_STAND_IN;
extern const char *const CHROMA_STAND_IN_WITHOUT_CLOSE_ALL;
extern const char *const CUE_STAND_IN;
extern const char *const GAZE_STAND_IN;

// Each test works in an empty folder of its own, where it puts the plug-in and any stand-in SDK, so
// that every test binds fresh instances of both. The host's game set-up hands the plug-ins a Lua
// environment and a resource manager of the test's own.
class PeripheralPluginTest : public WithGlobalAllocators {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a built file into the folder, under its own name unless `as` (a path inside the
    // folder) is given.
    fs::path put(const char *built, const char *as = nullptr);
    // Puts a stand-in SDK and holds it open, so that the test scripts the instance that a plug-in
    // beside it will load.
    fs::path put_sdk(const char *built, const char *as = nullptr);
    // A control function of the stand-in SDK put last.
    template <typename Function> Function *sdk(const char *name) {
        return reinterpret_cast<Function *>(sdk_library ? dlsym(sdk_library, name) : nullptr);
    }
    // What the stand-in SDK's journal (its control function of that name) gained since the last
    // look.
    std::string new_calls(const char *journal);
    // Loads the library through the engine's host; the record, or null when the host refused it.
    const PluginApi *load(const fs::path &path, u32 application_flags = PluginManager::CLIENT_TYPE_FLAGS);

    // The host's resource set-up, then its game set-up with a new Lua environment.
    void setup_game(ApplicationOptions *options = nullptr);
    void shutdown_game();

    // Runs a chunk in the game's Lua state: "" or the error text.
    std::string run(const std::string &code);
    // Runs a chunk that returns one value: its text (Lua's tostring), or "error: " and the text.
    std::string eval(const std::string &code);
    // True when the engine's module table of that name exists.
    bool has_module(const char *name);

    // Logged lines without their time stamps, those that begin with `prefix`.
    std::vector<std::string> lines(const std::string &prefix = "") const;

    fs::path folder;
    LogCapture log;
    TestAllocator lua_allocator;
    ResourceManager *resources = nullptr;
    Application *application = nullptr;
    ApplicationOptions *own_options = nullptr;
    Array<DynamicString> *own_arguments = nullptr;
    LuaEnvironment *env = nullptr;
    lua_State *L = nullptr;
    void *sdk_library = nullptr;
    size_t journal_seen = 0;
};

// The lines of a text, each without its line feed.
std::vector<std::string> split_lines(const std::string &text);

// Polls `done` for up to twenty seconds: generous for a busy machine, but ends a hung test.
template <typename Done> bool eventually(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        usleep(10000);
    return done();
}

} // namespace tarrowen::test
