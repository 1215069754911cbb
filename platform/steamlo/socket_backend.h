#pragma once
// The backend of STEAMLO=unix:PATH: the core lives in steamlo_daemon, and every request of a user
// travels over that user's own connection, so the daemon knows the caller by its socket. Calls are
// thread-safe (one lock per connection). A connection that breaks, or a daemon that goes away,
// leaves every call of its user uncarried: the interfaces answer their neutral values. The loss is
// logged once, and a call at most every `retry_seconds` says hello again, so that a daemon that
// comes back serves the user again.
#include "steamlo/backend.h"
#include "steamlo/client.h"
#include "steamlo/socket_frames.h"

#include <chrono>

namespace steamlo {

enum : u32 { MAX_SOCKET_USERS = 16 };

class SocketBackend : public Backend {
public:
    explicit SocketBackend(const char *path);
    ~SocketBackend() override;
    u32 call(u64 caller, const u8 *request, u32 size, u8 *reply, u32 capacity) override;

    // Connects a new user (the hello) and returns its id; 0 when the daemon is not there, refuses
    // the connection (another process speaks for that account) or every slot is taken.
    u64 connect_user(u32 account, u32 app_id, const char *persona, const char *language);

    struct Connection {
        Mutex lock;
        int fd = -1;
        u64 user = 0;
        HelloFrame hello = {}; // said again to a daemon that comes back
        bool lost = false;     // the daemon went away under a call
        std::chrono::steady_clock::time_point next_try = {};
    };
    char path[PATH_LIMIT] = {};
    double retry_seconds = 1.0;
    Mutex lock; // guards the slots' users
    Connection connections[MAX_SOCKET_USERS];

private:
    Connection *find(u64 user);
    void lose(Connection &c);
    bool reconnect(Connection &c);
};

// Starts a client over the daemon at `path` with no user yet; null when one runs already.
Client *start_socket(const char *path);
// The running client's socket backend; null when the client is not over a socket.
SocketBackend *socket_backend();

} // namespace steamlo
