#pragma once

// What the game layer asks of the game backend client, which the application creates and destroys.
// The client stands in without a backend: it runs no command thread, so there is nothing to
// collect, and its script module is empty.
namespace tarrowen {

class BackendClient;
class LuaEnvironment;

namespace backend {

// Every game update: the finished commands of the client's command thread, while it has one.
void collect_finished_commands(BackendClient &client);
// At game init.
void register_script_module(LuaEnvironment &env, BackendClient *client);
// At game shutdown; the application destroys the client afterwards.
void shutdown(BackendClient *client);

} // namespace backend
} // namespace tarrowen
