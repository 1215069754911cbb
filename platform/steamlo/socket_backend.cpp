#include "steamlo/socket_backend.h"

#include "steamlo/socket_frames.h"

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

u32 SocketBackend::call(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) {
    Connection *c = find(caller);
    if (!c) return 0;
    ScopedLock guard(c->lock);
    if (c->fd < 0) return 0;
    if (!send_all(c->fd, request, size)) {
        drop(*c);
        return 0;
    }
    const u32 n = receive_frame(c->fd, reply, capacity, REPLY_HEADER);
    if (!n) drop(*c); // the stream cannot be trusted after a broken frame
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
    Request hello(HelloFrame::op);
    write_fields(hello, HelloFrame{account, app_id, {persona}, {language}});
    const u32 size = hello.finish();
    u64 id = 0;
    const int fd = size ? connect_to(path) : -1;
    if (fd >= 0) {
        alignas(8) u8 answer[REPLY_HEADER + 8];
        if (send_all(fd, hello.storage, size) &&
            receive_frame(fd, answer, sizeof answer, REPLY_HEADER) == sizeof answer) {
            WireReader r(answer, sizeof answer);
            r.u32_();
            const u32 status = r.u32_();
            ValueReply<u64> user;
            if (status == STATUS_OK && read_fields(r, user)) id = user.value;
        }
        if (!id) close(fd);
    }
    ScopedLock guard(lock);
    slot->user = id;
    slot->fd = id ? fd : -1;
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
