#pragma once
// OP_PULL_EVENTS (fields.h): the backend asks for the caller's waiting events (backend.cpp), the
// core hands out as many as the budget holds (core.cpp) and SteamAPI_RunCallbacks runs them
// (callbacks.cpp).
#include "steamlo/fields.h"
#include "steamlo/ops.h"

namespace steamlo {

struct PullEventsRequest {
    static constexpr u16 op = OP_PULL_EVENTS;
    u32 budget = 0; // reply bytes at most
    template <typename F> void fields(F &&f) { f(budget); }
};

// The reply: this header, then `count` EventRecords, oldest first.
struct EventBatchHeader {
    u8 more = 0; // events are left in the queue
    u32 count = 0;
    template <typename F> void fields(F &&f) { f(more), f(count); }
};

struct EventRecord {
    u32 kind = 0; // EventKind
    u32 id = 0;
    u64 handle = 0;
    u8 io_failure = 0;
    Bytes<EVENT_PAYLOAD> payload;
    template <typename F> void fields(F &&f) { f(kind), f(id), f(handle), f(io_failure), f(payload); }
};

} // namespace steamlo
