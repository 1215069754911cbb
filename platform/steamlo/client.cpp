#include "steamlo/client.h"

#include "steamlo/local_backend.h"
#include "steamlo/steam_callbacks.h"

#include <cstring>
#include <new>

namespace steamlo {

namespace {

// The client lives in static storage: the engine's trap forbids the global operator new, and the
// process has at most one.
alignas(Client) unsigned char client_storage[sizeof(Client)];
std::atomic<Client *> running_client{nullptr};

bool carry(Backend &backend, u64 caller, Request &request, Reply &reply) {
    const u32 size = request.finish();
    reply.status = STATUS_BAD_REQUEST;
    if (!size) return false;
    return open_reply(reply, backend.call(caller, request.storage, size, reply.storage, MAX_REPLY));
}

} // namespace

bool open_reply(Reply &reply, u32 n) {
    reply.status = STATUS_BAD_REQUEST;
    u32 declared = 0;
    if (n >= REPLY_HEADER) memcpy(&declared, reply.storage, 4);
    if (n < REPLY_HEADER || n > MAX_REPLY || declared != n) return false;
    memcpy(&reply.status, reply.storage + 4, 4);
    reply.fields = WireReader(reply.storage + REPLY_HEADER, n - REPLY_HEADER);
    return reply.status == STATUS_OK;
}

UserContext::UserContext(Client &client, u64 id)
    : client(&client), id(id), game_server(is_game_server_id(id)), names(client.allocator),
      received(client.allocator), voice(client.allocator) {}

UserContext::~UserContext() {
    for (PersonaName *n : names)
        make_delete(client->allocator, n);
    for (char *text : lobby_texts)
        if (text) client->allocator.deallocate(text);
}

const char *UserContext::keep_text(const char *text) {
    Client &c = *client;
    ScopedLock lock(c.mutex);
    char *&slot = lobby_texts[next_lobby_text];
    next_lobby_text = (next_lobby_text + 1) % LOBBY_TEXT_SLOTS;
    if (!slot) slot = static_cast<char *>(c.allocator.allocate_pointer(LOBBY_VALUE_LIMIT, 1));
    const size_t n = strnlen(text, LOBBY_VALUE_LIMIT - 1);
    memcpy(slot, text, n);
    slot[n] = 0;
    return slot;
}

bool UserContext::call(Request &request, Reply &reply) {
    return carry(*client->backend, id, request, reply);
}

Client::Client() : users(allocator), callbacks(allocator), results(allocator), queries(allocator) {}

Client::~Client() {
    for (UserContext *u : users)
        make_delete(allocator, u);
    users.clear();
    callbacks.set_capacity(0);
    results.set_capacity(0);
    queries.set_capacity(0);
    users.set_capacity(0);
    make_delete(allocator, backend);
}

bool Client::harness_call(Request &request, Reply &reply) {
    return carry(*backend, 0, request, reply);
}

UserContext *Client::open_user(u64 id) {
    ScopedLock lock(mutex);
    for (UserContext *u : users)
        if (u->id == id) return u;
    UserContext *u = make_new<UserContext>(allocator, *this, id);
    users.push_back(u);
    return u;
}

UserContext *Client::find_user(u64 id) {
    ScopedLock lock(mutex);
    for (UserContext *u : users)
        if (u->id == id) return u;
    return nullptr;
}

Client *client() {
    return running_client.load(std::memory_order_acquire);
}

Client *start_local() {
    if (client()) return nullptr;
    Client *c = new (client_storage) Client();
    c->backend = make_new<LocalBackend>(c->allocator, c->allocator);
    running_client.store(c, std::memory_order_release);
    return c;
}

void stop() {
    Client *c = client();
    if (!c) return;
    running_client.store(nullptr, std::memory_order_release);
    c->~Client();
}

UserContext *current_user() {
    Client *c = client();
    return c ? c->current.load(std::memory_order_acquire) : nullptr;
}

void set_current_user(UserContext *user) {
    if (Client *c = client()) c->current.store(user, std::memory_order_release);
}

namespace {

template <typename T> T *offered(InterfaceBit bit, T UserContext::*member) {
    UserContext *u = current_user();
    if (!u || (u->withheld.load(std::memory_order_relaxed) & bit)) return nullptr;
    return &(u->*member);
}

} // namespace

void *find_interface(const char *version) {
    if (!version) return nullptr;
    struct Known {
        const char *version;
        void *(*get)();
    };
    static const Known known[] = {
        {"SteamClient017", [] { return static_cast<void *>(SteamClient()); }},
        {"SteamUser019", [] { return static_cast<void *>(SteamUser()); }},
        {"SteamFriends015", [] { return static_cast<void *>(SteamFriends()); }},
        {"SteamUtils009", [] { return static_cast<void *>(SteamUtils()); }},
        {"SteamMatchMaking009", [] { return static_cast<void *>(SteamMatchmaking()); }},
        {"SteamMatchMakingServers002", [] { return static_cast<void *>(SteamMatchmakingServers()); }},
        {"STEAMUGC_INTERFACE_VERSION010", [] { return static_cast<void *>(SteamUGC()); }},
        {"STEAMAPPS_INTERFACE_VERSION008", [] { return static_cast<void *>(SteamApps()); }},
        {"SteamNetworking005", [] { return static_cast<void *>(SteamNetworking()); }},
        {"STEAMREMOTESTORAGE_INTERFACE_VERSION014", [] { return static_cast<void *>(SteamRemoteStorage()); }},
        {"STEAMUSERSTATS_INTERFACE_VERSION011", [] { return static_cast<void *>(SteamUserStats()); }},
    };
    for (const Known &k : known)
        if (strcmp(k.version, version) == 0) return k.get();
    return nullptr;
}

} // namespace steamlo

