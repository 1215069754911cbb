// A user's friends (relationship and flags as hooks set them), persona states, clans, the country
// and the overlay state.
#include "steamlo/core.h"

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
        const i32 index = op == OP_FRIEND_BY_INDEX ? c.in.i32_() : -1;
        const u32 flags = c.in.u32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        i32 n = 0;
        u64 found = 0;
        for (const FriendEntry &f : u.friends)
            if (f.flags & flags) {
                if (n == index) found = f.id;
                ++n;
            }
        if (op == OP_FRIEND_COUNT)
            c.out.i32_(n);
        else
            c.out.u64_(found);
        return STATUS_OK;
    }
    case OP_FRIEND_RELATIONSHIP:
    case OP_PERSONA_STATE:
    case OP_HAS_FRIEND: {
        const u64 id = c.in.u64_();
        const u32 flags = op == OP_HAS_FRIEND ? c.in.u32_() : 0;
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const FriendEntry *f = friend_entry(u, id);
        if (op == OP_FRIEND_RELATIONSHIP) {
            c.out.u32_(f ? f->relationship : 0);
        } else if (op == OP_PERSONA_STATE) {
            const CoreUser *other = find_user(id);
            c.out.u32_(other && other->logged_on ? other->persona_state : 0);
        } else {
            c.out.u8_(f && (f->flags & flags) != 0);
        }
        return STATUS_OK;
    }
    case OP_CLAN_COUNT:
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.i32_(i32(u.clans.size()));
        return STATUS_OK;
    case OP_CLAN_BY_INDEX: {
        const i32 index = c.in.i32_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.u64_(index >= 0 && u32(index) < u.clans.size() ? u.clans[u32(index)].id : 0);
        return STATUS_OK;
    }
    case OP_CLAN_TEXTS: {
        const u64 id = c.in.u64_();
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        const Clan *found = nullptr;
        for (const Clan &clan : u.clans)
            if (clan.id == id) found = &clan;
        c.out.text(found ? found->name : "", NAME_LIMIT);
        c.out.text(found ? found->tag : "", CLAN_TAG_LIMIT);
        return STATUS_OK;
    }
    case OP_IP_COUNTRY:
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.text(u.country, COUNTRY_LIMIT);
        return STATUS_OK;
    default: // OP_OVERLAY_ENABLED
        if (!c.in.done()) return STATUS_BAD_REQUEST;
        c.out.u8_(u.overlay_enabled);
        return STATUS_OK;
    }
}

} // namespace steamlo
