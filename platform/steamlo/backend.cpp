#include "steamlo/backend.h"

#include "steamlo/event_layouts.h"

namespace steamlo {

u32 Backend::pull_events(u64 caller, u8 *reply, u32 capacity) {
    Request r(PullEventsRequest::op);
    write_fields(r, PullEventsRequest{capacity});
    return call(caller, r.storage, r.finish(), reply, capacity);
}

} // namespace steamlo
