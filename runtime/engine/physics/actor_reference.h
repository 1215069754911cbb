#pragma once

#include "foundation/types.h"

namespace tarrowen {

class Actor;

// An actor as events and query results hand it out: the record and the sequence number it had then.
// The reference is stale once the record's sequence number differs (the record went back to the
// pool and may hold another actor now). A null actor carries Actor::NONE.
struct ActorReference {
    Actor *actor;
    u32 sequence;
};

} // namespace tarrowen
