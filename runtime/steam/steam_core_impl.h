#pragma once

#include "foundation/collection/array.h"
#include "foundation/collection/queue.h"
#include "foundation/config/const_config_item.h"
#include "foundation/memory/child_allocator.h"
#include "steam/steam_core.h"
#include "steamlo/steamlo.h"

namespace tarrowen::steam {

inline const char *const STEAM_CHANNEL = "Steam";

enum : u32 { MAX_TICKET_SIZE = 1024, MAX_TICKET_TEXT = 2 * MAX_TICKET_SIZE + 1 };

// An auth session ticket as Steam wrote it, waiting to be handed out once.
struct AuthTicket {
    explicit AuthTicket(Allocator &a) : bytes(a), handle(0), result(0) {}
    Array<u8> bytes;
    u32 handle; // never 0 in a stored record
    u32 result; // 0 until Steam answers; 1 is success
};

class SteamCoreImpl;

// A callback of the core that registers only once Steam is up: a registration binds to the user
// Steam runs as, which exists only after `SteamAPI_Init`.
template <typename Param> class CoreCallback : public SteamCallbackBase {
public:
    using Function = void (SteamCoreImpl::*)(Param *);
    CoreCallback(SteamCoreImpl &core, Function function) : core(&core), function(function) {}
    ~CoreCallback() override { unregister(); }
    CoreCallback(const CoreCallback &) = delete;
    CoreCallback &operator=(const CoreCallback &) = delete;
    void start() { SteamAPI_RegisterCallback(this, Param::callback_id); }
    void unregister() {
        if (flags & k_ECallbackFlagsRegistered) SteamAPI_UnregisterCallback(this);
    }
    void run(void *param) override { (core->*function)(static_cast<Param *>(param)); }
    void run_result(void *param, bool, SteamAPICall_t) override { run(param); }
    u32 param_size() const override { return sizeof(Param); }

private:
    SteamCoreImpl *core;
    Function function;
};

class SteamCoreImpl final : public SteamCore {
public:
    SteamCoreImpl();
    // Shuts Steam down, then lets the callbacks, tickets and events go.
    ~SteamCoreImpl() override;
    SteamCoreImpl(const SteamCoreImpl &) = delete;
    SteamCoreImpl &operator=(const SteamCoreImpl &) = delete;

    // Starts Steam and applies the "steam" settings; false when Steam does not start. A
    // "notification_position" other than the four corners is fatal.
    bool early_init(ConstConfigItem settings_root);

    Allocator &allocator() override { return steam_allocator; }
    void update(float dt) override;
    void run_callbacks(SteamEventCallback &callback) override;
    u64 game_id() override { return steam_game_id; }
    u64 user_id() override;
    const char *user_name(u64 steam_id) override;
    bool connected() override;
    bool is_steam_running() override;
    const char *language() override;
    u32 app_id() override;
    void open_url(const char *url) override;
    void open_overlay(const char *dialog) override;
    void open_overlay_store(u32 app_id) override;
    void retrieve_encrypted_app_ticket() override;
    u32 poll_encrypted_app_ticket(char *out) override;
    u32 retrieve_auth_session_ticket() override;
    u32 poll_auth_session_ticket(u32 handle, char *out) override;
    void set_voip(SteamVoip *service) override { voip = service; }
    u32 read_voice_samples(u32 playing_id, void *out, u32 bytes) override;
    void *voice_lock() override;

    void on_overlay_activated(GameOverlayActivated_t *p);
    void on_auth_ticket(GetAuthSessionTicketResponse_t *p);
    void on_encrypted_ticket(EncryptedAppTicketResponse_t *p, bool io_failure);

    ChildAllocator steam_allocator; // "steam"
    u64 steam_game_id;              // the app id in the low 24 bits
    u32 cached_app_id;              // 0 until first asked
    CoreCallback<GameOverlayActivated_t> overlay_callback;
    CoreCallback<GetAuthSessionTicketResponse_t> ticket_callback;
    SteamCallResult<SteamCoreImpl, EncryptedAppTicketResponse_t> encrypted_ticket_call;
    Queue<SteamEvent> events;
    u8 encrypted_ticket[MAX_TICKET_SIZE];
    u32 encrypted_ticket_size;
    Array<AuthTicket> auth_tickets;
    SteamVoip *voip;
};

// The position "steam" -> "notification_position" names: absent 3 (bottom right); -1 for a text
// that names no corner.
i32 notification_position(ConstConfigItem steam_settings);

} // namespace tarrowen::steam
