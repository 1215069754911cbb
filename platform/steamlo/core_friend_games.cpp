// What friends play, invitations to a game and rich presence per user.
#include "steamlo/core.h"
#include "steamlo/friend_layouts.h"

#include <cstdio>
#include <cstring>

namespace steamlo {

u32 Core::op_friend_games(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_FRIEND_GAME_PLAYED: {
        FriendGamePlayedRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const CoreUser *other = find_user(r.id);
        const GamePlayed g = other ? other->game : GamePlayed{};
        write_fields(c.out, FriendGameReply{g.game_id != 0, g});
        return STATUS_OK;
    }
    case OP_INVITE_USER: {
        InviteUserRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        char line[RECORD_LINE_LIMIT];
        snprintf(line, sizeof line, "InviteUserToGame %llx %s", (unsigned long long)r.id, r.connect.value);
        record(u, line);
        write_fields(c.out, ValueReply<u8>{find_user(r.id) != nullptr});
        return STATUS_OK;
    }
    case OP_SET_RICH_PRESENCE: {
        SetRichPresenceRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const char *key = r.key.value, *value = r.value.value;
        PresencePair *found = nullptr;
        for (PresencePair &p : u.presence)
            if (strcmp(p.key, key) == 0) found = &p;
        bool set = key[0] != 0;
        if (set && (!r.has_value || !value[0])) {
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
        write_fields(c.out, ValueReply<u8>{set});
        return STATUS_OK;
    }
    default: { // OP_GET_RICH_PRESENCE
        GetRichPresenceRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const CoreUser *other = find_user(r.id);
        const char *value = "";
        if (other)
            for (const PresencePair &p : other->presence)
                if (strcmp(p.key, r.key.value) == 0) value = p.value;
        write_fields(c.out, RichPresenceReply{{value}});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
