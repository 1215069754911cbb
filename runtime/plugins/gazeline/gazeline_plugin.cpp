// The eye-tracker bridge: when the game runs with graphics, the tracker is attached to the main
// window and fed every frame; scripts read the gaze, aim and extended-view results of the previous
// frame through `Tobii` and tune the extended view. Without graphics or without the SDK the
// plug-in stays inert. It logs nothing; everything runs on the main thread.
#include "application/plugin/application_api.h"
#include "application/plugin/engine_api.h"
#include "application/plugin/lua_api.h"
#include "application/plugin/plugin_api.h"
#include "gazeline/gaze_library.h"
#include "gazeline/script_module.h"
#include "gazeline/tracker_state.h"

namespace gazeline_plugin {

namespace {

constexpr char NAME[] = "gazeline_eyetracking_plugin";

const AllocatorApi *allocators = nullptr;
const ProfilerApi *profiler = nullptr;
EngineAllocator *allocator = nullptr; // "gazeline_plugin", made once
TrackerState *state = nullptr;        // null without graphics, the SDK or the memory

bool graphics_enabled(GetEngineApiFunction get_engine_api) {
    const auto *application = static_cast<const ApplicationApi *>(get_engine_api(APPLICATION_API_ID));
    const auto *options =
        static_cast<const ApplicationOptionsApi *>(get_engine_api(APPLICATION_OPTIONS_API_ID));
    return application && options && options->graphics_enabled(application->options());
}

void setup_game(GetEngineApiFunction get_engine_api) {
    const auto *lua = static_cast<const LuaApi *>(get_engine_api(LUA_API_ID));
    allocators = static_cast<const AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    profiler = static_cast<const ProfilerApi *>(get_engine_api(PROFILER_API_ID));
    const auto *render = static_cast<const RenderInterfaceApi *>(get_engine_api(RENDER_INTERFACE_API_ID));
    if (!lua || !graphics_enabled(get_engine_api) || !load_gaze_library()) return;

    if (!allocator) allocator = allocators->make_plugin_allocator("gazeline_plugin");
    void *memory =
        allocator ? allocators->allocate(allocator, sizeof(TrackerState), alignof(TrackerState)) : nullptr;
    if (!memory) return;
    state = construct_tracker_state(memory);
    gaze.SetWindow(render->window_handle(0));
    gaze.Start(0);
    register_script_module(*lua, *state);
}

void update_game(float) {
    if (!state) return;
    if (profiler) profiler->begin_scope("Tobii::update()");
    update_tracker(*state);
    if (profiler) profiler->end_scope();
}

void shutdown_game() {
    if (state) {
        gaze.Stop();
        allocators->deallocate(allocator, state);
        state = nullptr;
        forget_script_state();
    }
    if (allocator) {
        allocators->destroy_plugin_allocator(allocator);
        allocator = nullptr;
    }
    allocators = nullptr;
    profiler = nullptr;
}

// MurmurHash64A, seed 0: the engine's 64-bit id of a name.
constexpr uint64_t murmur_hash_64(const char *text, int length) {
    constexpr uint64_t m = 0xC6A4A7935BD1E995ull;
    constexpr int r = 47;
    uint64_t h = uint64_t(int64_t(length)) * m;
    const int blocks = length / 8;
    for (int i = 0; i < blocks; ++i) {
        uint64_t k = 0;
        for (int b = 7; b >= 0; --b)
            k = (k << 8) | uint8_t(text[8 * i + b]);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }
    const int tail = length & 7;
    if (tail) {
        for (int b = tail - 1; b >= 0; --b)
            h ^= uint64_t(uint8_t(text[8 * blocks + b])) << (8 * b);
        h *= m;
    }
    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

// The engine keys plug-ins by the upper half of the name's 64-bit id.
uint32_t get_name_id() {
    constexpr uint32_t id = uint32_t(murmur_hash_64(NAME, sizeof NAME - 1) >> 32);
    return id;
}

const char *get_name() {
    return NAME;
}

PluginApi record;

} // namespace

} // namespace gazeline_plugin

extern "C" __attribute__((visibility("default"))) void *get_plugin_api(uint32_t id) {
    using namespace gazeline_plugin;
    if (id != PLUGIN_API_ID) return nullptr;
    record = {};
    record.type_flags = PLUGIN_TYPE_CLIENT;
    record.setup_game = setup_game;
    record.update_game = update_game;
    record.shutdown_game = shutdown_game;
    record.get_name_id = get_name_id;
    record.get_name = get_name;
    return &record;
}
