// What friends play, invitations to a game and rich presence per user.
#include "steamlo/core.h"

#include <cstdio>
#include <cstring>

namespace steamlo {

u32 Core::op_friend_games(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_FRIEND_GAME_PLAYED: {
        const u64 id = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const CoreUser *other = find_user(id);
        const GamePlayed g = other ? other->game : GamePlayed{};
        c.out.u8_(g.game_id != 0);
        c.out.u64_(g.game_id);
        c.out.u32_(g.ip);
        c.out.u16_(g.game_port);
        c.out.u16_(g.query_port);
        c.out.u64_(g.lobby);
        return STATUS_OK;
    }
    case OP_INVITE_USER: {
        const u64 id = c.in.u64_();
        const char *connect = c.in.text(OVERLAY_TEXT_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        char line[RECORD_LINE_LIMIT];
        snprintf(line, sizeof line, "InviteUserToGame %llx %s", (unsigned long long)id, connect);
        record(u, line);
        c.out.u8_(find_user(id) != nullptr);
        return STATUS_OK;
    }
    case OP_SET_RICH_PRESENCE: {
        const char *key = c.in.text(PRESENCE_KEY_LIMIT);
        const u8 has_value = c.in.u8_();
        const char *value = c.in.text(PRESENCE_VALUE_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        PresencePair *found = nullptr;
        for (PresencePair &p : u.presence)
            if (strcmp(p.key, key) == 0) found = &p;
        bool set = key[0] != 0;
        if (set && (!has_value || !value[0])) {
            if (found) u.presence.erase(found);
        } else if (set && found) {
            memcpy(found->value, value, strlen(value) + 1);
        } else if (set && u.presence.size() < MAX_PRESENCE_KEYS) {
            PresencePair p;
            memcpy(p.key, key, strlen(key) + 1);
            memcpy(p.value, value, strlen(value) + 1);
            u.presence.push_back(p);
        } else {
            set = false;
        }
        c.out.u8_(set);
        return STATUS_OK;
    }
    default: { // OP_GET_RICH_PRESENCE
        const u64 id = c.in.u64_();
        const char *key = c.in.text(PRESENCE_KEY_LIMIT);
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const CoreUser *other = find_user(id);
        const char *value = "";
        if (other)
            for (const PresencePair &p : other->presence)
                if (strcmp(p.key, key) == 0) value = p.value;
        c.out.text(value, PRESENCE_VALUE_LIMIT);
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
