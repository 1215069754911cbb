// Lobby lists: the public lobbies of the caller's app that pass the filters it added since its
// last request, nearest first for near filters, at most the result count. A request clears them.
#include "steamlo/core.h"

#include "steamlo/lobby_layouts.h"
#include "steamlo/steam_callbacks.h"

#include <cstdlib>
#include <cstring>

namespace steamlo {

namespace {

enum : i32 { LOBBY_PUBLIC = 2 };

const char *lobby_value(const Lobby &l, const char *key) {
    for (const LobbyPair &p : l.pairs)
        if (p.member == 0 && strcmp(p.key, key) == 0) return p.value;
    return nullptr;
}

// The lobby's value against the filter's by comparison code: -2 <=, -1 <, 0 ==, 1 >, 2 >=, 3 !=.
bool compares(int order, i32 comparison) {
    switch (comparison) {
    case -2:
        return order <= 0;
    case -1:
        return order < 0;
    case 0:
        return order == 0;
    case 1:
        return order > 0;
    case 2:
        return order >= 0;
    case 3:
        return order != 0;
    default:
        return false;
    }
}

bool passes(const Lobby &l, const LobbyFilter &f) {
    if (f.kind == LOBBY_FILTER_SLOTS) return i64(l.max_members) - i64(l.members.size()) >= f.number;
    if (f.kind != LOBBY_FILTER_STRING && f.kind != LOBBY_FILTER_NUMERIC) return true;
    const char *value = lobby_value(l, f.key);
    // A lobby without the key differs from every value.
    if (!value) return f.comparison == 3;
    if (f.kind == LOBBY_FILTER_STRING) return compares(strcmp(value, f.value), f.comparison);
    const long long n = strtoll(value, nullptr, 10);
    return compares(n < f.number ? -1 : n > f.number ? 1 : 0, f.comparison);
}

// How far the lobby is from the near filters, the first filter weighing most.
u64 distance(const Lobby &l, const LobbyFilter &f) {
    const char *value = lobby_value(l, f.key);
    if (!value) return ~u64(0);
    const long long d = strtoll(value, nullptr, 10) - (long long)f.number;
    return u64(d < 0 ? -d : d);
}

bool nearer(const Lobby &a, const Lobby &b, const Array<LobbyFilter> &filters) {
    for (const LobbyFilter &f : filters) {
        if (f.kind != LOBBY_FILTER_NEAR) continue;
        const u64 da = distance(a, f), db = distance(b, f);
        if (da != db) return da < db;
    }
    return false;
}

} // namespace

u32 Core::op_lobby_lists(u16 op, Call &c) {
    CoreUser &u = *c.user;
    switch (op) {
    case OP_ADD_LOBBY_FILTER: {
        AddLobbyFilterRequest r;
        if (!read_fields(c.in, r) || r.kind > LOBBY_FILTER_COUNT) return STATUS_BAD_REQUEST;
        LobbyFilter f;
        f.kind = r.kind;
        memcpy(f.key, r.key.value, strlen(r.key.value) + 1);
        memcpy(f.value, r.value.value, strlen(r.value.value) + 1);
        f.number = r.number;
        f.comparison = r.comparison;
        if (u.lobby_filters.size() < MAX_LOBBY_FILTERS) u.lobby_filters.push_back(f);
        return STATUS_OK;
    }
    case OP_REQUEST_LOBBY_LIST: {
        RequestLobbyListRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        u32 count = DEFAULT_LOBBY_RESULTS;
        for (const LobbyFilter &f : u.lobby_filters)
            if (f.kind == LOBBY_FILTER_COUNT) count = f.number < 0 ? 0 : u32(f.number);
        u.lobby_list.clear();
        for (Lobby *l : lobbies) {
            if (l->type != LOBBY_PUBLIC || l->app_id != u.app_id) continue;
            bool ok = true;
            for (const LobbyFilter &f : u.lobby_filters)
                ok = ok && passes(*l, f);
            if (!ok) continue;
            // Insertion keeps equals in creation order.
            u32 at = u.lobby_list.size();
            while (at > 0 && nearer(*l, *find_lobby(u.lobby_list[at - 1]), u.lobby_filters))
                --at;
            u.lobby_list.push_back(0);
            memmove(&u.lobby_list[at + 1], &u.lobby_list[at], (u.lobby_list.size() - 1 - at) * sizeof(u64));
            u.lobby_list[at] = l->id;
        }
        if (u.lobby_list.size() > count) u.lobby_list.resize(count);
        u.lobby_filters.clear();
        const LobbyMatchList_t answer{u.lobby_list.size()};
        write_fields(c.out,
                     CallReply{post_call_result(u, LobbyMatchList_t::callback_id, &answer, sizeof answer)});
        return STATUS_OK;
    }
    default: { // OP_LOBBY_BY_INDEX
        LobbyByIndexRequest r;
        if (!read_fields(c.in, r)) return STATUS_BAD_REQUEST;
        write_fields(c.out, ValueReply<u64>{r.index >= 0 && u32(r.index) < u.lobby_list.size()
                                                ? u.lobby_list[u32(r.index)]
                                                : 0});
        return STATUS_OK;
    }
    }
}

} // namespace steamlo
