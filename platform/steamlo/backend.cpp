#include "steamlo/backend.h"

#include "steamlo/ops.h"
#include "steamlo/wire.h"

namespace steamlo {

u32 Backend::pull_events(u64 caller, u8 *reply, u32 capacity) {
    Request r(OP_PULL_EVENTS);
    r.u32_(capacity);
    return call(caller, r.storage, r.finish(), reply, capacity);
}

} // namespace steamlo
