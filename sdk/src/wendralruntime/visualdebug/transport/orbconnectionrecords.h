#pragma once

#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/transport/orbsocket.h"

namespace Ostra {

// What one accepted or established connection needs; made when it starts, freed when it ends.
struct OrbConnection::LinkRecord : HeapAllocated {
    i64 windowStartUs = 0; // high-resolution clock
    u64 sentInWindow = 0;
    u64 receivedInWindow = 0;
    u32 bytesLeft = 0; // of the packet being written
    u32 writePosition = 0;
    u32 failures = 0; // steps in a row with a socket error
    u32 attempts = 0; // write attempts of the current packet
    i64 packetStartUs = 0;
    bool sendError = false;
    bool receiveError = false;
    bool refused = false; // a packet that cannot be read: the connection closes without linger
    u8 receiveBuffer[PieceSize];
    MessageBuffer writing;
    MessageBuffer collected;

    LinkRecord() { collected.Clear(); }
};

// The discovery thread's own: the probe of the local discovery service and its last text.
struct OrbConnection::DiscoveryRecord : HeapAllocated {
    static constexpr u32 TextSize = 8192;

    DiscoveryRecord(bool initLibrary, SocketImplFactory *factory) : probe(initLibrary, factory) {}

    OrbSocket probe;
    u64 lastAttemptUs = 0; // 0: none
    u32 textLength = 0;
    char text[TextSize + 1] = {};
    u8 datagram[PieceSize];
};

} // namespace Ostra
