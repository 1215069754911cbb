/*
 * Builds the surroundings in which the plug-in tests run. FakeHost fills engine API tables with
 * recording functions and hands them out through a static query, passing other requests on to the
 * engine. The fixtures load a private copy of the built library, set up a Lua environment,
 * register and load nav data, start the game, and undo this in the reverse direction. The one
 * piece of shared state that ties it together is the current host pointer, which the table
 * functions use to find the records they write to.
 */
#include "wendral_test_support.h"

#include "application/script/if_matrix4x4.h"
#include "application/script/if_quaternion.h"
#include "application/script/if_vector3.h"
#include "application/script/lua_environment.h"
#include "foundation/memory/memory_globals.h"
#include "navigation/support/testmesh.h"
#include "support/archive_over.h"
#include "support/lua_run.h"
#include "wendralruntime/base/basesystem.h"

#include <lua.hpp>

namespace tarrowen::test {

// The API tables hold plain function pointers, so their lambdas can capture nothing and reach the
// host through this pointer. It follows that only one host can be in use at a time.
FakeHost *FakeHost::current = nullptr;

std::vector<uint8_t> grid_navdata_image(bool tagged_middle) {
    // Building the image runs on the test program's own kit heap.
    Ostra::BaseSystem::Init(Ostra::BaseSystemConfig());
    navtest::TestMesh mesh;
    navtest::TestFloor &floor = mesh.AddFloor(0, 0);
    // Steps of 4 over 32 pixels give 8 squares each way, 64 in all and 128 triangles.
    for (int x = 0; x < 32; x += 4)
        for (int y = 0; y < 32; y += 4) {
            floor.AddSquare(x, y, x + 4, y + 4);
            // Only the squares starting at 12 and 16 in both directions qualify, so four squares
            // get tag 1. A square starting at 20 is already outside.
            const Ostra::u16 tag = x >= 12 && x < 20 && y >= 12 && y < 20 ? 1 : 0;
            // Two entries go in for each square because a square is two triangles. They are
            // appended right after AddSquare so that the tag list stays in step with the triangle
            // list.
            if (tagged_middle) floor.triangleNavTags.insert(floor.triangleNavTags.end(), 2, tag);
        }
    // The tag numbers index this list: 0 is the empty tag and 1 is the one with layer 3 and smart
    // object 12.
    if (tagged_middle) floor.navTags = {{}, {3, 12, 0xFFFFFFFF, 0xFFFFFFFF}}; // as the plug-in writes tags
    std::vector<uint8_t> image = mesh.BuildAggregateImage();
    // The image is an ordinary vector outside the kit's heap, so it can be returned after the kit
    // has been shut down.
    Ostra::BaseSystem::Destroy();
    return image;
}

FakeHost::FakeHost() {
    current = this;
    // The engine's table is fetched first because the recording allocator table below starts as a
    // copy of it and forwards to it.
    engine_allocators = static_cast<const AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));

    compiler_api = {};
    compiler_api.add_compiler = [](const char *type, uint32_t version, DataCompileFunction compile) {
        current->compilers.push_back({type, version, compile});
    };
    compiler_api.add_dependency_scanner = [](const char *type, uint32_t value, void (*second)(void),
                                             DependencyScanFunction scan) {
        current->scanners.push_back({type, value, second, scan});
        return 0;
    };

    context_api = {};
    context_api.source_name = [](DataCompileContext *) { return current->source_name.c_str(); };
    context_api.read_source = [](DataCompileInput *input) {
        current->read_inputs.push_back(input);
        return current->read;
    };
    context_api.allocator = [](DataCompileInput *) { return current->compile_allocator; };
    context_api.add_dependency = [](DataCompileContext *, const char *type, const char *name) {
        current->dependencies.emplace_back(type, name);
    };
    context_api.source_exists = [](DataCompileContext *, const char *path) {
        current->exists_asked.push_back(path);
        return current->sources.count(path) != 0;
    };

    // Only making, destroying and allocating are replaced. The other entries stay the engine's
    // own, so deallocations go straight to the engine and are not recorded.
    allocator_api = *engine_allocators;
    allocator_api.make_plugin_allocator = [](const char *name) {
        EngineAllocator *a = current->engine_allocators->make_plugin_allocator(name);
        current->made[a] = name;
        return a;
    };
    allocator_api.destroy_plugin_allocator = [](EngineAllocator *a) {
        // The total must be read before the allocator is destroyed, as it cannot be asked
        // afterwards. A null allocator is recorded with 0.
        current->destroyed.emplace_back(a, a ? current->engine_allocators->total_allocated(a) : 0);
        current->engine_allocators->destroy_plugin_allocator(a);
    };
    allocator_api.allocate = [](EngineAllocator *a, uint64_t size, uint32_t alignment) {
        // The request is recorded before the refusal is considered, so refused requests appear in
        // the list too.
        current->allocations.push_back({a, size, alignment});
        return current->refuse_allocations ? nullptr
                                           : current->engine_allocators->allocate(a, size, alignment);
    };

    resources_api = {};
    resources_api.can_get = [](const char *type, const char *name) {
        return std::string(type) == "navdata" && current->navdata.count(name) != 0;
    };
    resources_api.get = [](const char *type, const char *name) -> void * {
        auto it = current->navdata.find(name);
        return std::string(type) == "navdata" && it != current->navdata.end() ? it->second : nullptr;
    };
    resources_api.register_resource_type_with_callbacks = [](const char *type,
                                                             const PluginResourceType *record) {
        // Keeps a copy of the record, whose load function load_navdata calls later. Other resource
        // types get the same non-null handle back but leave the stored record alone.
        if (std::string(type) == "navdata") current->navdata_type = *record;
        return static_cast<void *>(&current->navdata_type);
    };

    profiler_api = {};
    profiler_api.set_thread_name = [](const char *name) {
        current->profiler_calls.push_back(std::string("name ") + name);
    };
    profiler_api.clear_thread_name = [](void *) { current->profiler_calls.push_back("unname"); };
    profiler_api.begin_scope = [](const char *name) {
        current->profiler_calls.push_back(std::string("begin ") + name);
    };
    profiler_api.end_scope = [] { current->profiler_calls.push_back("end"); };
}

