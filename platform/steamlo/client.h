#pragma once
// The process side: the backend, the users this process speaks for, the current user and the
// registrations of callbacks, call results and server queries.
#include "steamlo/backend.h"
#include "steamlo/steam_entry_points.h"
#include "steamlo/voice_input.h"
#include "steamlo/wire.h"

#include "foundation/collection/array.h"
#include "foundation/memory/system_allocator.h"
#include "foundation/thread/mutex.h"

#include <atomic>

class SteamCallbackBase;

namespace steamlo {

class Client;

enum InterfaceBit : u32 {
    INTERFACE_USER = 1,
    INTERFACE_GAME_SERVER = 2,
    INTERFACE_NETWORKING = 4,
    INTERFACE_FRIENDS = 8,
    INTERFACE_UTILS = 16,
    INTERFACE_APPS = 32,
    INTERFACE_CLIENT = 64,
    INTERFACE_MATCHMAKING = 128,
    INTERFACE_MATCHMAKING_SERVERS = 256,
    INTERFACE_UGC = 512,
    INTERFACE_REMOTE_STORAGE = 1024,
    INTERFACE_USER_STATS = 2048,
};

struct Reply {
    u32 status = STATUS_BAD_REQUEST;
    WireReader fields{nullptr, 0};
    alignas(8) u8 storage[MAX_REPLY];
};

// Reads the header of a reply of `n` bytes; true when it reads and its status is OK.
bool open_reply(Reply &reply, u32 n);

enum : u32 {
    MAX_PERSONA_NAMES = 4096, // names kept for one user's GetFriendPersonaName
    LOBBY_TEXT_SLOTS = 16,    // lobby texts one user's reads keep, the oldest reused
};

struct PersonaName {
    u64 id;
    char name[NAME_LIMIT];
};

// A datagram taken from the core ahead of its read (the socket backend's batched reads).
struct LocalDatagram {
    u64 sender;
    i32 channel;
    u32 size;
    u8 bytes[MAX_DATAGRAM];
};

struct UserContext {
    UserContext(Client &client, u64 id);
    ~UserContext();
    // Sends the request as this user; true when the reply's status is OK (its fields in `reply`).
    bool call(Request &request, Reply &reply);
    // A copy of `text` (cut to LOBBY_VALUE_LIMIT) that outlives the call, in the user's ring of
    // returned texts.
    const char *keep_text(const char *text);

    Client *client;
    u64 id;
    bool game_server;
    std::atomic<u32> withheld{0};
    std::atomic<SteamAPIWarningMessageHook_t> warning_hook{nullptr};
    ISteamUser user{*this};
    ISteamGameServer game_server_interface{*this};
    ISteamNetworking networking{*this};
    ISteamFriends friends{*this};
    ISteamUtils utils{*this};
    ISteamApps apps{*this};
    ISteamClient steam_client{*this};
    ISteamMatchmaking matchmaking{*this};
    ISteamMatchmakingServers servers{*this};
    ISteamUGC ugc{*this};
    ISteamRemoteStorage remote_storage{*this};
    ISteamUserStats user_stats{*this};
    char language[LANGUAGE_LIMIT] = {};
    Array<PersonaName *> names;               // under the client's lock; entries never move
    u32 next_name_slot = 0;                   // the slot reused next once `names` is full
    char *lobby_texts[LOBBY_TEXT_SLOTS] = {}; // under the client's lock; made on first use
    u32 next_lobby_text = 0;
    SteamServerDetails list_details[LOBBY_TEXT_SLOTS] = {}; // what GetServerDetails returns
    u32 next_list_details = 0;
    Mutex received_lock;           // guards `received`; taken before the backend's locks
    Array<LocalDatagram> received; // oldest first, every channel
    VoiceInput voice;
};

struct CallbackEntry {
    SteamCallbackBase *callback;
    UserContext *user;
};
struct CallResultEntry {
    SteamCallbackBase *callback;
    SteamAPICall_t call;
    UserContext *user;
};
enum QueryKind : u8 { QUERY_PING, QUERY_RULES, QUERY_PLAYERS, QUERY_LIST };
struct QueryEntry {
    HServerQuery query;
    QueryKind kind;
    void *response;
    UserContext *user;
};

class Client {
public:
    Client();
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // As the harness (user 0): the testing hooks.
    bool harness_call(Request &request, Reply &reply);
    UserContext *open_user(u64 id);
    UserContext *find_user(u64 id);

    SystemAllocator allocator{"steamlo"};
    Backend *backend = nullptr;
    Mutex mutex; // guards the arrays below
    Array<UserContext *> users;
    Array<CallbackEntry> callbacks;
    Array<CallResultEntry> results;
    Array<QueryEntry> queries;
    std::atomic<UserContext *> current{nullptr};
    bool started_by_init = false;
    // Reads of a channel take all its waiting datagrams at once and hand them out locally, so that
    // a frame's reads do not each cross the backend (set for the socket backend).
    bool batched_reads = false;
};

// The process's client, null while none runs.
Client *client();
// Starts a client over an in-process core; null when one runs already.
Client *start_local();
void stop();
UserContext *current_user();
void set_current_user(UserContext *user);

} // namespace steamlo
