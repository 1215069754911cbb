#pragma once

#include "foundation/types.h"

// TCP and UDP sockets over BSD sockets. A socket is a descriptor; calls that fail leave the reason
// in `last_socket_error` (an errno value). Sends never raise SIGPIPE: a peer that went away is a
// failed send, not a signal that ends the process. Addresses and ports are in host byte order
// unless a function says otherwise.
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
// The same, waiting at most `timeout_ms` for the socket to become ready.
SocketPoll wait_socket_readable(Socket s, u32 timeout_ms);
SocketPoll wait_socket_writable(Socket s, u32 timeout_ms);

// Ends both directions; also wakes a thread blocked connecting or sending on the socket.
void shutdown_socket(Socket s);
bool close_socket(Socket s);

u32 last_socket_error();

// The system's socket types.
enum SystemSocketType : i32 { SYSTEM_SOCKET_STREAM = 1, SYSTEM_SOCKET_DATAGRAM = 2 };
// Errors the callers tell apart.
extern const u32 SOCKET_ERROR_WOULD_BLOCK;
extern const u32 SOCKET_ERROR_ALREADY_CONNECTED;
extern const u32 SOCKET_ERROR_MESSAGE_SIZE;
extern const u32 SOCKET_ERROR_TIMED_OUT;

// An IPv4 socket of the system type with the family's default protocol, or INVALID_SOCKET.
Socket create_ipv4_socket(i32 type);
// A socket of the given system family, type and protocol (as a lookup result names them).
Socket create_socket(i32 family, i32 type, i32 protocol);

// A TCP address of the host: what the system's name lookup gives first for an IPv4 stream.
struct StreamAddress {
    i32 family, type, protocol;
    u32 address;
    u16 port;
};
bool resolve_tcp(const char *host, u16 port, StreamAddress &out);
// Name lookups made by this process so far; tests read it to see that none was made.
u64 name_lookup_count();

bool connect_to(Socket s, u32 address, u16 port);
// Connects without blocking the caller for more than `timeout_ms`, then leaves the socket blocking.
// A peer that did not answer in time fails with SOCKET_ERROR_TIMED_OUT.
bool connect_within(Socket s, u32 address, u16 port, u32 timeout_ms);
bool bind_ipv4(Socket s, u32 address, u16 port);
// The port the socket is bound to.
bool local_port(Socket s, u16 &port);
bool set_socket_broadcast(Socket s, bool on);
bool set_socket_no_delay(Socket s, bool on);
// The kernel reports twice what was set (it keeps room for its own bookkeeping).
bool get_send_buffer_size(Socket s, u32 &bytes);
bool set_send_buffer_size(Socket s, u32 bytes);

// The largest message the socket sends and the length of the option that reports it. There is no
// such option here: a datagram socket reports the largest UDP payload over IPv4 (65507); any other
// socket fails with ENOPROTOOPT.
bool query_max_message_size(Socket s, u32 &bytes, u32 &length);

// One datagram: the system's result (bytes sent, or -1).
i32 send_datagram(Socket s, const void *bytes, u32 size, u32 address, u16 port);
// One datagram, without waiting when the socket does not block: its size and sender, or -1 with
// SOCKET_ERROR_WOULD_BLOCK when none waits. A datagram larger than `capacity` is consumed and
// fails with SOCKET_ERROR_MESSAGE_SIZE; the buffer then holds a cut copy that must not be used.
i64 receive_datagram(Socket s, void *buffer, u32 capacity, u32 &address, u16 &port);

// For tests: while set, socket creation fails as if the system had no descriptors left (EMFILE).
void set_socket_creation_fails(bool fails);

} // namespace tarrowen::os
