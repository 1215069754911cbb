#pragma once

#include "application/plugin/engine_api.h"
#include "application/plugin/engine_api_query.h"
#include "application/plugin/plugin_api.h"
#include "application/plugin/plugin_manager.h"
#include "application/plugin/resource_manager_api.h"
#include "application/script/lua_environment.h"
#include "foundation/config/global_allocators.h"
#include "foundation/utility/log_capture.h"
#include "support/test_allocator.h"
#include "wendral_plugin/data_compiler_api.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarrowen::test {

namespace fs = std::filesystem;

enum class Build { dev, release };

inline std::string build_name(const testing::TestParamInfo<Build> &info) {
    return info.param == Build::dev ? "dev" : "release";
}

// The lines on "Wendral" since the capture began, each as "level: text" with the level "info",
// "warning" or "error".
inline std::vector<std::string> wendral_lines(const LogCapture &log) {
    std::vector<std::string> out;
    const std::string all = log.text();
    size_t at = 0;
    for (size_t end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = without_time_stamp(all.substr(at, end - at));
        const size_t channel = line.find("[Wendral] ");
        if (channel == std::string::npos) continue;
        std::string level = line.substr(0, channel);
        while (!level.empty() && (level.back() == ' ' || level.back() == ':'))
            level.pop_back();
        out.push_back((level.empty() ? "info" : level) + ": " + line.substr(channel + 10));
    }
    return out;
}

// A world transform that moves by (0, 0, 5).
inline constexpr float RAISED[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};

// The lines that hold the text.
inline std::vector<std::string> lines_with(const std::vector<std::string> &lines, const std::string &part) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
}

// A nav data image of one cell of 8 x 8 squares of 5.12 m (two triangles each) at altitude 0, from
// (0, 0) to (40.96, 40.96): cost-map volumes mark a few triangles and leave ways round them.
// The 32 x 32 pixel grid of 4-pixel squares; with tagged_middle the squares from 12 to 20 pixels
// in x and y carry layer 3, smart object 12.
std::vector<uint8_t> grid_navdata_image(bool tagged_middle = false);

// What the tests put in front of the engine's query: the data-compiler tables (ids 2 and 3) that
// the engine lacks, an allocator table that records and forwards to the engine's, a recording
// profiler table, on request a resource table of its own, the script table only while a script
// environment exists, and the ids asked, in order. Every other id goes to the engine. One at a
// time.
struct FakeHost {
    FakeHost();
    ~FakeHost(); // unloads what is loaded
    FakeHost(const FakeHost &) = delete;
    FakeHost &operator=(const FakeHost &) = delete;

    static void *query(uint32_t id);

    bool compiler_host = true; // answers ids 2 and 3
    std::vector<uint32_t> asked;

    struct Compiler {
        std::string type;
        uint32_t version;
        DataCompileFunction compile;
    };
    struct Scanner {
        std::string type;
        uint32_t value;
        void (*second)(void);
        DependencyScanFunction scan;
    };
    std::vector<Compiler> compilers;
    std::vector<Scanner> scanners;

    // The compile context.
    std::string source_name;
    std::set<std::string> sources;
    std::vector<std::string> exists_asked;
    std::vector<std::pair<std::string, std::string>> dependencies;
    DataCompileResult read = {};
    std::vector<DataCompileInput *> read_inputs;
    EngineAllocator *compile_allocator = nullptr;

    // Allocator calls that went to the engine.
    struct Allocation {
        EngineAllocator *allocator;
        uint64_t size;
        uint32_t alignment;
    };
    std::map<EngineAllocator *, std::string> made;
    std::vector<Allocation> allocations;
    std::vector<std::pair<EngineAllocator *, uint64_t>> destroyed; // with what it still held
    bool refuse_allocations = false;

    std::vector<std::string> profiler_calls;

    // With serve_resources the resource table is the host's own: the "navdata" resources in
    // `navdata` are loaded, by name, and nothing else is. Loading runs the type's registered loader
    // over the bytes, as the engine's loader does; unloading gives the block back.
    bool serve_resources = false;
    std::map<std::string, void *> navdata;
    PluginResourceType navdata_type = {};
    ResourceManagerApi resources_api;
    void load_navdata(const std::string &name, const std::vector<uint8_t> &bytes);
    void unload_navdata(const std::string &name);

    DataCompilerApi compiler_api;
    DataCompileContextApi context_api;
    AllocatorApi allocator_api;
    ProfilerApi profiler_api;
    const AllocatorApi *engine_allocators;

    static FakeHost *current;
};

// The engine as it loads the plug-in: the host with the built library loaded by path from a
// copy of its own (so that each test starts with fresh plug-in state), plus the library's own
// exports. The tests call the hooks themselves with the fake host's query.
class WendralPluginTest : public WithGlobalAllocators {
protected:
    void TearDown() override;

    void load(Build build);

    const PluginApi &record() const { return *PluginManager::active(0).api; }
    void *get_plugin_api(uint32_t id) const { return get_plugin_api_export(id); }
    void *c_api(unsigned id) const { return c_api_export(id); }

    void *(*get_plugin_api_export)(uint32_t) = nullptr;
    void *(*c_api_export)(unsigned) = nullptr;
    void *library = nullptr;
    fs::path folder;
    FakeHost host;
    LogCapture log;
};

// The built plug-in in both builds, with a script environment and the host's own resources: the
// nav data given to `start`, loaded under their names, and the game set up.
class WendralScriptTest : public WendralPluginTest, public testing::WithParamInterface<Build> {
protected:
    void start(const std::map<std::string, const std::vector<uint8_t> *> &navdata);
    void TearDown() override;

    bool dev() const { return GetParam() == Build::dev; }
    std::string run(const std::string &code);
    // Chunks and what run gives back for each, checked in order.
    struct Row {
        const char *code;
        const char *expected;
    };
    void expect_rows(const std::vector<Row> &rows) {
        for (const Row &row : rows) {
            SCOPED_TRACE(row.code);
            EXPECT_EQ(run(row.code), row.expected);
        }
    }
    // The handle as the Lua global of that name.
    void share(const char *name, void *handle);
    // The handle the Lua global of that name holds.
    void *global(const char *name);

    TestAllocator allocator;
    LuaEnvironment *env = nullptr;
};

// WendralScriptTest with the grid (grid_navdata_image), made once for the suite.
class WendralGridScriptTest : public WendralScriptTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static std::vector<uint8_t> *grid;
};

} // namespace tarrowen::test
