#pragma once
// Testing hooks: what a harness does to the core (as user 0) and to this process's users. Each
// is one request, so a harness steers a core in another process the same way.
#include "steamlo/client.h"
#include "steamlo/steam_server_details.h"

namespace steamlo::hooks {

struct NewUser {
    u32 type = ACCOUNT_INDIVIDUAL;
    u32 account = 0; // 0: the next free account number
    const char *persona = "";
    u32 app_id = 0;
    const char *language = "english";
    const char *data_folder = ""; // "": GetUserDataFolder fails
};

// The new user's Steam id; 0 when the core refused it (no client, a taken id, the user limit).
u64 add_user(const NewUser &user);
// The user's address and details; a game-server user answers server queries at this address.
bool set_server(u64 user, const SteamServerDetails &details);
bool add_server_rule(u64 user, const char *key, const char *value);
bool add_server_player(u64 user, const char *name, i32 score, float seconds);
// While held, the user's 163 answers wait for `release_ticket_answer`, in any order.
bool hold_ticket_answers(u64 user, bool hold);
bool release_ticket_answer(u64 user, HAuthTicket ticket, i32 result);
bool fail_next_ticket(u64 user);
bool next_ticket_size(u64 user, u32 size);
// Result code and I/O failure flag of the user's later encrypted app ticket requests.
bool encrypted_ticket_result(u64 user, i32 result, bool io_failure);
bool p2p_session_error(u64 user, u64 remote, u8 error);
bool post_overlay(u64 user, bool active);
bool post_warning(u64 user, i32 severity, const char *text);
bool set_logged_on(u64 user, bool logged_on);
// What the user plays, as its friends' GetFriendGamePlayed reads it (game id 0: nothing).
bool set_game_played(u64 user, u64 game_id, u32 ip, u16 game_port, u16 query_port, u64 lobby);
// A join request (337) from `friend_id` with a connect text of at most 255 bytes, and a lobby
// invitation accepted (333).
bool post_join_request(u64 user, u64 friend_id, const char *connect);
bool post_lobby_join(u64 user, u64 lobby, u64 friend_id);
// A friend of the user with its relationship (3: friend) and friend flags (4: a friend).
bool set_friend(u64 user, u64 friend_id, u32 relationship, u32 flags);
bool set_persona_state(u64 user, u32 state);
// A clan of the user; its id, 0 when refused.
u64 add_clan(u64 user, const char *name, const char *tag);
// GetIPCountry (at most 7 bytes) and IsOverlayEnabled of the user.
bool set_client(u64 user, const char *country, bool overlay_enabled);
// The user's next CreateLobby or JoinLobby answers `result` (its result or response code).
bool fail_next_lobby(u64 user, i32 result);
// The user's remote storage: whether the cloud is enabled for the app, and how many of the next
// writes fail, sizes answer 0 and reads deliver half the file.
bool remote_faults(u64 user, bool cloud_enabled, u32 failing_writes, u32 empty_reads, u32 short_reads);
// How often the user called `op`.
u32 call_count(u64 user, u16 op);
// The user's journal of recorded calls (overlay, played-with, notifications): the line count, and
// line `index` copied into `out`.
u32 recorded(u64 user, u32 index, char *out, u32 capacity);
// Interfaces the user's accessors give as null (InterfaceBit mask).
void withhold(UserContext &user, u32 interfaces);
// The user's next store or reset of statistics answers this result code.
bool fail_next_store(u64 user, i32 result);
// The user's next leaderboard upload or download is answered with an I/O failure.
bool fail_next_board_call(u64 user);

// Samples the user's microphone gives next (after those injected before), while it records.
void inject_voice(UserContext &user, const i16 *samples, u32 count);

} // namespace steamlo::hooks
