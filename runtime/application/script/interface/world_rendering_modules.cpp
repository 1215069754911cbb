#include "application/script/interface/module_registrars.h"

namespace tarrowen {

void load_shading_environment_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"ShadingEnvironment"});
}

void load_material_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Material"});
}

void load_gui_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Gui"});
}

void load_video_player_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"VideoPlayer"});
}

void load_baked_lighting_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"BakedLighting"});
}

void load_renderer_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Renderer"});
}

void load_display_adapter_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"DisplayAdapter"});
}

} // namespace tarrowen
