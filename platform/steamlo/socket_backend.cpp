#include "steamlo/socket_backend.h"

#include "foundation/utility/log.h"

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace steamlo {

namespace {

SocketBackend *running_socket = nullptr;

int connect_to(const char *path) {
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    if (strlen(path) >= sizeof at.sun_path) return -1;
    strcpy(at.sun_path, path);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void drop(SocketBackend::Connection &c) {
    if (c.fd >= 0) close(c.fd);
    c.fd = -1;
}

// A connection to the daemon at `path` that said hello; -1 (and `id` 0) when there is no daemon or
// it refused the user.
int say_hello(const char *path, const HelloFrame &frame, u64 &id) {
    id = 0;
    Request hello(HelloFrame::op);
    write_fields(hello, frame);
    const u32 size = hello.finish();
    const int fd = size ? connect_to(path) : -1;
    if (fd < 0) return -1;
    alignas(8) u8 answer[REPLY_HEADER + 8];
    if (send_all(fd, hello.storage, size) &&
        receive_frame(fd, answer, sizeof answer, REPLY_HEADER) == sizeof answer) {
        WireReader r(answer, sizeof answer);
        r.u32_();
        const u32 status = r.u32_();
        ValueReply<u64> user;
        if (status == STATUS_OK && read_fields(r, user)) id = user.value;
    }
    if (id) return fd;
    close(fd);
    return -1;
}

void say(u32 level, const char *format, const char *path, u64 user) {
    char line[PATH_LIMIT + 160];
    snprintf(line, sizeof line, format, path, static_cast<unsigned long long>(user));
    logging::log(level, "steamlo", line);
}

} // namespace

SocketBackend::SocketBackend(const char *socket_path) {
    const size_t n = strlen(socket_path);
    if (n < sizeof path) memcpy(path, socket_path, n + 1);
}

SocketBackend::~SocketBackend() {
    for (Connection &c : connections)
        drop(c);
    if (running_socket == this) running_socket = nullptr;
}

SocketBackend::Connection *SocketBackend::find(u64 user) {
    if (!user) return nullptr; // the harness has no connection
    ScopedLock guard(lock);
    for (Connection &c : connections)
        if (c.user == user) return &c;
    return nullptr;
}

// Under the connection's lock.
void SocketBackend::lose(Connection &c) {
    drop(c);
    if (c.lost) return;
    c.lost = true;
    c.next_try =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(retry_seconds));
    say(LOG_WARNING,
        "The daemon at %s is gone (user %llx): calls answer their neutral values until it is back", path,
        c.user);
}

// Under the connection's lock: a hello to the daemon at the path, now and then.
bool SocketBackend::reconnect(Connection &c) {
    if (!c.lost) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < c.next_try) return false;
    c.next_try = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(retry_seconds));
    u64 id = 0;
    const int fd = say_hello(path, c.hello, id);
    if (fd < 0) return false;
    if (id != c.user) { // a daemon that knows the account by another id is not the one we had
        close(fd);
        return false;
    }
    c.fd = fd;
    c.lost = false;
    say(LOG_INFO, "Connected again to the daemon at %s (user %llx)", path, c.user);
    return true;
}

u32 SocketBackend::call(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) {
    Connection *c = find(caller);
    if (!c) return 0;
    ScopedLock guard(c->lock);
    if (c->fd < 0 && !reconnect(*c)) return 0;
    if (!send_all(c->fd, request, size)) {
        lose(*c);
        return 0;
    }
    const u32 n = receive_frame(c->fd, reply, capacity, REPLY_HEADER);
    if (!n) lose(*c); // the stream cannot be trusted after a broken frame
    return n;
}

u64 SocketBackend::connect_user(u32 account, u32 app_id, const char *persona, const char *language) {
    Connection *slot = nullptr;
    {
        ScopedLock guard(lock);
        for (Connection &c : connections)
            if (!c.user && c.fd < 0) {
                slot = &c;
                c.user = ~u64(0); // taken while the hello runs
                break;
            }
    }
    if (!slot) return 0;
    const HelloFrame frame{account, app_id, {persona}, {language}};
    u64 id = 0;
    const int fd = say_hello(path, frame, id);
    ScopedLock guard(lock);
    slot->user = id;
    slot->fd = fd;
    slot->hello = frame;
    slot->lost = false;
    return id;
}

Client *start_socket(const char *path) {
    if (client()) return nullptr;
    Client *c = start_local(); // the client's storage, then its backend swapped
    make_delete(c->allocator, c->backend);
    SocketBackend *b = make_new<SocketBackend>(c->allocator, path);
    c->backend = b;
    c->batched_reads = true;
    running_socket = b;
    return c;
}

SocketBackend *socket_backend() {
    return client() ? running_socket : nullptr;
}

} // namespace steamlo
