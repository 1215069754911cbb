#pragma once

namespace tarrowen {

class Application;
class LuaEnvironment;

// The `RConClient` module: remote-console connections the script connects, updates with its
// callbacks, sends commands on and closes. Registered whether or not the online services run;
// `application` (may be null) gives the "--network-ip" address the sockets bind to.
void load_rcon_api(LuaEnvironment &env, Application *application);

} // namespace tarrowen