using steamlo::offered;
using steamlo::UserContext;

ISteamClient *SteamClient() {
    return offered(steamlo::INTERFACE_CLIENT, &UserContext::steam_client);
}
ISteamUser *SteamUser() {
    return offered(steamlo::INTERFACE_USER, &UserContext::user);
}
ISteamGameServer *SteamGameServer() {
    UserContext *u = steamlo::current_user();
    if (!u || !u->game_server) return nullptr;
    return offered(steamlo::INTERFACE_GAME_SERVER, &UserContext::game_server_interface);
}
ISteamFriends *SteamFriends() {
    return offered(steamlo::INTERFACE_FRIENDS, &UserContext::friends);
}
ISteamUtils *SteamUtils() {
    return offered(steamlo::INTERFACE_UTILS, &UserContext::utils);
}
ISteamApps *SteamApps() {
    return offered(steamlo::INTERFACE_APPS, &UserContext::apps);
}
ISteamNetworking *SteamNetworking() {
    return offered(steamlo::INTERFACE_NETWORKING, &UserContext::networking);
}
ISteamMatchmaking *SteamMatchmaking() {
    return offered(steamlo::INTERFACE_MATCHMAKING, &UserContext::matchmaking);
}
ISteamMatchmakingServers *SteamMatchmakingServers() {
    return offered(steamlo::INTERFACE_MATCHMAKING_SERVERS, &UserContext::servers);
}

ISteamUGC *SteamUGC() {
    return offered(steamlo::INTERFACE_UGC, &UserContext::ugc);
}

ISteamRemoteStorage *SteamRemoteStorage() {
    return offered(steamlo::INTERFACE_REMOTE_STORAGE, &UserContext::remote_storage);
}

ISteamUserStats *SteamUserStats() {
    return offered(steamlo::INTERFACE_USER_STATS, &UserContext::user_stats);
}

bool SteamAPI_IsSteamRunning() {
    return steamlo::client() != nullptr;
}
