#pragma once
// The authority behind every interface: users, their events, tickets, sessions, datagrams and fake
// game servers. One mutex guards it all; `handle` reads one request under it and writes the reply.
#include "steamlo/fields.h"
#include "steamlo/friend_layouts.h"
#include "steamlo/ops.h"
#include "steamlo/steam_server_details.h"
#include "steamlo/wire.h"

#include "foundation/collection/array.h"
#include "foundation/collection/queue.h"
#include "foundation/thread/mutex.h"

namespace steamlo {

// Limits (README): what each queue or table holds at most.
enum : u32 {
    MAX_USERS = 64,
    MAX_EVENTS = 4096,         // per user; further events are dropped
    MAX_INBOX = 256,           // datagrams waiting for one user
    MAX_UNACCEPTED = 32,       // of those, from senders without an accepted session
    MAX_TICKETS_PER_USER = 64, // live auth tickets; the oldest goes first
    MAX_FAVORITES = 256,
    MAX_SERVER_ENTRIES = 64, // rules, and players, of one game server
    MAX_RECORDED = 256,      // journal lines per user; the oldest goes first
    MAX_LOBBIES = 256,
    MAX_LOBBY_MEMBERS = 250,
    MAX_LOBBY_PAIRS = 64,   // data pairs of one lobby, and of one member
    MAX_LOBBY_ASKERS = 64,  // users who asked for one lobby's data and hear its changes
    MAX_LOBBY_FILTERS = 32, // per request; further ones are dropped
    DEFAULT_LOBBY_RESULTS = 50,
    MAX_LISTED_SERVERS = 1024, // entries of one user's server list requests
    MAX_PRESENCE_KEYS = 20,
    MAX_FRIENDS = 256,
    MAX_CLANS = 64,
    MAX_KEPT_DOWNLOADS = 8, // leaderboard downloads whose entries stay readable
    DEFAULT_TICKET_SIZE = 240,
};

struct Event {
    u32 kind;
    u32 id;
    u64 handle;
    u8 io_failure;
    u16 size;
    u8 payload[EVENT_PAYLOAD];
};

struct Datagram {
    u64 sender;
    u32 channel;
    u32 size;
    u8 bytes[MAX_DATAGRAM];
};

struct P2PSession {
    u64 remote;
    u8 accepted;
    u8 requested; // 1202 posted, not yet accepted
    u8 error;
};

struct Ticket {
    u32 handle;
    u32 size;
    u8 bytes[MAX_TICKET];
};

struct AuthSession {
    u64 validator;
    u64 subject;
    u32 ticket;
};

struct HeldAnswer {
    u32 handle;
};

struct Favorite {
    u32 app_id, ip;
    u16 connection_port, query_port;
    u32 flags, time;
};

struct ServerRule {
    char key[RULE_TEXT_LIMIT];
    char value[RULE_TEXT_LIMIT];
};

struct ServerPlayer {
    char name[NAME_LIMIT];
    i32 score;
    float seconds;
};

// A data pair of a lobby (member 0) or of one member; the value is the core's allocation.
struct LobbyPair {
    u64 member;
    char key[LOBBY_KEY_LIMIT];
    char *value;
};

struct Lobby {
    explicit Lobby(Allocator &a) : members(a), askers(a), pairs(a) {}
    u64 id = 0;
    u32 app_id = 0;
    i32 type = 0;
    u32 max_members = 0;
    u64 owner = 0;
    u32 server_ip = 0;
    u16 server_port = 0;
    u64 server_id = 0;
    Array<u64> members; // in join order; the first is the owner
    Array<u64> askers;
    Array<LobbyPair> pairs;
};

struct LobbyFilter {
    u8 kind;
    i32 number;
    i32 comparison;
    char key[LOBBY_KEY_LIMIT];
    char value[LOBBY_KEY_LIMIT];
};

// One server of a user's server list request, as it answered.
struct ListedServer {
    u32 request;
    SteamServerDetails details;
};

struct FriendEntry {
    u64 id;
    u32 relationship;
    u32 flags;
};

struct Clan {
    u64 id;
    char name[NAME_LIMIT];
    char tag[CLAN_TAG_LIMIT];
};

struct PresencePair {
    char key[PRESENCE_KEY_LIMIT];
    char value[PRESENCE_VALUE_LIMIT];
};

struct RecordLine {
    char text[RECORD_LINE_LIMIT];
};

// ROOT/<account>/<leaf> from the user's ROOT/<account>/userdata; false without a data folder.
struct CoreUser;
bool user_sibling_folder(const CoreUser &u, const char *leaf, char *out, u32 size);

// A schema entry and the user's value of it.
struct StatEntry {
    char name[128];
    u8 form;     // StatForm
    u32 bits;    // the integer, or the float's bits, or the achievement's 0/1
    u8 notified; // achievements: 1103 already posted for this unlock
};

struct BoardRow {
    u64 download; // the entries handle of the download that holds it
    u64 user;
    i32 score;
    i32 rank;
    u32 detail_count;
    i32 details[64];
};

struct CoreUser {
    explicit CoreUser(Allocator &a);
    u64 id = 0;
    u8 logged_on = 1;
    u32 app_id = 0;
    char persona[NAME_LIMIT] = {};
    char language[LANGUAGE_LIMIT] = {};
    char data_folder[PATH_LIMIT] = {}; // "" when the user has none
    SteamServerDetails server = {};    // address and details; game servers fill the rest
    Array<ServerRule> rules;
    Array<ServerPlayer> players;
    Queue<Event> events;
    Array<Datagram> inbox;
    Array<P2PSession> sessions;
    Array<Favorite> favorites;
    Array<Ticket> tickets;
    Array<HeldAnswer> held_answers;
    Queue<RecordLine> recorded;
    u8 hold_ticket_answers = 0;
    u8 fail_next_ticket = 0;
    u32 next_ticket_size = 0; // 0: the default size
    i32 encrypted_result = 1;
    u8 encrypted_io_failure = 0;
    u32 encrypted_size = 0;
    u8 encrypted[MAX_TICKET] = {};
    i32 notification_position = -1;
    u32 calls[HOOK_END] = {};
    Array<LobbyFilter> lobby_filters; // for the next list request
    Array<u64> lobby_list;            // the last list's lobbies
    Array<ListedServer> listed_servers;
    Array<PresencePair> presence;
    GamePlayed game = {};
    Array<FriendEntry> friends;
    Array<Clan> clans;
    u32 persona_state = 1; // online
    char country[COUNTRY_LIMIT] = {};
    u8 overlay_enabled = 0;
    i32 fail_next_lobby = 0; // a result code for the next create or join; 0: none
    u8 cloud_enabled = 1;
    u32 failing_writes = 0; // the next N remote writes fail
    u32 empty_reads = 0;    // the next N remote sizes answer 0
    u32 short_reads = 0;    // the next N remote reads deliver half the file
    Array<StatEntry> stats; // the schema's entries with this user's values, once requested
    u8 stats_loaded = 0;
    i32 fail_next_store = 0;    // a result code for the next store or reset; 0: none
    u64 downloaded_handle = 0;  // the last download's entries
    Array<BoardRow> downloaded; // of the last MAX_KEPT_DOWNLOADS downloads
    u8 fail_next_board_call = 0;
};

// A one-shot fault a hook set: its value, cleared so that it answers one call only.
template <typename T> T take_fault(T &fault) {
    const T value = fault;
    fault = 0;
    return value;
}

class Core {
public:
    explicit Core(Allocator &a);
    ~Core();
    Core(const Core &) = delete;
    Core &operator=(const Core &) = delete;

