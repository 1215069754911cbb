#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/posixsocketimpl.h"

#include "wendralruntime/threads/lock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Ostra {

namespace {
struct StartupState {
    Lock lock;
    u32 users = 0;
};

StartupState &Startups() {
    static StartupState state;
    return state;
}

// CLOCK_MONOTONIC in nanoseconds: the clock every wait of this file is measured by.
i64 MonotonicNs() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return i64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits until fd is readable; false on a time-out, which comes no earlier than timeoutMs after the
// call by CLOCK_MONOTONIC. Signals do not cut the wait short.
bool WaitReadable(i32 fd, i32 timeoutMs) {
    const i64 deadline = MonotonicNs() + i64(timeoutMs) * 1000000;
    for (;;) {
        const i64 left = deadline - MonotonicNs();
        const i64 us = left > 0 ? (left + 999) / 1000 : 0; // rounded up: never short
        timeval wait{time_t(us / 1000000), suseconds_t(us % 1000000)};
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        const int r = select(fd + 1, &set, nullptr, nullptr, &wait);
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
        if (r == 0 && MonotonicNs() >= deadline) return false;
    }
}

// A packet's last piece goes at once: the pieces before it are sent with MSG_MORE, so the stream
// still travels in full segments.
void SetNoDelay(i32 fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

sockaddr_in ToSockaddr(u16 family, u16 port, u32 address) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = sa_family_t(family);
    a.sin_port = port;
    a.sin_addr.s_addr = address;
    return a;
}
} // namespace

PosixSocketImpl::PosixSocketImpl() : m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PosixSocketImpl::~PosixSocketImpl() {
    CloseSocket(m_data, 0);
    CloseSocket(m_listener, 0);
    if (m_wake >= 0) close(m_wake);
}

bool PosixSocketImpl::WaitForActivity(bool forWrite, i32 timeoutMs) {
    if (m_wake < 0 || m_data < 0) return false;
    pollfd fds[2] = {{m_data, short(POLLIN | (forWrite ? POLLOUT : 0)), 0}, {m_wake, POLLIN, 0}};
    if (poll(fds, 2, timeoutMs) > 0 && (fds[1].revents & POLLIN)) {
        u64 count;
        [[maybe_unused]] const ssize_t drained = read(m_wake, &count, sizeof(count));
    }
    return true;
}

void PosixSocketImpl::Wake() {
    if (m_wake < 0) return;
    const u64 one = 1;
    // Fails only when the count is full, and the waiter wakes then anyway.
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof(one));
}

bool PosixSocketImpl::Fail() {
    m_lastError = errno;
    return false;
}

i32 PosixSocketImpl::IoResult(long result) {
    if (result >= 0) return i32(result);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    m_lastError = errno;
    return -1;
}

bool PosixSocketImpl::CreateStream(bool listener) {
    const i32 fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd < 0) return Fail();
    if (listener) {
        // A restarted server takes its port back at once from connections still closing.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        CloseSocket(m_listener, 0);
        m_listener = fd;
    } else {
        CloseSocket(m_data, 0);
        m_data = fd;
    }
    return true;
}

bool PosixSocketImpl::CreateDatagram(bool sender) {
    const i32 fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) return Fail();
    CloseSocket(m_data, 0);
    m_data = fd;
    if (!sender) {
        // Several receivers on one machine may listen to the same announcements.
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (m_listener != fd) CloseSocket(m_listener, 0);
        m_listener = fd;
    }
    return true;
}

bool PosixSocketImpl::Bind() {
    const sockaddr_in a = ToSockaddr(m_family, m_port, m_address);
    if (m_listener < 0) {
        m_lastError = EBADF;
        return false;
    }
    return bind(m_listener, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) == 0 || Fail();
}

bool PosixSocketImpl::Listen(i32 backlog) {
    if (m_listener < 0) {
        m_lastError = EBADF;
        return false;
    }
    return listen(m_listener, backlog) == 0 || Fail();
}

