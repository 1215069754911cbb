#include "navsystem_api.h"

#include "application/plugin/engine_api.h"
#include "engine_sys_alloc.h"
#include "handle_registry.h"
#include "plugin_log.h"
#include "profiler_bridge.h"
#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/runtimeblobcategories.h"

namespace wendral_plugin::navsystem_api {

namespace {
// Console, debugger, log file and visual debug: the kit's own outputs.
constexpr uint32_t KIT_LOG_OUTPUTS = 15;

#ifndef WENDRAL_DEV
const AllocatorApi *allocator_api;
EngineSysAlloc engine_sys_alloc;
#endif
} // namespace

int init(GetEngineApiFunction get_engine_api, const char *) {
    const auto *logging = static_cast<const LoggingApi *>(get_engine_api(LOGGING_API_ID));
    const auto *profiler = static_cast<const ProfilerApi *>(get_engine_api(PROFILER_API_ID));
    profiler_bridge.SetTable(profiler);
#ifdef WENDRAL_DEV
    plugin_log.SetEngineLog(logging);
#else
    (void)logging; // the release build's kit log stays the kit's own
#endif
    // Starting twice would register the generator's category twice and, in the release build,
    // orphan the allocator the running kit lives on.
    if (Ostra::BaseSystem::IsInitialized()) return 1;

    Ostra::BaseSystemConfig config;
    config.defaultLogOutputFlags = KIT_LOG_OUTPUTS;
#ifdef WENDRAL_DEV
    config.log = &plugin_log;
    config.perfMarkerInterface = &profiler_bridge;
#else
    allocator_api = static_cast<const AllocatorApi *>(get_engine_api(ALLOCATOR_API_ID));
    EngineAllocator *allocator = allocator_api ? allocator_api->make_plugin_allocator("Wendral") : nullptr;
    if (!allocator) return 0;
    engine_sys_alloc.Bind(allocator_api, allocator);
    config.sysAlloc = &engine_sys_alloc;
#endif
    Ostra::BaseSystem::Init(config);
#ifdef WENDRAL_DEV
    Ostra::GeneratorBlobCategoryBuilder().Register();
#endif
    return Ostra::BaseSystem::IsInitialized() ? 1 : 0;
}

void shutdown() {
    clear_handles(); // on the heap that goes next
    Ostra::BaseSystem::Destroy();
#ifdef WENDRAL_DEV
    plugin_log.SetEngineLog(nullptr);
#else
    if (EngineAllocator *allocator = engine_sys_alloc.GetAllocator()) {
        allocator_api->destroy_plugin_allocator(allocator);
        engine_sys_alloc.Bind(nullptr, nullptr);
    }
    allocator_api = nullptr;
#endif
}

} // namespace wendral_plugin::navsystem_api