FakeHost::~FakeHost() {
    // Each call erases the entry it unloads, so the loop ends with an empty map. This has to
    // happen while the global allocator that holds the blocks still exists.
    while (!navdata.empty())
        unload_navdata(navdata.begin()->first);
    current = nullptr;
}

void FakeHost::load_navdata(const std::string &name, const std::vector<uint8_t> &bytes) {
    // The loader is known only after the plug-in's setup_resources hook has registered the type,
    // so that hook must run before any nav data is loaded.
    ASSERT_NE(navdata_type.load, nullptr) << "the resource type was not registered with its loader";
    ArchiveOver over(memory_globals::default_allocator(), bytes);
    // The global default allocator is passed to the loader in the engine's opaque type.
    // unload_navdata frees through the same allocator, and the two must agree.
    auto *engine = reinterpret_cast<EngineAllocator *>(&memory_globals::default_allocator());
    void *data = navdata_type.load(navdata_type.user_data, 0, &over.archive, engine, nullptr);
    ASSERT_NE(data, nullptr);
    navdata[name] = data;
}

void FakeHost::unload_navdata(const std::string &name) {
    auto it = navdata.find(name);
    if (it == navdata.end()) return;
    memory_globals::default_allocator().deallocate(it->second);
    // The erase comes last because the name may be a reference to the key inside this very entry,
    // as it is when the destructor calls.
    navdata.erase(it);
}

void *FakeHost::query(uint32_t id) {
    FakeHost &h = *current;
    // Every id is noted before it is answered, including those that get null.
    h.asked.push_back(id);
    switch (id) {
    case 2:
        return h.compiler_host ? &h.compiler_api : nullptr;
    case 3:
        return h.compiler_host ? &h.context_api : nullptr;
    case ALLOCATOR_API_ID:
        return &h.allocator_api;
    case PROFILER_API_ID:
        return &h.profiler_api;
    case RESOURCE_MANAGER_API_ID:
        return h.serve_resources ? &h.resources_api : get_engine_api(id);
    case LUA_API_ID:
        // The engine sets the game up only once a script environment exists.
        return PluginManager::state.lua_environment ? get_engine_api(id) : nullptr;
    default:
        return get_engine_api(id);
    }
}

