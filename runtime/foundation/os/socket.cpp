#include "foundation/os/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarrowen::os {

namespace {

thread_local u32 error_code;

bool failed() {
    error_code = u32(errno);
    return false;
}

SocketPoll poll_for(Socket s, short events) {
    pollfd p = {s, events, 0};
    int n;
    do {
        n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 || (p.revents & POLLNVAL)) {
        error_code = n < 0 ? u32(errno) : u32(EBADF);
        return SOCKET_POLL_ERROR;
    }
    // A hang-up or error reads as ready: the receive or send that follows reports it.
    return n > 0 ? SOCKET_POLL_READY : SOCKET_POLL_NOT_READY;
}

} // namespace

Socket create_tcp_socket() {
    const Socket s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0) failed();
    return s < 0 ? INVALID_SOCKET : s;
}

bool set_socket_reuse_address(Socket s, bool on) {
    const int value = on ? 1 : 0;
    return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0 || failed();
}

bool set_socket_blocking(Socket s, bool blocking) {
    const int flags = fcntl(s, F_GETFL, 0);
    if (flags < 0) return failed();
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(s, F_SETFL, wanted) == 0 || failed();
}

bool resolve_ipv4(const char *host, u32 &address) {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int r = getaddrinfo(host, nullptr, &hints, &found);
    if (r != 0 || !found) {
        error_code = u32(r == EAI_SYSTEM ? errno : r);
        return false;
    }
    address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

bool connect_ipv4(Socket s, u32 address, u16 port) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    return connect(s, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0 || failed();
}

bool send_all(Socket s, const void *data, u64 size) {
    const char *at = static_cast<const char *>(data);
    while (size) {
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

i64 receive(Socket s, void *buffer, u64 capacity) {
    ssize_t n;
    do {
        n = recv(s, buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) failed();
    return n;
}

SocketPoll poll_socket_readable(Socket s) {
    return poll_for(s, POLLIN);
}

SocketPoll poll_socket_writable(Socket s) {
    return poll_for(s, POLLOUT);
}

void shutdown_socket(Socket s) {
    shutdown(s, SHUT_RDWR);
}

bool close_socket(Socket s) {
    return close(s) == 0 || failed();
}

u32 last_socket_error() {
    return error_code;
}

} // namespace tarrowen::os