bool PosixSocketImpl::Connect() {
    const sockaddr_in a = ToSockaddr(m_family, m_port, m_address);
    if (m_data < 0) {
        m_lastError = EBADF;
        return false;
    }
    if (connect(m_data, reinterpret_cast<const sockaddr *>(&a), sizeof(a)) != 0) return Fail();
    SetNoDelay(m_data);
    // A connect to a local port nobody listens on yet can meet itself (its own ephemeral port is
    // that port: a simultaneous open), and would then wait for a peer that is itself: refused.
    sockaddr_in self{}, peer{};
    socklen_t selfSize = sizeof(self), peerSize = sizeof(peer);
    if (getsockname(m_data, reinterpret_cast<sockaddr *>(&self), &selfSize) == 0 &&
        getpeername(m_data, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 &&
        self.sin_port == peer.sin_port && self.sin_addr.s_addr == peer.sin_addr.s_addr) {
        m_lastError = ECONNREFUSED;
        return false;
    }
    return true;
}

bool PosixSocketImpl::Accept(i32 timeoutMs) {
    if (m_listener < 0) {
        m_lastError = EBADF;
        return false;
    }
    if (timeoutMs >= 0 && !WaitReadable(m_listener, timeoutMs)) return false;
    sockaddr_in peer;
    socklen_t size = sizeof(peer);
    const i32 fd = accept(m_listener, reinterpret_cast<sockaddr *>(&peer), &size);
    if (fd < 0) return Fail();
    CloseSocket(m_data, 0);
    m_data = fd;
    SetNoDelay(fd);
    m_family = peer.sin_family;
    m_port = peer.sin_port;
    m_address = peer.sin_addr.s_addr;
    return true;
}

i32 PosixSocketImpl::Send(const void *bytes, i32 count) {
    if (m_data < 0 || count < 0) return -1;
    return IoResult(send(m_data, bytes, size_t(count), MSG_NOSIGNAL));
}

i32 PosixSocketImpl::SendPart(const void *bytes, i32 count, bool moreFollows) {
    if (m_data < 0 || count < 0) return -1;
    return IoResult(send(m_data, bytes, size_t(count), MSG_NOSIGNAL | (moreFollows ? MSG_MORE : 0)));
}

i32 PosixSocketImpl::Receive(void *buffer, i32 size) {
    if (m_data < 0 || size < 0) return -1;
    return IoResult(recv(m_data, buffer, size_t(size), 0));
}

i32 PosixSocketImpl::SendBroadcast(const void *bytes, i32 count) {
    if (m_data < 0 || count < 0) return -1;
    const sockaddr_in a = ToSockaddr(m_family, m_port, m_address);
    return IoResult(sendto(m_data, bytes, size_t(count), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&a),
                           sizeof(a)));
}

i32 PosixSocketImpl::ReceiveBroadcast(void *buffer, i32 size) {
    if (m_data < 0 || size < 0) return -1;
    sockaddr_in from;
    socklen_t fromSize = sizeof(from);
    const i32 n =
        IoResult(recvfrom(m_data, buffer, size_t(size), 0, reinterpret_cast<sockaddr *>(&from), &fromSize));
    if (n > 0) {
        m_family = from.sin_family;
        m_port = from.sin_port;
        m_address = from.sin_addr.s_addr;
    }
    return n;
}

void PosixSocketImpl::SetListenPort(u16 port) {
    m_family = AF_INET;
    m_port = htons(port);
    m_address = htonl(m_bindAddress);
}

void PosixSocketImpl::SetBroadcastPort(u16 port) {
    m_family = AF_INET;
    m_port = htons(port);
    m_address = INADDR_BROADCAST;
}

void PosixSocketImpl::SetAddress(u16 port, const char *dottedAddress) {
    m_family = AF_INET;
    m_port = htons(port);
    in_addr a{};
    m_address = dottedAddress && inet_pton(AF_INET, dottedAddress, &a) == 1 ? a.s_addr : INADDR_NONE;
}

