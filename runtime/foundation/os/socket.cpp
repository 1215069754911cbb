/*
 * Wraps IPv4 sockets and polling. Calls that report a failure store its code per thread, and
 * last_socket_error reads it back, so later system calls cannot disturb it; a success does not
 * clear it. Addresses are in host byte order and converted in ipv4_address, except that
 * resolve_ipv4 and connect_ipv4 exchange network-order values. Every wait goes through poll_for,
 * including the one connect_within uses to bound a connection attempt.
 */
#include "foundation/os/socket.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarrowen::os {

// Socket types are handed to the system unconverted, so the values must agree.
static_assert(int(SYSTEM_SOCKET_STREAM) == int(SOCK_STREAM) &&
              int(SYSTEM_SOCKET_DATAGRAM) == int(SOCK_DGRAM));

const u32 SOCKET_ERROR_WOULD_BLOCK = EAGAIN;
const u32 SOCKET_ERROR_ALREADY_CONNECTED = EISCONN;
const u32 SOCKET_ERROR_MESSAGE_SIZE = EMSGSIZE;
const u32 SOCKET_ERROR_TIMED_OUT = ETIMEDOUT;

namespace {

thread_local u32 socket_error_code;

// Returns false so that callers can write `call == 0 || failed()`. It must run before anything
// else changes errno.
bool failed() {
    socket_error_code = u32(errno);
    return false;
}

// Relaxed order is enough for both: neither the flag nor the counter publishes other data.
std::atomic<bool> creation_fails{false};
std::atomic<u64> lookups{0};

// The largest UDP payload over IPv4: 65535 less the IP and UDP headers.
const u32 MAX_UDP_PAYLOAD = 65507;

sockaddr_in ipv4_address(u32 address, u16 port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    return a;
}

bool set_int_option(Socket s, int level, int name, int value) {
    return setsockopt(s, level, name, &value, sizeof value) == 0 || failed();
}

SocketPoll poll_for(Socket s, short events, u32 timeout_ms) {
    pollfd p = {s, events, 0};
    int n;
    // A signal restarts the wait in full: callers bound the whole of it by their own deadline.
    do {
        // The cap keeps the timeout from turning negative, which poll takes as no limit.
        // 0xFFFFFFFF thus waits about 24.8 days, not forever.
        n = poll(&p, 1, int(timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : timeout_ms));
    } while (n < 0 && errno == EINTR);
    // poll reports a bad descriptor through revents with a positive result and no errno, so EBADF
    // is filled in.
    if (n < 0 || (p.revents & POLLNVAL)) {
        socket_error_code = n < 0 ? u32(errno) : u32(EBADF);
        return SOCKET_POLL_ERROR;
    }
    // A hang-up or error reads as ready: the receive or send that follows reports it.
    return n > 0 ? SOCKET_POLL_READY : SOCKET_POLL_NOT_READY;
}

} // namespace

Socket create_socket(i32 family, i32 type, i32 protocol) {
    // The switch imitates a process that has run out of descriptors.
    if (creation_fails.load(std::memory_order_relaxed)) {
        socket_error_code = EMFILE;
        return INVALID_SOCKET;
    }
    // With SOCK_CLOEXEC a program started through exec does not inherit the socket.
    const Socket s = socket(family, type | SOCK_CLOEXEC, protocol);
    if (s < 0) failed();
    return s < 0 ? INVALID_SOCKET : s;
}

