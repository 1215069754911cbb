// Testing hooks: ops only the harness (caller 0) may send. They make users and fake servers and
// steer the answers the tests pin.
#include "steamlo/core.h"

#include "steamlo/steam_callbacks.h"

#include <cstdio>
#include <cstring>

namespace steamlo {

namespace {

void copy_text(char *to, u32 capacity, const char *from) {
    snprintf(to, capacity, "%s", from);
}

} // namespace

u32 Core::op_hooks(u16 op, Call &c) {
    if (op == HOOK_ADD_USER) {
        const u32 type = c.in.u32_();
        u32 account = c.in.u32_();
        const char *persona = c.in.text(NAME_LIMIT);
        const u32 app = c.in.u32_();
        const char *language = c.in.text(LANGUAGE_LIMIT);
        const char *folder = c.in.text(PATH_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (type != ACCOUNT_INDIVIDUAL && type != ACCOUNT_GAME_SERVER &&
            type != ACCOUNT_ANONYMOUS_GAME_SERVER)
            return STATUS_BAD_REQUEST;
        if (users.size() >= MAX_USERS) return STATUS_FULL;
        if (account == 0)
            while (find_user(make_steam_id(next_account, type)))
                ++next_account;
        const u64 id = make_steam_id(account ? account : next_account++, type);
        if (find_user(id)) return STATUS_BAD_REQUEST;
        CoreUser *u = make_new<CoreUser>(allocator, allocator);
        u->id = id;
        u->app_id = app;
        copy_text(u->persona, sizeof u->persona, persona);
        copy_text(u->language, sizeof u->language, language);
        copy_text(u->data_folder, sizeof u->data_folder, folder);
        u->server.address.ip = 0x7F000001;
        u->server.app_id = app;
        u->server.steam_id = id;
        users.push_back(u);
        c.out.u64_(id);
        return STATUS_OK;
    }
    CoreUser *u = find_user(c.in.u64_());
    switch (op) {
    case HOOK_SET_SERVER: {
        SteamServerDetails d = {};
        d.address.ip = c.in.u32_();
        d.address.connection_port = c.in.u16_();
        d.address.query_port = c.in.u16_();
        d.ping = c.in.i32_();
        d.app_id = c.in.u32_();
        d.players = c.in.i32_();
        d.max_players = c.in.i32_();
        d.bots = c.in.i32_();
        d.server_version = c.in.i32_();
        d.password = c.in.u8_();
        d.secure = c.in.u8_();
        copy_text(d.map, sizeof d.map, c.in.text(sizeof d.map));
        copy_text(d.game_description, sizeof d.game_description, c.in.text(sizeof d.game_description));
        copy_text(d.server_name, sizeof d.server_name, c.in.text(sizeof d.server_name));
        copy_text(d.tags, sizeof d.tags, c.in.text(sizeof d.tags));
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        d.steam_id = u->id;
        u->server = d;
        return STATUS_OK;
    }
    case HOOK_ADD_SERVER_RULE: {
        ServerRule r;
        copy_text(r.key, sizeof r.key, c.in.text(RULE_TEXT_LIMIT));
        copy_text(r.value, sizeof r.value, c.in.text(RULE_TEXT_LIMIT));
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        if (u->rules.size() >= MAX_SERVER_ENTRIES) return STATUS_FULL;
        u->rules.push_back(r);
        return STATUS_OK;
    }
    case HOOK_ADD_SERVER_PLAYER: {
        ServerPlayer p;
        copy_text(p.name, sizeof p.name, c.in.text(NAME_LIMIT));
        p.score = c.in.i32_();
        p.seconds = c.in.f32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        if (u->players.size() >= MAX_SERVER_ENTRIES) return STATUS_FULL;
        u->players.push_back(p);
        return STATUS_OK;
    }
    case HOOK_HOLD_TICKET_ANSWERS:
    case HOOK_SET_LOGGED_ON:
    case HOOK_POST_OVERLAY: {
        const u8 on = c.in.u8_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        if (op == HOOK_HOLD_TICKET_ANSWERS) {
            u->hold_ticket_answers = on;
        } else if (op == HOOK_SET_LOGGED_ON) {
            u->logged_on = on;
        } else {
            const GameOverlayActivated_t e{on};
            post_callback(*u, GameOverlayActivated_t::callback_id, &e, sizeof e);
        }
        return STATUS_OK;
    }
    case HOOK_RELEASE_TICKET_ANSWER: {
        const u32 handle = c.in.u32_();
        const i32 result = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u8 found = 0;
        for (HeldAnswer &h : u->held_answers)
            if (h.handle == handle) {
                u->held_answers.erase(&h);
                answer_ticket(*u, handle, result);
                found = 1;
                break;
            }
        c.out.u8_(found);
        return STATUS_OK;
    }
    case HOOK_FAIL_NEXT_TICKET:
    case HOOK_NEXT_TICKET_SIZE: {
        const u32 size = op == HOOK_NEXT_TICKET_SIZE ? c.in.u32_() : 0;
        if (!c.in.done() || size > MAX_TICKET) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        if (op == HOOK_FAIL_NEXT_TICKET)
            u->fail_next_ticket = 1;
        else // the owner and handle always fit
            u->next_ticket_size = size < 20 ? 20 : size;
        return STATUS_OK;
    }
    case HOOK_ENCRYPTED_TICKET_RESULT: {
        const i32 result = c.in.i32_();
        const u8 io_failure = c.in.u8_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->encrypted_result = result;
        u->encrypted_io_failure = io_failure;
        return STATUS_OK;
    }
    case HOOK_P2P_SESSION_ERROR: {
        const u64 remote = c.in.u64_();
        const u8 error = c.in.u8_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        P2PSession *s = nullptr;
        for (P2PSession &x : u->sessions)
            if (x.remote == remote) s = &x;
        if (!s) {
            u->sessions.push_back({remote, 0, 0, 0});
            s = &u->sessions.back();
        }
        s->error = error;
        return STATUS_OK;
    }
    case HOOK_POST_WARNING: {
        const i32 severity = c.in.i32_();
        const char *text = c.in.text(WARNING_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        post(*u, EVENT_WARNING, u32(severity), 0, text, u32(strlen(text) + 1));
        return STATUS_OK;
    }
    case HOOK_SET_GAME_PLAYED: {
        GamePlayed g;
        g.game_id = c.in.u64_();
        g.ip = c.in.u32_();
        g.game_port = c.in.u16_();
        g.query_port = c.in.u16_();
        g.lobby = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->game = g;
        return STATUS_OK;
    }
    case HOOK_POST_JOIN_REQUEST: {
        GameRichPresenceJoinRequested_t e = {};
        e.friend_id = c.in.u64_();
        const char *connect = c.in.text(CONNECT_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        memcpy(e.connect, connect, strlen(connect) + 1);
        post_callback(*u, GameRichPresenceJoinRequested_t::callback_id, &e, sizeof e);
        return STATUS_OK;
    }
    case HOOK_POST_LOBBY_JOIN: {
        GameLobbyJoinRequested_t e;
        e.lobby = c.in.u64_();
        e.friend_id = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        post_callback(*u, GameLobbyJoinRequested_t::callback_id, &e, sizeof e);
        return STATUS_OK;
    }
    case HOOK_SET_FRIEND: {
        const u64 id = c.in.u64_();
        const u32 relationship = c.in.u32_(), flags = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        for (FriendEntry &f : u->friends)
            if (f.id == id) {
                f.relationship = relationship;
                f.flags = flags;
                return STATUS_OK;
            }
        if (u->friends.size() >= MAX_FRIENDS) return STATUS_FULL;
        u->friends.push_back({id, relationship, flags});
        return STATUS_OK;
    }
    case HOOK_SET_PERSONA_STATE: {
        const u32 state = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->persona_state = state;
        return STATUS_OK;
    }
    case HOOK_ADD_CLAN: {
        Clan clan;
        copy_text(clan.name, sizeof clan.name, c.in.text(NAME_LIMIT));
        copy_text(clan.tag, sizeof clan.tag, c.in.text(CLAN_TAG_LIMIT));
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        if (u->clans.size() >= MAX_CLANS) return STATUS_FULL;
        clan.id = make_steam_id(next_clan++, 7, 0);
        u->clans.push_back(clan);
        c.out.u64_(clan.id);
        return STATUS_OK;
    }
    case HOOK_SET_CLIENT: {
        const char *country = c.in.text(COUNTRY_LIMIT);
        const u8 overlay = c.in.u8_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        copy_text(u->country, sizeof u->country, country);
        u->overlay_enabled = overlay;
        return STATUS_OK;
    }
    case HOOK_FAIL_NEXT_LOBBY: {
        const i32 result = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->fail_next_lobby = result;
        return STATUS_OK;
    }
    case HOOK_REMOTE_FAULTS: {
        const u8 enabled = c.in.u8_();
        const u32 writes = c.in.u32_(), empty = c.in.u32_(), shorts = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->cloud_enabled = enabled;
        u->failing_writes = writes;
        u->empty_reads = empty;
        u->short_reads = shorts;
        return STATUS_OK;
    }
    case HOOK_FAIL_NEXT_BOARD_CALL: {
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->fail_next_board_call = 1;
        return STATUS_OK;
    }
    case HOOK_FAIL_NEXT_STORE: {
        const i32 result = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        u->fail_next_store = result;
        return STATUS_OK;
    }
    case HOOK_CALL_COUNT: {
        const u16 counted = c.in.u16_();
        if (!c.in.done() || counted >= HOOK_END) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        c.out.u32_(u->calls[counted]);
        return STATUS_OK;
    }
    case HOOK_REMOVE_USER: {
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        remove_user(*u);
        return STATUS_OK;
    }
    default: { // HOOK_RECORDED
        const u32 index = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        if (!u) return STATUS_NO_SUCH_USER;
        const bool has = index < u->recorded.size();
        c.out.u32_(u->recorded.size());
        c.out.u8_(has);
        c.out.text(has ? u->recorded[index].text : "", RECORD_LINE_LIMIT);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
