#pragma once

#include "application/network/lan_client.h"
#include "foundation/collection/array.h"
#include "foundation/memory/child_allocator.h"
#include "online/crypto_bytes.h"

// Remote-console connections over TCP: messages {u32 size, u32 id, u32 type, body, 0, 0} both
// ways, a login by answering the server's challenge, then command lines and their replies.
// Main thread only; the challenge answer is computed on the asynchronous function worker.
namespace tarrowen {

enum RConState : u32 {
    RCON_CONNECTING = 0,
    RCON_CONNECTED = 1,
    RCON_COMPUTING = 2,
    RCON_ANSWERED = 3,
    RCON_AUTHENTICATED = 4,
    RCON_CLOSED = 5,
};

enum RConEventKind : u32 { RCON_ACCEPTED = 0, RCON_DENIED = 1, RCON_REPLY = 2, RCON_DISCONNECT = 3 };

enum : u32 {
    RCON_BUFFER_STEP = 1024,
    RCON_MAX_SEND = 1024,
    RCON_MIN_MESSAGE_SIZE = 10, // the size field of an empty body
    RCON_MAX_BODY = 4096,       // larger messages fail the connection
    RCON_TYPE_COMMAND = 2,
    RCON_TYPE_CHALLENGE = 10,
    RCON_TYPE_ANSWER = 11,
    RCON_TYPE_REPLY = 0,
    RCON_DENIED_ID = 0xFFFFFFFFu,
};

inline const char *const RCON_CHANNEL = "RCon";
constexpr float RCON_LOGIN_SECONDS = 30.0f;

struct RConEvent {
    u32 kind;
    u32 connection_id;
    u32 request_id;
    const char *text; // a reply's body, valid during the call
};

// Receives a connection's events as they happen.
struct RConEventSink {
    virtual void event(const RConEvent &e) = 0;
};

struct RConConnection {
    RConConnection(Allocator &a) : allocator(&a), receive_buffer(a), send_buffer(a) {}
    Allocator *allocator;
    LanClient::SocketUse socket_use; // the process's socket users count this connection
    int socket = -1;
    u32 ip = 0; // host order
    u16 port = 0;
    crypto::Bytes password_digest = {nullptr, 0};
    Array<u8> receive_buffer;
    Array<u8> send_buffer;
    u32 connection_id = 0;
    u32 job_id = 0;
    u8 job_pending = 0;
    float timer = 0;
    u32 state = RCON_CONNECTING;
    char server[24] = {}; // "a.b.c.d:port" for log lines
};

// The one counter of connection and request ids; the first is 1.
u32 rcon_next_id();

// A new non-blocking socket (bound to `bind_ip` when not 0) and a copy of the digest; no connection
// attempt before the first `rcon_advance`. Counts one more socket user.
RConConnection *rcon_create(Allocator &a, u32 ip, u16 port, crypto::Bytes digest, u32 bind_ip);
// Cancels a pending challenge job, closes the socket, frees everything.
void rcon_destroy(RConConnection *c);

// One message at the end of `buffer`.
void rcon_append_message(Array<u8> &buffer, u32 id, u32 type, const char *body, u32 size);

// One frame's step: the time limit, connecting, the challenge job, receiving and sending.
void rcon_advance(RConConnection &c, float dt, RConEventSink &sink);
// The complete messages in the receive buffer, front first (bounded: a size field below 10 or a
// body over RCON_MAX_BODY fails the connection).
void rcon_handle_messages(RConConnection &c, RConEventSink &sink);
// Sets RCON_CLOSED and reports the disconnect, once; cancels a pending job.
void rcon_fail(RConConnection &c, RConEventSink &sink);

} // namespace tarrowen
