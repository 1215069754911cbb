#pragma once
// steamlo_daemon's service: one core for every process of this user on the machine, over a
// Unix-domain stream socket in a folder only the user reaches. A connection speaks for one user:
// its hello names the account, a second connection for a connected account is refused, and so is a
// peer of another uid. A connection that goes away takes its user with it.
#include "steamlo/core.h"
#include "steamlo/socket_frames.h"

#include "foundation/memory/system_allocator.h"

namespace steamlo {

enum : u32 { MAX_DAEMON_CONNECTIONS = 64 };

class Daemon {
public:
    Daemon();
    ~Daemon();
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    // Listens at `socket_path`: its folder is made 0700 when missing, and must be the user's own
    // with no group or other access. `root` (may be null) holds the users' folders. False, with the
    // reason in `error`, when it cannot listen.
    bool open(const char *socket_path, const char *root, char *error, u32 error_size);
    // Serves until `stop` (from any thread, or a signal handler).
    void run();
    void stop();

    // One frame of a connection, as `run` handles it: the hello or a request. False drops the
    // connection. Open for the fuzz target and the tests.
    struct Peer {
        int fd = -1;
        u64 user = 0;
        FrameReader reader;
    };
    bool handle_frame(Peer &peer);
    // The connection is gone: its user leaves everything.
    void close_peer(Peer &peer);

    SystemAllocator allocator{"steamlo_daemon"};
    Core core{allocator};
    char path[PATH_LIMIT] = {};
    char root[PATH_LIMIT] = {};
    int listener = -1;
    int wake[2] = {-1, -1};
    Peer *peers[MAX_DAEMON_CONNECTIONS] = {};

private:
    bool hello(Peer &peer, WireReader &fields);
    void accept_peer();
};

} // namespace steamlo
