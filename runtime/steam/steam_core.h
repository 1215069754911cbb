#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Allocator;
class SteamVoip;

namespace steam {

// Something Steam told the game between two `run_callbacks`.
struct SteamEvent {
    enum : u32 { OVERLAY_ACTIVATED = 1 }; // payload[0]: 1 opened, 0 closed
    u32 kind;
    u8 payload[32];
};

// What `run_callbacks` hands each event to; the caller fills the context (the script binding keeps
// its Lua state and a registry reference there).
struct SteamEventCallback {
    void (*function)(void *context, const SteamEvent *event);
    alignas(8) u8 context[16];
};

// The one Steam core: the user's identity, the app, the overlay, tickets and Steam's callback pump.
// Every operation runs on the main thread; an interface Steam does not give makes its operations
// answer 0, false, "" or nothing. The slot order is fixed: other modules call through it.
class SteamCore {
public:
    virtual ~SteamCore() {}
    virtual Allocator &allocator() = 0;
    // Runs Steam's callbacks and call results.
    virtual void update(float dt) = 0;
    // Every queued event, oldest first; the queue is empty afterwards.
    virtual void run_callbacks(SteamEventCallback &callback) = 0;
    virtual u64 game_id() = 0;
    virtual u64 user_id() = 0;
    // Owned by Steam; "<server>" for a game server's id.
    virtual const char *user_name(u64 steam_id) = 0;
    virtual bool connected() = 0;
    virtual bool is_steam_running() = 0;
    virtual const char *language() = 0;
    virtual u32 app_id() = 0;
    virtual void open_url(const char *url) = 0;
    virtual void open_overlay(const char *dialog) = 0;
    virtual void open_overlay_store(u32 app_id) = 0;
    virtual void retrieve_encrypted_app_ticket() = 0;
    // The current encrypted app ticket as hex text in `out` (room for 2049 bytes); 0 when none.
    virtual u32 poll_encrypted_app_ticket(char *out) = 0;
    // A new auth session ticket's handle; 0 when Steam gives none.
    virtual u32 retrieve_auth_session_ticket() = 0;
    // The ticket as hex text in `out` (room for 2049 bytes) once Steam confirmed it, then forgotten;
    // 0 while nothing is ready.
    virtual u32 poll_auth_session_ticket(u32 handle, char *out) = 0;
    virtual void set_voip(SteamVoip *voip) = 0;
    // Plug-ins may call these two from their own threads; the voice service guards itself.
    virtual u32 read_voice_samples(u32 playing_id, void *out, u32 bytes) = 0;
    virtual void *voice_lock() = 0;
};

// Each byte as two upper-case hex digits, then a terminator; returns twice `size`.
u32 write_hex_text(const u8 *bytes, u32 size, char *out);

} // namespace steam
} // namespace tarrowen
