#pragma once

namespace tarrowen {

class IrcClient;
class JobManager;
class LuaEnvironment;

namespace script_interface_irc {

// Registers `Irc` over the game layer's client; its connects run as jobs of `job_manager`. Both
// are kept until `unload`.
void load(LuaEnvironment &env, JobManager &job_manager, IrcClient &client);
// Waits for the connects still running and frees the tokens that scripts did not release. Called
// by the game layer before it destroys the client.
void unload();

} // namespace script_interface_irc
} // namespace tarrowen
