#pragma once
// The requests and replies of the user's own identity, auth tickets and voice calls (fields.h):
// ISteamUser, ISteamUtils and ISteamApps (user_interfaces.cpp, friends_interfaces.cpp,
// voice_interface.cpp) write them and the core (core.cpp, core_tickets.cpp) reads them.
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

using GetSteamIdRequest = BareRequest<OP_GET_STEAM_ID>;             // -> ValueReply<u64> id
using LoggedOnRequest = BareRequest<OP_LOGGED_ON>;                  // -> ValueReply<u8> logged on
using GetAppIdRequest = BareRequest<OP_GET_APP_ID>;                 // -> ValueReply<u32> app
using GetLanguageRequest = BareRequest<OP_GET_LANGUAGE>;            // -> LanguageReply
using UserDataFolderRequest = BareRequest<OP_GET_USER_DATA_FOLDER>; // -> UserDataFolderReply

using LanguageReply = ValueReply<Text<LANGUAGE_LIMIT>>;

struct UserDataFolderReply {
    u8 has = 0;
    Text<PATH_LIMIT> folder;
    template <typename F> void fields(F &&f) { f(has), f(folder); }
};

// A ticket of at most `capacity` bytes (163 follows).
struct AuthTicketRequest {
    static constexpr u16 op = OP_GET_AUTH_TICKET;
    u32 capacity = 0;
    template <typename F> void fields(F &&f) { f(capacity); }
};
struct AuthTicketReply {
    u32 handle = 0; // 0: no ticket
    Bytes<MAX_TICKET> ticket;
    template <typename F> void fields(F &&f) { f(handle), f(ticket); }
};

struct CancelAuthTicketRequest { // -> nothing (143 with 6 to its validators)
    static constexpr u16 op = OP_CANCEL_AUTH_TICKET;
    u32 ticket = 0;
    template <typename F> void fields(F &&f) { f(ticket); }
};

struct BeginAuthSessionRequest { // -> ValueReply<i32> 0 or 1 (143 follows a 0)
    static constexpr u16 op = OP_BEGIN_AUTH_SESSION;
    Bytes<MAX_TICKET> ticket;
    u64 steam_id = 0;
    template <typename F> void fields(F &&f) { f(ticket), f(steam_id); }
};

using EndAuthSessionRequest = SteamIdRequest<OP_END_AUTH_SESSION>; // -> nothing

struct RequestEncryptedTicketRequest { // -> CallReply (154)
    static constexpr u16 op = OP_REQUEST_ENCRYPTED_TICKET;
    Bytes<MAX_TICKET> data;
    template <typename F> void fields(F &&f) { f(data); }
};

struct EncryptedTicketRequest {
    static constexpr u16 op = OP_GET_ENCRYPTED_TICKET;
    u32 capacity = 0;
    template <typename F> void fields(F &&f) { f(capacity); }
};
struct EncryptedTicketReply {
    u8 ok = 0;
    Bytes<MAX_TICKET> ticket;
    template <typename F> void fields(F &&f) { f(ok), f(ticket); }
};

// Counted only: the microphone is the caller's process.
using StartVoiceRequest = BareRequest<OP_START_VOICE>;
using StopVoiceRequest = BareRequest<OP_STOP_VOICE>;

} // namespace steamlo