    // Reads one request from `caller` (0: the harness) and writes its reply; returns the reply size
    // (always at least a header when `capacity` allows one).
    u32 handle(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity);

    // Ops, under the lock; each reads its fields from `in` and answers into `out`.
    struct Call {
        CoreUser *user; // the caller; null for the harness
        WireReader &in;
        WireWriter &out;
    };
    u32 run(u16 op, Call &c);
    u32 op_identity(u16 op, Call &c);
    u32 op_tickets(u16 op, Call &c);
    u32 op_p2p(u16 op, Call &c);
    u32 op_friends(u16 op, Call &c);
    u32 op_servers(u16 op, Call &c);
    u32 op_hooks(u16 op, Call &c);
    u32 op_lobbies(u16 op, Call &c);
    u32 op_lobby_data(u16 op, Call &c);
    u32 op_lobby_lists(u16 op, Call &c);
    u32 op_server_lists(u16 op, Call &c);
    u32 op_friend_games(u16 op, Call &c);
    u32 op_friend_lists(u16 op, Call &c);
    u32 op_ugc(u16 op, Call &c);
    u32 op_remote(u16 op, Call &c);
    u32 op_stats(u16 op, Call &c);
    u32 op_leaderboards(u16 op, Call &c);
    Lobby *find_lobby(u64 id);
    void leave_lobby(Lobby &lobby, u64 member);
    // 505 to the lobby's members and askers.
    void post_lobby_update(Lobby &lobby, u64 member);
    u32 pull_events(Call &c);

    CoreUser *find_user(u64 id);
    CoreUser *find_server(u32 ip, u16 query_port);
    void post(CoreUser &to, u32 kind, u32 id, u64 handle, const void *payload, u32 size, u8 io_failure = 0);
    void post_callback(CoreUser &to, i32 id, const void *payload, u32 size) {
        post(to, EVENT_CALLBACK, u32(id), 0, payload, size);
    }
    // Posts the answer of a call made now; returns the call's handle, which the reply carries.
    u64 post_call_result(CoreUser &to, i32 id, const void *answer, u32 size, u8 io_failure = 0) {
        const u64 call = next_call++;
        post(to, EVENT_CALL_RESULT, u32(id), call, answer, size, io_failure);
        return call;
    }
    // A server query's answer carrying `payload`, a record (fields.h).
    template <typename Record> void post_answer(CoreUser &to, u32 answer, u32 query, const Record &payload) {
        u8 bytes[EVENT_PAYLOAD];
        WireWriter w(bytes, sizeof bytes, 0);
        write_fields(w, payload);
        if (!w.overflow) post(to, EVENT_QUERY, answer, query, bytes, w.size);
    }
    // Drops the answers of the query (or server list) that the user has not yet pulled.
    void drop_answers(CoreUser &user, u32 query);
    void record(CoreUser &user, const char *text);
    void answer_ticket(CoreUser &owner, u32 handle, i32 result);
    void cancel_ticket(CoreUser &owner, u32 handle);
    // A user gone for good (its process went away): it leaves its lobbies, its tickets fail at
    // their validators, and sends to it find nobody.
    void remove_user(CoreUser &user);

    Allocator &allocator;
    Mutex mutex;
    Array<CoreUser *> users;
    Array<AuthSession> auth_sessions;
    Array<Lobby *> lobbies;
    u32 next_lobby = 1;
    u32 next_clan = 1;
    u32 next_ticket = 1;
    u64 next_call = 1;
    u32 next_query = 1;
    u32 next_account = 1;
    u64 ticket_noise = 0x9E3779B97F4A7C15ull; // deterministic filler of ticket bytes
};

} // namespace steamlo
