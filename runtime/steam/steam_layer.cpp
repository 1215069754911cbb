/*
 * Owns the process's Steam services and plugs them into the application through a table of
 * functions. `init` builds them in order of dependence: worker and crypto, then the core, then the
 * services that need a core, and last the voice chat service, which exists even without one. The
 * results sit in one static struct where null means "not available", and the other functions test
 * for that instead of keeping a separate state flag. `shutdown` takes the services down and nulls
 * each pointer, so a second call finds nothing to destroy.
 */
#include "steam/steam_layer.h"

#include "application/application/application.h"
#include "application/application/application_layers.h"
#include "foundation/memory/arena_allocator.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "steam/network/if_steam_network.h"
#include "steam/steam_cloud.h"
#include "steam/steam_core_impl.h"
#include "steam/steam_friends.h"
#include "steam/steam_leaderboards.h"
#include "steam/steam_script.h"
#include "steam/steam_stats.h"
#include "steam/voip/if_steam_voip.h"
#include "steam/voip/steam_voip.h"
#include "steam/workshop_mod_manager.h"

namespace tarrowen::steam {

namespace {

// Plain process-wide pointers, all null until `init`.
struct Layer {
    Application *application;
    AsyncFunction *worker;
    SteamCoreImpl *core;
    SteamCloud *cloud;
    SteamFriends *friends;
    ModManager *mod_manager;
    SteamStats *stats;
    SteamLeaderboards *leaderboards;
    SteamVoip *voip;
};
Layer layer = {};

// Null when Steam does not start. Steam's own code may use the global new and delete.
SteamCoreImpl *create_core(ConstConfigItem settings_root) {
    // Lifted until the function returns, so it covers construction, early_init and, when Steam
    // does not start, the core's destruction.
    memory_globals::NewDeleteTrapOff trap_off;
    Allocator &a = memory_globals::application_static_allocator();
    SteamCoreImpl *core = make_new<SteamCoreImpl>(a);
    if (!core->early_init(settings_root)) {
        logging::log(LOG_INFO, STEAM_CHANNEL, "Steam systems will be disabled.");
        make_delete(a, core);
        core = nullptr;
    }
    return core;
}

} // namespace

void init(Application &application) {
    const ConstConfigItem enabled = application.settings_root()["steam"]["enabled"];
    // A missing setting, or one that is not a boolean, leaves Steam on. After this return every
    // pointer is still null, so update and the accessors need no check of the setting.
    if (enabled.type == ConstConfigItem::BOOL && !enabled.to_bool()) return;
    layer.application = &application;
    layer.worker = make_new<AsyncFunction>(memory_globals::default_allocator(),
                                           memory_globals::default_allocator(), *application.thread_manager);
    async_function_globals::instance = layer.worker;
    crypto::init();

    layer.core = create_core(application.settings_root());
    if (layer.core) {
        layer.cloud =
            SteamCloud::create(memory_globals::application_static_allocator(), *application.thread_manager);
        layer.stats = create_stats(layer.core);
        // Leaderboards are built on the stats service, so without stats they stay null and the
        // script API below is given that null.
        if (layer.stats) layer.leaderboards = create_leaderboards(layer.core, layer.stats);
        layer.friends = make_new<SteamFriends>(memory_globals::default_allocator());
        layer.mod_manager =
            make_new<ModManager>(memory_globals::default_allocator(), *application.thread_manager);
        // The application borrows this pointer; the layer keeps ownership and takes it back in
        // `shutdown`.
        application.mod_manager = layer.mod_manager;
    }
    // The voice chat service, always; the core offers it to plug-ins.
    layer.voip = make_new<SteamVoip>(memory_globals::default_allocator());
    if (layer.core) layer.core->set_voip(layer.voip);
}

void register_script_libraries(LuaEnvironment &env, Application &application, Allocator &allocator) {
    if (!layer.core) return;
    steam_network_script::register_ping_thread(env, application, allocator);
    load_steam_api(env, layer.core);
    load_leaderboards_api(env, layer.leaderboards);
    load_stats_api(env, layer.stats);
    load_cloud_api(env, layer.cloud);
    steam_network_script::register_network(env);
    load_friends_api(env, layer.friends);
    load_steam_voip_api(env, application, layer.voip);
    load_steam_ugc_api(env);
}

void update(float dt) {
    // The core goes first; the cloud may be null even when a core exists.
    if (layer.core) layer.core->update(dt);
    if (layer.cloud) layer.cloud->update();
}

void shutdown() {
    // A ping thread talks to the networking interface: it stops before the core goes.
    steam_network_script::stop_ping_threads();
    // The voice chat service first: the sound thread may be waiting on its lock.
    if (layer.voip) {
        // The core must forget the service before it is deleted, or it would go on offering a
        // dangling pointer.
        if (layer.core) layer.core->set_voip(nullptr);
        make_delete(memory_globals::default_allocator(), layer.voip);
        layer.voip = nullptr;
    }
    // The mod manager, after the application lets go of it.
    if (layer.mod_manager) {
        // Cleared only if it is still this manager, so one that somebody else has set there stays
        // in place.
        if (layer.application && layer.application->mod_manager == layer.mod_manager)
            layer.application->mod_manager = nullptr;
        make_delete(memory_globals::default_allocator(), layer.mod_manager);
        layer.mod_manager = nullptr;
    }
    if (layer.friends) {
        // The destructor unregisters the Steam callbacks, which happens here while the core still
        // exists.
        make_delete(memory_globals::default_allocator(), layer.friends);
        layer.friends = nullptr;
    }
    // Leaderboards were created from the stats service, so they go before it.
    destroy_leaderboards(layer.leaderboards);
    layer.leaderboards = nullptr;
    destroy_stats(layer.stats);
    layer.stats = nullptr;
    if (layer.cloud) {
        make_delete(memory_globals::application_static_allocator(), layer.cloud);
        layer.cloud = nullptr;
    }
    if (layer.core) {
        memory_globals::NewDeleteTrapOff trap_off;
        make_delete(memory_globals::application_static_allocator(), layer.core);
        layer.core = nullptr;
    }
    // The worker exists exactly when `init` got past the settings check, so it also tells whether
    // crypto was started. Crypto stops while the worker is still alive and published, the reverse
    // of the order in `init`.
    if (layer.worker) {
        crypto::shutdown();
        async_function_globals::instance = nullptr;
        make_delete(memory_globals::default_allocator(), layer.worker);
        layer.worker = nullptr;
    }
    // Cleared last, since the mod manager step above still reads it.
    layer.application = nullptr;
}

SteamCore *core() {
    return layer.core;
}

SteamCloud *cloud() {
    return layer.cloud;
}

SteamFriends *friends() {
    return layer.friends;
}

namespace {

u32 read_voice_samples(u32 playing_id, void *out, u32 bytes) {
    return layer.core ? layer.core->read_voice_samples(playing_id, out, bytes) : 0;
}

void *voice_lock() {
    return layer.core ? layer.core->voice_lock() : nullptr;
}

} // namespace

const ApplicationLayer &application_layer() {
    // Built on the first call and kept for the life of the process, so the reference stays valid.
    // The game's shutdown entry already tears everything down, which leaves the later one null.
    static const ApplicationLayer steam_layer = {
        .name = "Steam",
        .start = init,
        .load_script_modules = register_script_libraries,
        .update = update,
        .shutdown_game = shutdown,
        .shutdown = nullptr,
        .user_data_folder = user_data_folder,
        .read_voice_samples = read_voice_samples,
        .voice_lock = voice_lock,
    };
    return steam_layer;
}

bool user_data_folder(char *out, u32 size) {
    // The size is tested before the write, so a zero size touches no memory.
    if (size) out[0] = 0;
    if (!layer.core || size == 0) return false;
    ISteamUser *user = SteamUser();
    if (!user || !user->GetUserDataFolder(out, i32(size))) {
        // Emptied again, because the failed call may have written part of a path.
        out[0] = 0;
        return false;
    }
    return true;
}

} // namespace tarrowen::steam