Socket create_tcp_socket() {
    return create_socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

Socket create_ipv4_socket(i32 type) {
    return create_socket(AF_INET, type, 0);
}

void set_socket_creation_fails(bool fails) {
    creation_fails.store(fails, std::memory_order_relaxed);
}

bool set_socket_reuse_address(Socket s, bool on) {
    return set_int_option(s, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool set_socket_blocking(Socket s, bool blocking) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return failed();
    // Changes one bit only; the descriptor's other status flags are kept.
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(s, F_SETFL, wanted) == 0 || failed();
}

// Takes the first IPv4 result. Each call is counted, including one that fails or is given a
// numeric address.
bool resolve_tcp(const char *host, u16 port, StreamAddress &out) {
    lookups.fetch_add(1, std::memory_order_relaxed);
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    char service[8];
    snprintf(service, sizeof service, "%u", unsigned(port));
    addrinfo *found = nullptr;
    const int r = getaddrinfo(host, service, &hints, &found);
    if (r != 0 || !found) {
        // Only EAI_SYSTEM leaves the reason in errno. Otherwise the resolver's own code is stored,
        // which must not be read as an errno value.
        socket_error_code = u32(r == EAI_SYSTEM ? errno : r);
        return false;
    }
    const sockaddr_in *a = reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    out = {found->ai_family, found->ai_socktype, found->ai_protocol, ntohl(a->sin_addr.s_addr),
           ntohs(a->sin_port)};
    freeaddrinfo(found);
    return true;
}

bool resolve_ipv4(const char *host, u32 &address) {
    StreamAddress found;
    if (!resolve_tcp(host, 0, found)) return false;
    // Back to network order, which connect_ipv4 undoes with ntohl.
    address = htonl(found.address);
    return true;
}

u64 name_lookup_count() {
    return lookups.load(std::memory_order_relaxed);
}

bool connect_to(Socket s, u32 address, u16 port) {
    const sockaddr_in to = ipv4_address(address, port);
    return connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 || failed();
}

// Connects in non-blocking mode so that the wait can be limited, then makes the socket blocking
// again. That last step is reached only when the connection stands.
bool connect_within(Socket s, u32 address, u16 port, u32 timeout_ms) {
    if (!set_socket_blocking(s, false)) return false;
    if (!connect_to(s, address, port)) {
        // EINPROGRESS means the handshake is still running; other codes are final.
        if (socket_error_code != EINPROGRESS) return false;
        const SocketPoll ready = wait_socket_writable(s, timeout_ms);
        if (ready == SOCKET_POLL_ERROR) return false;
        if (ready == SOCKET_POLL_NOT_READY) {
            socket_error_code = ETIMEDOUT;
            return false;
        }
        // A failed attempt makes the socket writable too, so SO_ERROR has to tell the outcome.
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return failed();
        if (error != 0) {
            socket_error_code = u32(error);
            return false;
        }
    }
    return set_socket_blocking(s, true);
}

bool connect_ipv4(Socket s, u32 address, u16 port) {
    return connect_to(s, ntohl(address), port);
}

bool bind_ipv4(Socket s, u32 address, u16 port) {
    const sockaddr_in at = ipv4_address(address, port);
    return bind(s, reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0 || failed();
}

// After a bind to port 0 this gives the port the system chose.
bool local_port(Socket s, u16 &port) {
    sockaddr_in at = {};
    socklen_t length = sizeof at;
    if (getsockname(s, reinterpret_cast<sockaddr *>(&at), &length) != 0) return failed();
    port = ntohs(at.sin_port);
    return true;
}

bool set_socket_broadcast(Socket s, bool on) {
    return set_int_option(s, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool set_socket_no_delay(Socket s, bool on) {
    return set_int_option(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

// Linux doubles the size it is given to cover its own bookkeeping: setting 65536 normally reads
// back as 131072.
bool get_send_buffer_size(Socket s, u32 &bytes) {
    int value = 0;
    socklen_t length = sizeof value;
    if (getsockopt(s, SOL_SOCKET, SO_SNDBUF, &value, &length) != 0) return failed();
    bytes = u32(value);
    return true;
}

bool set_send_buffer_size(Socket s, u32 bytes) {
    // Beyond INT_MAX the kernel would read a negative size; refuse it as the option's own range.
    if (bytes > 0x7FFFFFFF) {
        socket_error_code = EINVAL;
        return false;
    }
    return set_int_option(s, SOL_SOCKET, SO_SNDBUF, int(bytes));
}

// The limit is a constant, not asked of the system; the query only checks that the socket is a
// datagram one. `length` receives the size of the value, 4 bytes.
bool query_max_message_size(Socket s, u32 &bytes, u32 &length) {
    int type = 0;
    socklen_t type_length = sizeof type;
    if (getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &type_length) != 0) return failed();
    if (type != SOCK_DGRAM) {
        socket_error_code = ENOPROTOOPT;
        return false;
    }
    bytes = MAX_UDP_PAYLOAD;
    length = sizeof(u32);
    return true;
}

i32 send_datagram(Socket s, const void *bytes, u32 size, u32 address, u16 port) {
    const sockaddr_in to = ipv4_address(address, port);
    ssize_t n;
    do {
        n = sendto(s, bytes, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n < 0) failed();
    return i32(n);
}

i64 receive_datagram(Socket s, void *buffer, u32 capacity, u32 &address, u16 &port) {
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    ssize_t n;
    // The system cuts a datagram to the buffer without a word; MSG_TRUNC makes it tell the real size.
    do {
        // recvfrom overwrites the length, so it is set again for each attempt.
        length = sizeof from;
        n = recvfrom(s, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        failed();
        // Folds both names for "would block" into the one SOCKET_ERROR_WOULD_BLOCK holds.
        if (socket_error_code == EWOULDBLOCK) socket_error_code = EAGAIN;
        return -1;
    }
    // A 1500-byte datagram read into 1024 bytes gives n = 1500 and fails with EMSGSIZE. It has
    // left the queue by then, and `address` and `port` stay unchanged.
    if (u64(n) > capacity) {
        socket_error_code = EMSGSIZE;
        return -1;
    }
    address = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
    port = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
    return n;
}

// Loops because send may accept only part of the data. After a failure some bytes may already have
// gone out, and the caller is not told how many.
bool send_all(Socket s, const void *data, u64 size) {
    const char *at = static_cast<const char *>(data);
    while (size) {
        // With MSG_NOSIGNAL a connection closed by the peer gives EPIPE instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = send(s, at, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed();
        }
        at += n;
        size -= u64(n);
    }
    return true;
}

// On a stream, 0 for a non-zero capacity means the peer has finished sending; -1 is a failure.
i64 receive(Socket s, void *buffer, u64 capacity) {
    ssize_t n;
    do {
        n = recv(s, buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) failed();
    return n;
}

// A timeout of 0 makes poll return at once with the present state.
SocketPoll poll_socket_readable(Socket s) {
    return poll_for(s, POLLIN, 0);
}

SocketPoll poll_socket_writable(Socket s) {
    return poll_for(s, POLLOUT, 0);
}

SocketPoll wait_socket_readable(Socket s, u32 timeout_ms) {
    return poll_for(s, POLLIN, timeout_ms);
}

SocketPoll wait_socket_writable(Socket s, u32 timeout_ms) {
    return poll_for(s, POLLOUT, timeout_ms);
}

// Ends both directions but keeps the descriptor, which close_socket must still release.
void shutdown_socket(Socket s) {
    shutdown(s, SHUT_RDWR);
}

bool close_socket(Socket s) {
    // Not repeated on EINTR: Linux has already released the descriptor, and its number may belong
    // to another thread's new file.
    return close(s) == 0 || failed();
}

u32 last_socket_error() {
    return socket_error_code;
}

} // namespace tarrowen::os
