#pragma once

#include "foundation/config/const_config_item.h"

// The Steam services layer as the game layer drives it. There is no Steam client on this platform:
// the layer never starts, so the game runs without online services; of its modules only `Crypto`
// is registered, whose primitives then report that crypto is uninitialized.
namespace tarrowen {

class Application;
class LuaEnvironment;
class ResourceManager;

namespace steam {

class OnlineServices {
public:
    // At game init, when the layer was started.
    void set_up(ResourceManager *resource_manager, ConstConfigItem settings_root);
    // Every game update, with the frame time in seconds.
    void update(float dt);
    // What the plug-ins' game table hands on. The bytes of voice a playing voice has ready, copied
    // to `out` (at most `bytes`); 0 while voice chat is not running.
    u32 read_voice_samples(u32 playing_id, void *out, u32 bytes);
    // The lock around the voice buffers; null while voice chat is not running.
    void *voice_lock();
};

// Null when the layer cannot start.
OnlineServices *start(Application &application);
// The layer's script modules; registered whether or not the layer started.
void register_script_modules(LuaEnvironment &env);
// At game shutdown; null does nothing.
void shutdown(OnlineServices *services);

} // namespace steam
} // namespace tarrowen
