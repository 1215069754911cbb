/*
 * Starts Steam, answers questions about the user and the app through its interfaces, and queues
 * what its callbacks report. After `early_init` succeeds, `update` lets Steam call the handlers,
 * and their events wait until `run_callbacks` hands them to the game. Interfaces are fetched on
 * each call and tested for null, so an operation without its interface gives an empty answer.
 */
#include "steam/steam_core_impl.h"
#include "steam/voip/steam_voip.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/assert.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen::steam {

namespace {

void log_steam_warning(int32_t severity, const char *text) {
    logging::log(severity < 1 ? LOG_INFO : LOG_WARNING, STEAM_CHANNEL, text);
}

} // namespace

i32 notification_position(ConstConfigItem steam_settings) {
    const ConstConfigItem setting = steam_settings["notification_position"];
    if (setting.is_nil()) return 3;
    // The index is passed to Steam as the position, so the order must match its enum:
    // "bottom-left" gives 2.
    const char *const corners[] = {"top-left", "top-right", "bottom-left", "bottom-right"};
    for (i32 i = 0; i < 4; ++i)
        if (strcmp(setting.c_str(), corners[i]) == 0) return i;
    return -1;
}

SteamCoreImpl::SteamCoreImpl()
    : steam_allocator("steam", memory_globals::default_allocator()), steam_game_id(0), cached_app_id(0),
      overlay_callback(*this, &SteamCoreImpl::on_overlay_activated),
      ticket_callback(*this, &SteamCoreImpl::on_auth_ticket), events(steam_allocator), encrypted_ticket{},
      encrypted_ticket_size(0), auth_tickets(steam_allocator), voip(nullptr) {}

// The arrays go with the members, before the allocator they came from.
SteamCoreImpl::~SteamCoreImpl() {
    SteamAPI_Shutdown();
    encrypted_ticket_call.cancel();
    // This also runs when `early_init` failed; `unregister` skips a callback that was never
    // registered.
    overlay_callback.unregister();
    ticket_callback.unregister();
}

bool SteamCoreImpl::early_init(ConstConfigItem settings_root) {
    if (!SteamAPI_Init()) return false;
    overlay_callback.start();
    ticket_callback.start();

    if (ISteamUtils *utils = SteamUtils()) {
        // Only the low 24 bits hold the app id in a game id: 0x010001E0 would give 0x1E0, which is
        // 480.
        steam_game_id = u64(utils->GetAppID() & 0xFFFFFF);
        const i32 position = notification_position(settings_root["steam"]);
        if (position < 0) TW_ERROR("Unknown notification position");
        utils->SetOverlayNotificationPosition(position);
    }
    // The entry point, not the network layer's `SteamClient` class.
    if (ISteamClient *client = ::SteamClient()) client->SetWarningMessageHook(log_steam_warning);
    return true;
}

// Steam calls the handlers from inside this call, on the calling thread, so run it before
// `run_callbacks` to deliver an event in the same frame.
void SteamCoreImpl::update(float) {
    SteamAPI_RunCallbacks();
}

void SteamCoreImpl::run_callbacks(SteamEventCallback &callback) {
    // The event pointer leads into the queue, so a callback that needs the event later must copy
    // it.
    for (u32 i = 0; i < events.size(); ++i)
        callback.function(callback.context, &events[i]);
    // Events own nothing, so resetting both numbers empties the queue.
    events.count = 0;
    events.offset = 0;
}

u64 SteamCoreImpl::user_id() {
    ISteamUser *user = SteamUser();
    return user ? user->GetSteamID() : 0;
}

const char *SteamCoreImpl::user_name(u64 steam_id) {
    ISteamFriends *friends = ::SteamFriends();
    if (!friends) return "";
    if (steamlo::is_game_server_id(steam_id)) return "<server>";
    const char *name = friends->GetFriendPersonaName(steam_id);
    // A null name becomes "", so the caller gets a string on every path.
    if (!name || !*name) {
        logging::log(LOG_WARNING, STEAM_CHANNEL,
                     temp_printf("Got empty name from steam id %llx", (unsigned long long)steam_id));
        return name ? name : "";
    }
    return name;
}

bool SteamCoreImpl::connected() {
    ISteamUser *user = SteamUser();
    return user && user->BLoggedOn();
}

bool SteamCoreImpl::is_steam_running() {
    return SteamAPI_IsSteamRunning();
}

const char *SteamCoreImpl::language() {
    ISteamApps *apps = SteamApps();
    return apps ? apps->GetCurrentGameLanguage() : "";
}

u32 SteamCoreImpl::app_id() {
    // While Steam gives no interface the value stays 0, and the next call asks again.
    if (cached_app_id == 0)
        if (ISteamUtils *utils = SteamUtils()) cached_app_id = utils->GetAppID();
    return cached_app_id;
}

void SteamCoreImpl::open_url(const char *url) {
    if (ISteamFriends *friends = ::SteamFriends()) friends->ActivateGameOverlayToWebPage(url);
}

void SteamCoreImpl::open_overlay(const char *dialog) {
    if (ISteamFriends *friends = ::SteamFriends()) friends->ActivateGameOverlay(dialog);
}

void SteamCoreImpl::open_overlay_store(u32 store_app_id) {
    if (ISteamFriends *friends = ::SteamFriends()) friends->ActivateGameOverlayToStore(store_app_id, 0);
}

// Without a voice service this answers 0 and leaves `out` unwritten.
u32 SteamCoreImpl::read_voice_samples(u32 playing_id, void *out, u32 bytes) {
    return voip ? voip->read_voice_samples(playing_id, out, bytes) : 0;
}

void *SteamCoreImpl::voice_lock() {
    return voip ? voip->lock_handle() : nullptr;
}

// Only queues the event, as this runs inside `update`. The event is zeroed first, so an opened
// overlay gives a payload of 1 followed by 31 zero bytes.
void SteamCoreImpl::on_overlay_activated(GameOverlayActivated_t *p) {
    SteamEvent event = {};
    event.kind = SteamEvent::OVERLAY_ACTIVATED;
    event.payload[0] = p->active ? 1 : 0;
    events.push_back(event);
}

} // namespace tarrowen::steam
