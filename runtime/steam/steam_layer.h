#pragma once

#include "foundation/types.h"

// The Steam services layer: what the game layer starts, registers, updates and shuts down. One
// per process, main thread only.
namespace tarrowen {

class Allocator;
class SteamCloud;
class Application;
class LuaEnvironment;
struct ApplicationLayer;

namespace steam {

class SteamCore;
class SteamFriends;

// The layer the executables register with the application (application_layers.h): `init` at
// "init steam", the script modules, each frame's update, `shutdown` as the game goes.
const ApplicationLayer &application_layer();

// Unless "steam" -> "enabled" is the boolean false: the worker and crypto service, then the core
// when Steam starts ("Steam systems will be disabled." when it does not), then the services that
// need it.
void init(Application &application);
// The Steam script modules, when the core exists.
void register_script_libraries(LuaEnvironment &env, Application &application, Allocator &allocator);
// The core's and the cloud's callbacks; nothing without a core.
void update(float dt);
// Destroys what `init` made, in reverse; nothing when it never ran.
void shutdown();

// Null before `init`, after `shutdown` and when Steam did not start.
SteamCore *core();
// The cloud-save service; null without a core or when the cloud is off for the app.
SteamCloud *cloud();
// The friends service; null exactly when `core` is.
SteamFriends *friends();
// The Steam user's data folder in `out`; false (and `out` empty) without a core or a folder.
bool user_data_folder(char *out, u32 size);

} // namespace steam
} // namespace tarrowen
