#include "application/script/interface/module_registrars.h"

namespace tarrowen {

void load_gui_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"Gui"});
}

void load_video_player_api(LuaEnvironment &env, Application *, Allocator &) {
    add_module_tables(env, {"VideoPlayer"});
}

} // namespace tarrowen
