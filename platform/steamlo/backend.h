#pragma once
// Where requests go. The in-process backend hands them to a core in this process; a socket
// backend carries the same bytes to a core in another. The caller is the channel's user (0 for the
// harness), never a field of the request.
#include "foundation/types.h"

namespace steamlo {

using namespace tarrowen;

class Backend {
public:
    virtual ~Backend() = default;
    // Answers `request` into `reply` (at most `capacity` bytes) and returns the reply's size; 0 when
    // the request could not be carried.
    virtual u32 call(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) = 0;
    // The caller's waiting events, oldest first, as an OP_PULL_EVENTS reply of at most `capacity`
    // bytes.
    u32 pull_events(u64 caller, u8 *reply, u32 capacity);
};

} // namespace steamlo
