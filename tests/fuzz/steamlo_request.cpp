// Arbitrary requests to the stand-in's core from the harness, two users, a game server and a
// stranger, in sequence: every reply is a header within its buffer, no read leaves a request, and
// the core's queues stay within their limits. Input: {u8 caller, u16 length, bytes} repeated; a
// caller byte with bit 7 set has the request's size field filled in, so that its fields get read.
#include "steamlo/core.h"

#include "support/bounded_allocator.h"

#include <cstring>

using namespace steamlo;

namespace {

u64 add(Core &core, u32 type, const char *name) {
    Request r(HOOK_ADD_USER);
    r.u32_(type);
    r.u32_(0);
    r.text(name, NAME_LIMIT);
    r.u32_(480);
    r.text("english", LANGUAGE_LIMIT);
    r.text("/tmp/steamlo", PATH_LIMIT);
    u8 reply[64];
    const u32 n = core.handle(0, r.storage, r.finish(), reply, sizeof reply);
    u64 id = 0;
    if (n == REPLY_HEADER + 8) memcpy(&id, reply + REPLY_HEADER, 8);
    return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    tarrowen::test::BoundedAllocator allocator(4u << 20);
    {
        Core core(allocator);
        const u64 callers[5] = {0, add(core, ACCOUNT_INDIVIDUAL, "ana"), add(core, ACCOUNT_INDIVIDUAL, "ben"),
                                add(core, ACCOUNT_GAME_SERVER, "hall"),
                                make_steam_id(77, ACCOUNT_INDIVIDUAL)};
        static u8 request[MAX_REQUEST + 64];
        static u8 reply[MAX_REPLY + 16];
        size_t at = 0;
        while (size - at >= 3) {
            const u8 who = data[at];
            u32 length = u32(data[at + 1] | (data[at + 2] << 8));
            at += 3;
            if (length > size - at) length = u32(size - at);
            if (length > sizeof request) length = sizeof request;
            memcpy(request, data + at, length);
            at += length;
            if ((who & 0x80) && length >= 4) memcpy(request, &length, 4);
            const u32 capacity = (who & 0x40) ? 64u : u32(MAX_REPLY);
            memset(reply + capacity, 0xA5, 16);
            const u32 n = core.handle(callers[(who & 0x3F) % 5], request, length, reply, capacity);
            u32 declared, status;
            memcpy(&declared, reply, 4);
            memcpy(&status, reply + 4, 4);
            for (u32 i = 0; i < 16; ++i)
                if (reply[capacity + i] != 0xA5) __builtin_trap();
            if (n < REPLY_HEADER || n > capacity || declared != n || status > STATUS_FULL) __builtin_trap();
            if (status != STATUS_OK && n != REPLY_HEADER) __builtin_trap();
        }
        for (CoreUser *u : core.users)
            if (u->events.size() > MAX_EVENTS || u->inbox.size() > MAX_INBOX ||
                u->tickets.size() > MAX_TICKETS_PER_USER || u->favorites.size() > MAX_FAVORITES ||
                u->recorded.size() > MAX_RECORDED || u->lobby_filters.size() > MAX_LOBBY_FILTERS ||
                u->listed_servers.size() > MAX_LISTED_SERVERS)
                __builtin_trap();
        if (core.lobbies.size() > MAX_LOBBIES) __builtin_trap();
        for (Lobby *l : core.lobbies)
            if (l->members.size() > MAX_LOBBY_MEMBERS || l->askers.size() > MAX_LOBBY_ASKERS ||
                l->pairs.size() > MAX_LOBBY_PAIRS * (1 + l->members.size()))
                __builtin_trap();
    }
    if (allocator.live) __builtin_trap(); // the core gave back everything it took
    return 0;
}
