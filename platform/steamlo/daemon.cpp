#include "steamlo/daemon.h"

#include "steamlo/hook_layouts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace steamlo {

namespace {

bool fail(char *error, u32 size, const char *what, const char *path) {
    snprintf(error, size, "%s: %s (%s)", what, path, strerror(errno));
    return false;
}

void copy(char *out, u32 size, const char *text) {
    snprintf(out, size, "%s", text ? text : "");
}

// The folder of `path`, made 0700 when missing; it must be a folder of this uid, closed to others.
bool check_folder(const char *path, char *error, u32 size) {
    char folder[PATH_LIMIT];
    copy(folder, sizeof folder, path);
    char *slash = strrchr(folder, '/');
    if (!slash)
        copy(folder, sizeof folder, ".");
    else if (slash == folder)
        slash[1] = 0;
    else
        *slash = 0;
    if (mkdir(folder, 0700) != 0 && errno != EEXIST)
        return fail(error, size, "cannot make the folder", folder);
    struct stat s = {};
    if (lstat(folder, &s) != 0) return fail(error, size, "cannot read the folder", folder);
    if (!S_ISDIR(s.st_mode) || s.st_uid != getuid() || (s.st_mode & 077)) {
        errno = EPERM;
        return fail(error, size, "the socket's folder must be the user's own with mode 0700", folder);
    }
    return true;
}

bool same_uid(int fd) {
    ucred peer = {};
    socklen_t n = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &n) == 0 && peer.uid == getuid();
}

} // namespace

Daemon::Daemon() {}

Daemon::~Daemon() {
    for (Peer *&p : peers)
        if (p) {
            if (p->fd >= 0) close(p->fd);
            make_delete(allocator, p);
            p = nullptr;
        }
    if (listener >= 0) {
        close(listener);
        unlink(path);
    }
    for (int fd : wake)
        if (fd >= 0) close(fd);
}

bool Daemon::open(const char *socket_path, const char *root_folder, char *error, u32 error_size) {
    sockaddr_un at = {};
    at.sun_family = AF_UNIX;
    if (strlen(socket_path) >= sizeof at.sun_path || strlen(socket_path) >= sizeof path) {
        errno = ENAMETOOLONG;
        return fail(error, error_size, "the socket path is too long", socket_path);
    }
    if (root_folder && strlen(root_folder) + 24 >= sizeof root) {
        errno = ENAMETOOLONG;
        return fail(error, error_size, "the root folder is too long", root_folder);
    }
    copy(root, sizeof root, root_folder);
    if (!check_folder(socket_path, error, error_size)) return false;
    struct stat s = {};
    if (lstat(socket_path, &s) == 0 && S_ISSOCK(s.st_mode)) unlink(socket_path); // a stale one
    strcpy(at.sun_path, socket_path);
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return fail(error, error_size, "cannot make a socket", socket_path);
    if (bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        close(listener);
        listener = -1;
        return fail(error, error_size, "cannot bind", socket_path);
    }
    copy(path, sizeof path, socket_path);
    if (listen(listener, 16) != 0 || pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(error, error_size, "cannot listen", socket_path);
    return true;
}

void Daemon::stop() {
    const u8 b = 1;
    if (wake[1] >= 0 && write(wake[1], &b, 1) < 0) {
    }
}

void Daemon::accept_peer() {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!same_uid(fd)) {
        close(fd);
        return;
    }
    for (Peer *&p : peers)
        if (!p) {
            p = make_new<Peer>(allocator);
            p->fd = fd;
            return;
        }
    close(fd); // full
}

bool Daemon::hello(Peer &peer, WireReader &in) {
    HelloFrame h;
    if (!read_fields(in, h) || h.account == 0) return false;
    const u32 account = h.account;
    const char *language = h.language.value[0] ? h.language.value : "english";
    const u64 id = make_steam_id(account, ACCOUNT_INDIVIDUAL);
    for (Peer *p : peers)
        if (p && p->user == id) return false; // another process speaks for that account
    char folder[PATH_LIMIT + 32] = {};        // `open` kept the root short enough for PATH_LIMIT
    if (root[0]) snprintf(folder, sizeof folder, "%s/%u/userdata", root, account);
    Request add(AddUserHook::op);
    write_fields(add, AddUserHook{ACCOUNT_INDIVIDUAL, account, h.persona, h.app_id, {language}, {folder}});
    alignas(8) u8 reply[REPLY_HEADER + 8];
    const u32 size = add.finish();
    if (!size || core.handle(0, add.storage, size, reply, sizeof reply) != sizeof reply) return false;
    WireReader r(reply, sizeof reply);
    r.u32_();
    IdReply added;
    if (r.u32_() != STATUS_OK || !read_fields(r, added)) return false;
    peer.user = added.value;
    return send_all(peer.fd, reply, sizeof reply);
}

bool Daemon::handle_frame(Peer &peer) {
    const u8 *frame = peer.reader.frame();
    const u32 size = peer.reader.frame_size();
    u16 op = 0;
    WireReader fields(nullptr, 0);
    if (!peer.user) {
        const bool ok = open_request(frame, size, op, fields) && op == FRAME_HELLO && hello(peer, fields);
        peer.reader.pop();
        return ok;
    }
    alignas(8) static u8 reply[MAX_REPLY];
    const u32 n = core.handle(peer.user, frame, size, reply, MAX_REPLY);
    peer.reader.pop();
    return n && (peer.fd < 0 || send_all(peer.fd, reply, n));
}

void Daemon::close_peer(Peer &peer) {
    if (peer.user) {
        Request remove(RemoveUserHook::op);
        write_fields(remove, RemoveUserHook{peer.user});
        alignas(8) u8 reply[REPLY_HEADER];
        core.handle(0, remove.storage, remove.finish(), reply, sizeof reply);
        peer.user = 0;
    }
    if (peer.fd >= 0) close(peer.fd);
    peer.fd = -1;
}

void Daemon::run() {
    pollfd polled[MAX_DAEMON_CONNECTIONS + 2];
    u8 chunk[4096];
    for (;;) {
        u32 n = 0;
        polled[n++] = {wake[0], POLLIN, 0};
        polled[n++] = {listener, POLLIN, 0};
        for (Peer *p : peers)
            if (p) polled[n++] = {p->fd, POLLIN, 0};
        if (poll(polled, n, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (polled[0].revents) return;
        if (polled[1].revents & POLLIN) accept_peer();
        for (Peer *&p : peers) {
            if (!p) continue;
            bool keep = true;
            const ssize_t got = recv(p->fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                keep = false;
            for (u32 at = 0; keep && got > 0 && at < u32(got);) {
                at += p->reader.feed(chunk + at, u32(got) - at);
                if (p->reader.broken)
                    keep = false;
                else if (p->reader.ready())
                    keep = handle_frame(*p);
            }
            if (!keep) {
                close_peer(*p);
                make_delete(allocator, p);
                p = nullptr;
            }
        }
    }
}

} // namespace steamlo
