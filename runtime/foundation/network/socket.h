#pragma once

#include "foundation/network/network_address.h"
#include "foundation/os/socket.h"

namespace tarrowen {

// The engine's thin socket layer for the LAN transport, lobby, HTTP request and remote console: a
// system socket handle and the largest message it carries. All calls are static and take the
// socket; none raises an error for a failed system call, which is the caller's to judge.
struct Socket {
    enum : u64 { NO_HANDLE = ~u64(0) };
    enum Type : u32 { STREAM = 0, DATAGRAM = 1 };
    enum : u32 { MIN_MESSAGE_SIZE = 576, MAX_MESSAGE_SIZE = 1500 };

    u64 handle = NO_HANDLE;
    u32 max_message_size = 0;

    bool valid() const { return handle != NO_HANDLE; }
    os::Socket descriptor() const { return os::Socket(i64(handle)); }

    // The system's socket type of ours; any other value is a programming error, reported as a
    // fatal error.
    static i32 platform_socket_type(u32 type);

    // An IPv4 socket of the type, probed for its largest message; no handle when the system refused.
    static Socket create(u32 type);
    static void close(Socket &socket);

    // Sets `max_message_size` from the system's answer, kept within 576..1500.
    static void query_max_message_size(Socket &socket);

    // One datagram to the address; the system's result (bytes sent, or -1).
    static i32 send_to(Socket &socket, const void *bytes, u32 size, const NetworkAddress &to);
    // One datagram of at most `capacity` bytes without waiting: its size and sender, or -1 when
    // none waits or it was larger than `capacity` (then it is gone, and the buffer must not be used).
    static i64 receive_from(Socket &socket, void *buffer, u32 capacity, NetworkAddress &from);

    // True also when the socket was connected already.
    static bool connect(Socket &socket, const NetworkAddress &to);
    enum : u32 { WAIT_FOREVER = ~u32(0) };
    // A blocking TCP connection with no-delay on. A dotted address is taken as it stands; any other
    // host is looked up. The connect waits at most `timeout_ms` (the lookup keeps the resolver's own
    // limits). No handle on any failure; `max_message_size` is 0 either way.
    static Socket connect_tcp(const char *host, u16 port, u32 timeout_ms = WAIT_FOREVER);
};

// The clamp of a maximum-message-size probe: 576 when the query failed or its option was not 4
// bytes long, else the reported size within 576..1500.
u32 clamp_max_message_size(bool query_succeeded, u32 reported, u32 option_length);

} // namespace tarrowen
