/*
 * Adds two script module tables without putting functions in them here; the first two registrars
 * both name `EngineOptimized`.
 */
#include "application/script/interface/module_registrars.h"

namespace tarrowen {

void load_engine_optimized_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"EngineOptimized"});
}

void load_bone_lod_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"EngineOptimized"});
}

void load_engine_optimized_managers_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"EngineOptimizedManagers"});
}

} // namespace tarrowen