void WendralPluginTest::load(Build build) {
    const char *built = build == Build::dev ? WENDRAL_DEV_PLUGIN : WENDRAL_RELEASE_PLUGIN;
    // mkdtemp replaces the six X characters in place, so the string holds the new folder's path
    // afterwards and must be writable.
    std::string pattern = (fs::temp_directory_path() / "wendral_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const fs::path copy = folder / fs::path(built).filename();
    fs::copy_file(built, copy);
    // An empty scan makes the host's tables; the development build is refused by name when
    // scanning, so the library is loaded by path as the tools do.
    PluginManager::load_plugins(nullptr, nullptr, false, "/nonexistent", "/nonexistent");
    PluginManager::load_plugin(copy.c_str(), PluginManager::CLIENT_TYPE_FLAGS);
    ASSERT_EQ(PluginManager::active_count(), 1u);
    // RTLD_NOLOAD returns a handle to the copy that the plug-in manager has just loaded, without
    // loading another. The exports found through it therefore share their state with the hooks the
    // tests call. The handle counts as a reference of its own, which TearDown closes.
    library = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    get_plugin_api_export = reinterpret_cast<void *(*)(uint32_t)>(dlsym(library, "get_plugin_api"));
    // This export has C++ linkage and must be looked up by its mangled name: 25 is the length of
    // the function name and j stands for an unsigned int parameter.
    c_api_export = reinterpret_cast<void *(*)(unsigned)>(dlsym(library, "_Z25get_wendral_c_api_dynamicj"));
    ASSERT_NE(get_plugin_api_export, nullptr);
    ASSERT_NE(c_api_export, nullptr);
}

void WendralPluginTest::TearDown() {
    // The test's own reference goes first, so that it does not keep the library loaded when the
    // manager unloads its plug-ins. The folder with the copied file is removed after that.
    if (library) dlclose(library);
    PluginManager::unload_plugins();
    PluginManager::state = {};
    if (!folder.empty()) fs::remove_all(folder);
}

// The order matters: setup_resources registers the loader that load_navdata needs, and setup_game
// comes last, when the nav data and the script environment are both there.
void WendralScriptTest::start(const std::map<std::string, const std::vector<uint8_t> *> &navdata) {
    load(GetParam());
    env = make_new<LuaEnvironment>(allocator, nullptr, allocator);
    env->set_error_callback(nullptr, nullptr);
    script_interface_vector3::load(*env);    // positions reach the modules as Vector3 values
    script_interface_quaternion::load(*env); // navtag colours
    script_interface_matrix4x4::load(*env);
    // From here on the host's query answers for the Lua table. Without this, setup_game would get
    // null for it.
    PluginManager::state.lua_environment = env;
    host.serve_resources = true;
    record().setup_resources(FakeHost::query);
    for (const auto &[name, image] : navdata)
        host.load_navdata(name, *image);
    record().setup_game(FakeHost::query);
}

void WendralScriptTest::TearDown() {
    // Without an environment the game was not set up, so there is nothing to shut down here.
    if (env) {
        record().shutdown_game();
        record().shutdown_resources();
        // The hooks have run by now, so the plug-in's shutdown still found an open Lua state.
        lua_close(env->L);
        make_delete(allocator, env);
        PluginManager::state.lua_environment = nullptr;
    }
    // The base comes last because it unloads the library whose hooks were just called.
    WendralPluginTest::TearDown();
}

std::string WendralScriptTest::run(const std::string &code) {
    return run_chunk_for_text(*env, code.c_str());
}

void WendralScriptTest::share(const char *name, void *handle) {
    // Light userdata is only the pointer: Lua neither owns nor collects what it points to, so the
    // test still has to destroy the object.
    lua_pushlightuserdata(env->L, handle);
    lua_setglobal(env->L, name);
}

void *WendralScriptTest::global(const char *name) {
    lua_getglobal(env->L, name);
    // Gives null when the global is unset or holds something other than userdata. The pop leaves
    // the stack as it was.
    void *handle = lua_touserdata(env->L, -1);
    lua_pop(env->L, 1);
    return handle;
}

std::vector<uint8_t> *WendralGridScriptTest::grid;

void WendralGridScriptTest::SetUpTestSuite() {
    // This static function hides the base's function of the same name, so the base must be called
    // explicitly. The base runs first here and last in the teardown.
    WendralPluginTest::SetUpTestSuite();
    grid = new std::vector<uint8_t>(grid_navdata_image());
}

void WendralGridScriptTest::TearDownTestSuite() {
    delete grid;
    grid = nullptr;
    WendralPluginTest::TearDownTestSuite();
}

} // namespace tarrowen::test
