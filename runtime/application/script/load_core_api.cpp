/*
 * Sets up and tears down the state behind the core script modules: the localizer cache and the
 * application pointer. load_core_api fills both and then registers the modules one after another;
 * unload_core_api drops both again.
 */
#include "application/script/load_core_api.h"

#include "application/script/core_script_globals.h"
#include "application/script/if_deadlock.h"
#include "application/script/if_http.h"
#include "application/script/if_localizer.h"
#include "application/script/if_mod.h"
#include "application/script/if_profiler.h"
#include "application/script/if_ref_tracker.h"
#include "application/script/if_resource_package.h"
#include "application/script/if_script.h"
#include "application/script/if_utf8.h"

namespace tarrowen {

void load_core_api(LuaEnvironment &env, Application *application, Allocator &allocator) {
    // The cache and the application pointer come first, so that both are in place when the first
    // module's load runs.
    script_interface_localizer::create_cache(allocator);
    core_script_globals::application = application;
    script_interface_resource_package::load(env);
    script_interface_mod::load(env);
    script_interface_profiler::load(env);
    script_interface_script::load(env);
    script_interface_localizer::load(env);
    script_interface_utf8::load(env);
    script_interface_ref_tracker::load(env);
    script_interface_http::load(env);
    script_interface_deadlock::load(env);
}

void unload_core_api() {
    script_interface_localizer::destroy_cache();
    // The pointer is only forgotten here; the application belongs to the caller and is not freed.
    core_script_globals::application = nullptr;
}

} // namespace tarrowen