void PosixSocketImpl::SetBlocking(bool blocking) {
    if (m_data < 0) return;
    const int flags = fcntl(m_data, F_GETFL, 0);
    if (flags >= 0) fcntl(m_data, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

void PosixSocketImpl::SetBroadcast(bool allow) {
    if (m_data < 0) return;
    const int on = allow ? 1 : 0;
    setsockopt(m_data, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
}

void PosixSocketImpl::LearnLocalAddress() {
    char host[256];
    if (gethostname(host, sizeof(host)) != 0) return;
    host[sizeof(host) - 1] = 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0) return;
    for (addrinfo *i = found; i; i = i->ai_next)
        if (reinterpret_cast<const sockaddr_in *>(i->ai_addr)->sin_addr.s_addr == m_address)
            m_localAddress = ntohl(m_address);
    freeaddrinfo(found);
}

u32 PosixSocketImpl::GetName(u16 *port, u32 *address, char *name, u32 nameSize) {
    const u32 hostOrder = ntohl(m_address);
    if (port) *port = ntohs(m_port);
    if (name && nameSize) {
        if (const String *cached = m_names.Find(hostOrder)) {
            std::snprintf(name, nameSize, "%s", cached->CStr());
        } else {
            const sockaddr_in a = ToSockaddr(AF_INET, m_port, m_address);
            char host[NI_MAXHOST];
            if (getnameinfo(reinterpret_cast<const sockaddr *>(&a), sizeof(a), host, sizeof(host), nullptr, 0,
                            NI_NAMEREQD) != 0)
                host[0] = 0;
            // Only the machine's own name, without its domain.
            if (char *dot = std::strchr(host, '.')) *dot = 0;
            m_names.Insert(hostOrder, String(host));
            std::snprintf(name, nameSize, "%s", host);
        }
    }
    if (m_localAddress == 0) LearnLocalAddress();
    if (address) *address = m_localAddress != 0 && hostOrder == m_localAddress ? LoopbackAddress : hostOrder;
    return hostOrder;
}

void PosixSocketImpl::CloseSocket(i32 &fd, i32 lingerMs) {
    if (fd < 0) return;
    if (lingerMs > 0) {
        // Drain what the peer still sends until it closes, fails or pauses for the linger. A peer
        // that never pauses (heartbeats) is cut off once the close has lasted LingerBound lingers,
        // so that it cannot hold the close for ever.
        const int flags = fcntl(fd, F_GETFL, 0);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        shutdown(fd, SHUT_WR);
        char scratch[512];
        const i64 boundNs = i64(lingerMs) * LingerBound * 1000000, startNs = MonotonicNs();
        for (;;) {
            const i64 left = boundNs - (MonotonicNs() - startNs);
            if (left <= 0) break;
            const i64 leftMs = (left + 999999) / 1000000; // rounded up: the bound is never short
            const i32 waitMs = leftMs < lingerMs ? i32(leftMs) : lingerMs;
            if (!WaitReadable(fd, waitMs)) {
                if (waitMs == lingerMs) break; // the peer paused for the whole linger
                continue;                      // the bound is up, as the loop's start finds
            }
            const long n = recv(fd, scratch, sizeof(scratch), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
        }
    }
    close(fd);
    if (m_data == fd && &fd != &m_data) m_data = -1; // a datagram receiver shares its socket
    if (m_listener == fd && &fd != &m_listener) m_listener = -1;
    fd = -1;
}

bool PosixSocketImpl::Shutdown(i32 lingerMs) {
    CloseSocket(m_data, lingerMs);
    return true;
}

bool PosixSocketImpl::ShutdownListener(i32) {
    // A listener has no peer whose last bytes could be drained: waiting would only hold up the
    // close for the whole linger.
    CloseSocket(m_listener, 0);
    return true;
}

bool PosixSocketImpl::Startup() {
    StartupState &s = Startups();
    ScopedLock hold(s.lock);
    ++s.users;
    return true;
}

void PosixSocketImpl::Cleanup() {
    StartupState &s = Startups();
    ScopedLock hold(s.lock);
    if (s.users) --s.users;
}

u32 PosixSocketImpl::GetStartupCount() {
    StartupState &s = Startups();
    ScopedLock hold(s.lock);
    return s.users;
}

namespace {
class PosixSocketFactory final : public SocketImplFactory {
public:
    SocketInterface *Create(i32) override { return new PosixSocketImpl(); }
    void Destroy(SocketInterface *socket) override { delete socket; }
};
} // namespace

SocketImplFactory &SocketImplFactory::GetDefault() {
    static PosixSocketFactory factory;
    return factory;
}

} // namespace Ostra
#endif
