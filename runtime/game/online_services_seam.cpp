#include "game/online_services_seam.h"

namespace tarrowen::steam {

void OnlineServices::set_up(ResourceManager *, ConstConfigItem) {}

void OnlineServices::update(float) {}

void *OnlineServices::find_voice_chat_member(u32, u64, u32) {
    return nullptr;
}

void *OnlineServices::voice_chat_state() {
    return nullptr;
}

OnlineServices *start(Application &) {
    return nullptr;
}

void register_script_modules(LuaEnvironment &) {}

void shutdown(OnlineServices *) {}

} // namespace tarrowen::steam
