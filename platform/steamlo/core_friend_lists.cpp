// A user's friends (relationship and flags as hooks set them), persona states, clans, the country
// and the overlay state.
#include "steamlo/core.h"
#include "steamlo/friend_layouts.h"

namespace steamlo {

namespace {

const FriendEntry *friend_entry(const CoreUser &u, u64 id) {
    for (const FriendEntry &f : u.friends)
        if (f.id == id) return &f;
    return nullptr;
}

} // namespace

u32 Core::op_friend_lists(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_FRIEND_COUNT:
    case OP_FRIEND_BY_INDEX: {
        FriendByIndexRequest r{-1, 0};
        if (op == OP_FRIEND_COUNT) {
            FriendCountRequest count;
            if (!read_fields(c.in, count)) return STATUS_BAD_REQUEST;
            r.flags = count.flags;
        } else if (!read_fields(c.in, r)) {
            return STATUS_BAD_REQUEST;
        }
        i32 n = 0;
        u64 found = 0;
        for (const FriendEntry &f : u.friends)
            if (f.flags & r.flags) {
                if (n == r.index) found = f.id;
                ++n;
            }
        if (op == OP_FRIEND_COUNT)
            write_fields(c.out, ValueReply<i32>{n});
        else
            write_fields(c.out, ValueReply<u64>{found});
        return STATUS_OK;
    }
    case OP_FRIEND_RELATIONSHIP:
    case OP_PERSONA_STATE: {
        static_assert(sizeof(FriendRelationshipRequest) == sizeof(PersonaStateRequest));
        FriendRelationshipRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const FriendEntry *f = friend_entry(u, r.id);
        const CoreUser *other = find_user(r.id);
        if (op == OP_FRIEND_RELATIONSHIP)
            write_fields(c.out, ValueReply<u32>{f ? f->relationship : 0});
        else
            write_fields(c.out, ValueReply<u32>{other && other->logged_on ? other->persona_state : 0});
        return STATUS_OK;
    }
    case OP_HAS_FRIEND: {
        HasFriendRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const FriendEntry *f = friend_entry(u, r.id);
        write_fields(c.out, ValueReply<u8>{f && (f->flags & r.flags) != 0});
        return STATUS_OK;
    }
    case OP_CLAN_COUNT: {
        ClanCountRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, ValueReply<i32>{i32(u.clans.size())});
        return STATUS_OK;
    }
    case OP_CLAN_BY_INDEX: {
        ClanByIndexRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(
            c.out,
            ValueReply<u64>{r.index >= 0 && u32(r.index) < u.clans.size() ? u.clans[u32(r.index)].id : 0});
        return STATUS_OK;
    }
    case OP_CLAN_TEXTS: {
        ClanTextsRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        const Clan *found = nullptr;
        for (const Clan &clan : u.clans)
            if (clan.id == r.id) found = &clan;
        write_fields(c.out, ClanTextsReply{{found ? found->name : ""}, {found ? found->tag : ""}});
        return STATUS_OK;
    }
    case OP_IP_COUNTRY: {
        IpCountryRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, CountryReply{{u.country}});
        return STATUS_OK;
    }
    default: { // OP_OVERLAY_ENABLED
        OverlayEnabledRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, ValueReply<u8>{u.overlay_enabled});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
