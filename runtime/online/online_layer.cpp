#include "online/online_layer.h"

#include "application/application/application.h"
#include "application/application/application_layers.h"
#include "online/backend/backend_client.h"
#include "online/script/if_crypto.h"
#include "online/script/if_playfab.h"
#include "online/script/if_rcon.h"

namespace tarrowen {

namespace {

// The one backend client, from the application's allocator.
Allocator *client_allocator = nullptr;
BackendClient *client = nullptr;

void start(Application &application) {
    client_allocator = &application.allocator;
    client = make_new<BackendClient>(*client_allocator, *application.thread_manager,
                                     application.settings_root()["playfab"]["title_id"].c_str());
}

void load_script_modules(LuaEnvironment &env, Application &application, Allocator &) {
    register_playfab_module(env);
    load_rcon_api(env, &application);
    load_crypto_api(env);
}

void shutdown() {
    if (!client) return;
    make_delete(*client_allocator, client);
    client = nullptr;
    client_allocator = nullptr;
}

} // namespace

const ApplicationLayer &online_layer() {
    static const ApplicationLayer layer = {
        .name = "Online",
        .start = start,
        .load_script_modules = load_script_modules,
        .update = nullptr,
        .shutdown_game = shutdown_playfab_module,
        .shutdown = shutdown,
        .user_data_folder = nullptr,
        .read_voice_samples = nullptr,
        .voice_lock = nullptr,
    };
    return layer;
}

} // namespace tarrowen
