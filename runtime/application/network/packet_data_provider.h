#pragma once

#include "application/network/transport.h"
#include "foundation/collection/array.h"

namespace tarrowen {

// One object update due for a peer: its rank and where it sits in the provider's object list;
// `hint` is the provider's own note of where it found the object, checked before use.
struct PacketUpdateEntry {
    float priority;
    u32 position;
    u32 hint;
};
using PacketUpdateList = Array<PacketUpdateEntry>;

// What a connection pulls into the payload of the datagrams it builds: the session's object
// updates and unreliable messages. All calls come from that connection's transmit, on a job worker.
class PacketDataProvider {
public:
    virtual ~PacketDataProvider() {}
    // The list lives on `temporary`, which the transmit releases as a whole afterwards.
    virtual PacketUpdateList *build_update_list(Allocator &temporary, PeerId peer) = 0;
    virtual bool has_data(PacketUpdateList *list, PeerId peer) = 0;
    // Fills at most `capacity` bytes for the packet `packet_id`; returns the bytes written.
    virtual u32 write_packet_data(PeerId peer, PacketUpdateList *list, u32 packet_id, u8 *out,
                                  u32 capacity) = 0;
    virtual void drop_unreliable(PeerId peer) = 0;
};

} // namespace tarrowen
