/*
 * Writes game destinations as connect strings, reads them back, and queues the invitations that
 * Steam delivers. Outgoing calls build a "+connect..." text and give it to Steam as an invitation
 * or as rich presence; a join request takes the reverse path through split_words and parse into an
 * Invite. A lobby invitation fills an Invite directly. Both callbacks push to one queue, which
 * pop_invite drains oldest first, while the command line's invitation stays apart in boot_invite.
 * Without a Steam interface, calls that need it do nothing or return a fallback.
 */
#include "steam/steam_friends.h"

#include "foundation/collection/dynamic_string.h"
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/format_bounded_utf8.h"
#include "foundation/utility/log.h"
#include "foundation/utility/process_information.h"
#include "steamlo/steam_entry_points.h"

#include <cstdio>
#include <cstring>

namespace tarrowen::steam {

namespace {

const char *const FRIENDS_CHANNEL = "SteamFriends";
enum : u32 { CONNECT_TEXT = 1024, MAX_WORDS = 128 };

void friends_error(const char *format, const char *word) {
    char line[512];
    format_bounded_utf8(line, sizeof line, format, word);
    logging::log_error(FRIENDS_CHANNEL, line);
}

// Appends " text" (or "text" to an empty buffer), cut on a character boundary.
void append_word(char *out, u32 size, const char *word) {
    const size_t n = strlen(out);
    // With no room for one more byte before the terminator, the word is dropped and the text stays
    // as it was.
    if (n + 1 >= size) return;
    format_bounded_utf8(out + n, size - n, n ? " %s" : "%s", word);
}

// The password as one word, and back.
void escape_password(char *out, u32 size, const char *password) {
    format_bounded_utf8(out, size, "%s", password);
    // One byte replaces one byte, so the length does not change. split_words cuts at spaces, so
    // the password "a b" must travel as the bytes 61 1F 62 to arrive as one word.
    for (char *c = out; *c; ++c)
        if (*c == ' ') *c = 0x1F;
    for (char *c = out; *c; ++c)
        if (*c == '"') *c = 0x1E;
}

void unescape_password(char *text) {
    for (char *c = text; *c; ++c)
        if (*c == 0x1F) *c = ' ';
    for (char *c = text; *c; ++c)
        if (*c == 0x1E) *c = '"';
}

bool is_trimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// The id packs the account in bits 0 to 31, the instance in 32 to 51, the type in 52 to 55 and the
// universe in 56 to 63. 0x0110000100000001 reads as universe 1, type 1, instance 1, account 1 and
// passes.
bool is_valid_friend_id(u64 id) {
    const u32 account = u32(id), instance = u32(id >> 32) & 0xFFFFF;
    const u32 type = u32(id >> 52) & 0xF, universe = u32(id >> 56);
    if (type < 1 || type > 10 || universe < 1 || universe > 4) return false;
    // Type 1 is a person, 3 a game server and 7 a clan; the other types pass on type and universe
    // alone.
    if (type == 1) return account != 0 && instance <= 4;
    if (type == 3) return account != 0;
    if (type == 7) return account != 0 && instance == 0;
    return true;
}

namespace connect_string {

void lobby(char *out, u32 size, u64 lobby, const char *extra) {
    // Printed signed because parse reads it with %lld: an id with its top bit set makes the trip
    // as a negative number.
    snprintf(out, size, "+connect_lobby %lld", static_cast<long long>(lobby));
    if (extra && extra[0]) append_word(out, size, extra);
}

void server(char *out, u32 size, u32 address, u32 port, const char *password, const char *extra) {
    snprintf(out, size, "+connect %i.%i.%i.%i:%i", int(address >> 24), int((address >> 16) & 0xFF),
             int((address >> 8) & 0xFF), int(address & 0xFF), int(port));
    // The password goes in before the extra words, so a short `out` loses the extra words first.
    if (password && password[0]) {
        char escaped[CONNECT_TEXT];
        escape_password(escaped, sizeof escaped, password);
        append_word(out, size, "+password");
        append_word(out, size, escaped);
    }
    if (extra && extra[0]) append_word(out, size, extra);
}

void parse(const char *const *words, u32 count, Invite &invite, char *other, u32 other_size) {
    const char *address = nullptr, *lobby = nullptr, *password = nullptr;
    if (other && other_size) other[0] = 0;
    for (u32 i = 0; i < count; ++i) {
        // `value` points at the variable the next word will fill, or is null for an ordinary word.
        // When a keyword is repeated, the last value counts.
        const char **value = strcmp(words[i], "+connect") == 0         ? &address
                             : strcmp(words[i], "+connect_lobby") == 0 ? &lobby
                             : strcmp(words[i], "+password") == 0      ? &password
                                                                       : nullptr;
        if (!value) {
            if (other && other_size) append_word(other, other_size, words[i]);
            continue;
        }
        if (i + 1 >= count) break; // a keyword without its value
        *value = words[++i];
    }
    // An address wins over a lobby, even when it does not read. A failed read leaves the kind at
    // NONE and the other fields as the caller passed them, so pass a zeroed Invite.
    invite.kind = Invite::NONE;
    if (address) {
        int a, b, c, d, port;
        if (sscanf(address, "%i.%i.%i.%i:%i", &a, &b, &c, &d, &port) == 5) {
            invite.kind = Invite::SERVER;
            invite.address = u32(a) << 24 | u32(b & 0xFF) << 16 | u32(c & 0xFF) << 8 | u32(d & 0xFF);
            invite.port = u32(port);
            invite.lobby = 0;
            format_bounded_utf8(invite.password, sizeof invite.password, "%s", password ? password : "");
            unescape_password(invite.password);
        } else {
            friends_error("Invalid command line connect address `%s`", address);
        }
    } else if (lobby) {
        long long id;
        if (sscanf(lobby, "%lld", &id) == 1) {
            invite.kind = Invite::LOBBY;
            invite.lobby = u64(id);
            invite.password[0] = 0;
        } else {
            friends_error("Invalid command line connect lobby `%s`", lobby);
        }
    }
}

u32 split_words(const char *text, char *storage, u32 storage_size, const char **words, u32 max_words) {
    // Pieces between single spaces, up to the first empty one; each trimmed of white space.
    format_bounded_utf8(storage, storage_size, "%s", text);
    // The returned words point into `storage`, which must outlive them. "a b " gives two words,
    // but "a  b" gives only "a", as the second space starts an empty piece.
    u32 n = 0;
    char *at = storage;
    while (n < max_words) {
        char *space = strchr(at, ' ');
        if (space == at || !*at) break;
        if (space) *space = 0;
        char *start = at, *end = at + strlen(at);
        while (start < end && is_trimmed(*start))
            ++start;
        while (end > start && is_trimmed(end[-1]))
            --end;
        *end = 0;
        words[n++] = start;
        if (!space || !space[1]) break;
        at = space + 1;
    }
    return n;
}

} // namespace connect_string

SteamFriends::SteamFriends()
    : rich_presence_join(this, &SteamFriends::on_rich_presence_join),
      lobby_join(this, &SteamFriends::on_lobby_join),
      allocator("friends", memory_globals::default_allocator()), friend_flags(0), invites(allocator),
      boot_invite() {
    Array<DynamicString> arguments(allocator);
    command_line_arguments(arguments);
    const u32 n = arguments.size() < MAX_WORDS ? arguments.size() : MAX_WORDS;
    // These pointers borrow from `arguments`, which lives until the constructor ends; parse copies
    // what it keeps into the invite.
    const char *words[MAX_WORDS];
    for (u32 i = 0; i < n; ++i)
        words[i] = arguments[i].c_str();
    boot_invite = invite_from_arguments(words, n);
}

// Members are destroyed in reverse order of declaration, so `invites` goes before the two
// callbacks. Unregistering first keeps a late callback from pushing to a destroyed queue.
SteamFriends::~SteamFriends() {
    rich_presence_join.unregister();
    lobby_join.unregister();
}

Invite SteamFriends::invite_from_arguments(const char *const *words, u32 count) {
    Invite invite = {};
    connect_string::parse(words, count, invite, nullptr, 0);
    return invite;
}

const char *SteamFriends::persona_name(u64 id) {
    const u32 type = u32(id >> 52) & 0xF;
    if (type == 3 || type == 4) return "<server>";
    // The leading :: picks Steam's global accessor; inside this class the bare name means the
    // class.
    ISteamFriends *f = ::SteamFriends();
    const char *name = f ? f->GetFriendPersonaName(id) : "";
    if (!name || !name[0]) {
        char line[64];
        snprintf(line, sizeof line, "Got empty name from steam id %llx", static_cast<unsigned long long>(id));
        logging::log(LOG_WARNING, FRIENDS_CHANNEL, line);
    }
    return name ? name : "";
}

bool SteamFriends::friend_game(u64 id, FriendGame &out) {
    ISteamFriends *f = ::SteamFriends();
    FriendGameInfo_t g = {};
    // The game id holds the app in its low 24 bits and its type in the next 8; a nonzero type,
    // such as a mod, is refused. On false `out` is left untouched.
    if (!f || !f->GetFriendGamePlayed(id, &g) || (g.game_id >> 24 & 0xFF) != 0) return false;
    out = {};
    out.app_id = u32(g.game_id & 0xFFFFFF);
    out.lobby = g.lobby;
    out.lobby_valid = is_valid_friend_id(g.lobby);
    out.address = g.game_ip;
    out.server_valid = g.game_ip != 0;
    out.game_port = out.server_valid ? g.game_port : 0;
    out.query_port = out.server_valid ? g.query_port : 0;
    return true;
}

void SteamFriends::invite_to_lobby(u64 friend_id, u64 lobby, const char *extra) {
    char text[CONNECT_TEXT];
    connect_string::lobby(text, sizeof text, lobby, extra);
    if (ISteamFriends *f = ::SteamFriends()) f->InviteUserToGame(friend_id, text);
}

void SteamFriends::invite_to_server(u64 friend_id, u32 address, u32 port, const char *extra,
                                    const char *password) {
    char text[CONNECT_TEXT];
    connect_string::server(text, sizeof text, address, port, password, extra);
    if (ISteamFriends *f = ::SteamFriends()) f->InviteUserToGame(friend_id, text);
}

void SteamFriends::advertise_lobby(u64 lobby, const char *extra) {
    char text[CONNECT_TEXT];
    connect_string::lobby(text, sizeof text, lobby, extra);
    // Steam hands this key's text to a friend who joins, whose on_rich_presence_join then reads
    // it.
    if (ISteamFriends *f = ::SteamFriends()) f->SetRichPresence("connect", text);
}

void SteamFriends::advertise_server(u32 address, u32 port, const char *extra, const char *password) {
    char text[CONNECT_TEXT];
    connect_string::server(text, sizeof text, address, port, password, extra);
    if (ISteamFriends *f = ::SteamFriends()) f->SetRichPresence("connect", text);
}

u32 SteamFriends::pop_invite(Invite &out) {
    if (invites.empty()) {
        out.kind = Invite::NONE;
        return 0;
    }
    out = invites.front();
    invites.pop_front();
    return out.kind;
}

void SteamFriends::on_rich_presence_join(GameRichPresenceJoinRequested_t *request) {
    // One byte longer than the field, so a text that fills it completely still gets a terminator.
    char connect[sizeof request->connect + 1];
    memcpy(connect, request->connect, sizeof request->connect);
    connect[sizeof request->connect] = 0; // the platform's bytes end inside the field
    char storage[sizeof connect];
    const char *words[MAX_WORDS];
    const u32 n = connect_string::split_words(connect, storage, sizeof storage, words, MAX_WORDS);
    Invite invite = {};
    invite.friend_id = request->friend_id;
    char other[sizeof connect];
    connect_string::parse(words, n, invite, other, sizeof other);
    format_bounded_utf8(invite.extra, sizeof invite.extra, "%s", other);
    invites.push_back(invite);
}

// The request carries the lobby id itself, so there is no text to parse; password and extra stay
// empty.
void SteamFriends::on_lobby_join(GameLobbyJoinRequested_t *request) {
    Invite invite = {};
    invite.kind = Invite::LOBBY;
    invite.lobby = request->lobby;
    invite.friend_id = request->friend_id;
    invites.push_back(invite);
}

} // namespace tarrowen::steam
