/*
 * `start` always gives null and the member functions do no work; the one real action is loading
 * the crypto API into the Lua environment.
 */
#include "game/online_services_seam.h"

#include "online/script/if_crypto.h"

namespace tarrowen::steam {

void OnlineServices::set_up(ResourceManager *, ConstConfigItem) {}

void OnlineServices::update(float) {}

u32 OnlineServices::read_voice_samples(u32, void *, u32) {
    return 0;
}

void *OnlineServices::voice_lock() {
    return nullptr;
}

OnlineServices *start(Application &) {
    return nullptr;
}

void register_script_modules(LuaEnvironment &env) {
    load_crypto_api(env);
}

void shutdown(OnlineServices *) {}

} // namespace tarrowen::steam
