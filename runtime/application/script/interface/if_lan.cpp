#include "application/script/interface/module_registrars.h"

namespace tarrowen {

void load_lan_api(LuaEnvironment &env, Application *application, Allocator &script_allocator) {
    add_module_tables(env, {"LanClient", "LanLobby", "LanLobbyBrowser"});
    load_network_api(env, application, script_allocator);
    load_game_session_api(env, application, script_allocator);
}

} // namespace tarrowen
