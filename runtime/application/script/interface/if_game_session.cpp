#include "application/script/interface/module_registrars.h"
#include "application/script/lua_environment.h"
#include "application/script/script_network.h"

namespace tarrowen {

void load_game_session_api(LuaEnvironment &env, Application *, Allocator &) {
    script_network::install_rpc_table(env);
    add_module_tables(env, {"GameSession"});
}

} // namespace tarrowen
