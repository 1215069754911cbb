#pragma once

#include "foundation/types.h"

// TCP sockets for the engine's small network clients, on BSD sockets. A socket is a descriptor;
// calls that fail leave the reason in `last_socket_error` (an errno value). Sends never raise
// SIGPIPE: a peer that went away is a failed send, not a signal that ends the process.
namespace tarrowen::os {

using Socket = i32;
enum : Socket { INVALID_SOCKET = -1 };

// An IPv4 stream socket, or INVALID_SOCKET.
Socket create_tcp_socket();
bool set_socket_reuse_address(Socket s, bool on);
bool set_socket_blocking(Socket s, bool blocking);

// The first IPv4 address of the host (a name or a dotted address), in network byte order. The
// resolver is thread-safe and may block for its own time-outs.
bool resolve_ipv4(const char *host, u32 &address);
// Blocks until connected or refused; a shutdown from another thread ends the wait.
bool connect_ipv4(Socket s, u32 address, u16 port);

// Sends every byte (a blocking socket returns once all are queued); false on failure.
bool send_all(Socket s, const void *data, u64 size);
// Up to `capacity` bytes: the count, 0 when the peer closed, -1 on failure.
i64 receive(Socket s, void *buffer, u64 capacity);

enum SocketPoll : i32 { SOCKET_POLL_ERROR = -1, SOCKET_POLL_NOT_READY = 0, SOCKET_POLL_READY = 1 };
// Without waiting: whether a receive, or a send, would not block.
SocketPoll poll_socket_readable(Socket s);
SocketPoll poll_socket_writable(Socket s);

// Ends both directions; also wakes a thread blocked connecting or sending on the socket.
void shutdown_socket(Socket s);
bool close_socket(Socket s);

u32 last_socket_error();

} // namespace tarrowen::os
