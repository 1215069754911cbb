#pragma once

#include "foundation/collection/queue.h"
#include "foundation/memory/child_allocator.h"
#include "steamlo/steam_callbacks.h"
#include "steamlo/steam_friends.h"

namespace tarrowen::steam {

// Where a friend asked us to play: a lobby or a game server, from the command line, a join
// request or an accepted lobby invitation.
struct Invite {
    enum Kind : u32 { NONE = 0, LOBBY = 1, SERVER = 2 };
    u32 kind;
    u64 lobby;
    u32 address; // a.b.c.d with a in the most significant byte
    u32 port;
    u64 friend_id;
    char password[32];
    char extra[32]; // the connect string's other words
};

struct FriendGame {
    u32 app_id;
    u64 lobby;
    u8 lobby_valid;
    u32 address;
    u16 game_port;
    u16 query_port;
    u8 server_valid;
};

// Connect strings: "+connect_lobby <id>" or "+connect a.b.c.d:port [+password <p>]", then any
// extra words. The password travels as one word: spaces become 0x1F and double quotes 0x1E.
namespace connect_string {
// The text written into `out` (cut to fit).
void lobby(char *out, u32 size, u64 lobby, const char *extra);
void server(char *out, u32 size, u32 address, u32 port, const char *password, const char *extra);
// Fills `invite` (kind, lobby, address, port, password) from the words; the other words go to
// `other` (joined by single spaces, cut to fit) when it is given. Logs a destination that does not
// read on "SteamFriends"; never the password.
void parse(const char *const *words, u32 count, Invite &invite, char *other, u32 other_size);
// Splits a connect text into words as a join request carries it; `storage` holds the words.
u32 split_words(const char *text, char *storage, u32 storage_size, const char **words, u32 max_words);
} // namespace connect_string

// Whether the id can name anyone (account type, universe, account number and instance).
bool is_valid_friend_id(u64 id);

// Invitations and presence: the join requests and lobby invitations that arrive, the one the
// process was started with, and what the player advertises.
class SteamFriends {
public:
    SteamFriends();
    ~SteamFriends();
    SteamFriends(const SteamFriends &) = delete;
    SteamFriends &operator=(const SteamFriends &) = delete;

    // "<server>" for game servers; an empty name is logged and returned.
    const char *persona_name(u64 id);
    bool friend_game(u64 id, FriendGame &out);
    void invite_to_lobby(u64 friend_id, u64 lobby, const char *extra);
    void invite_to_server(u64 friend_id, u32 address, u32 port, const char *extra, const char *password);
    void advertise_lobby(u64 lobby, const char *extra);
    void advertise_server(u32 address, u32 port, const char *extra, const char *password);
    // The oldest waiting invite's kind (0 and `out.kind` 0 when none waits).
    u32 pop_invite(Invite &out);
    // What a process started with these words (the program first) was asked to join.
    static Invite invite_from_arguments(const char *const *words, u32 count);

    SteamCallback<SteamFriends, GameRichPresenceJoinRequested_t> rich_presence_join;
    SteamCallback<SteamFriends, GameLobbyJoinRequested_t> lobby_join;
    ChildAllocator allocator;
    u32 friend_flags;
    Queue<Invite> invites;
    Invite boot_invite;

private:
    void on_rich_presence_join(GameRichPresenceJoinRequested_t *request);
    void on_lobby_join(GameLobbyJoinRequested_t *request);
};

} // namespace tarrowen::steam
