#include "online/rcon/rcon_connection.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"
#include "online/async_function.h"
#include "online/crypto.h"
#include "online/crypto_jobs.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarrowen {

namespace {

u32 rcon_id_counter = 0;

u32 rcon_read_u32(const u8 *p) {
    u32 v;
    memcpy(&v, p, 4);
    return v;
}

sockaddr_in rcon_address(u32 ip, u16 port) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(ip);
    a.sin_port = htons(port);
    return a;
}

void rcon_cancel_job(RConConnection &c) {
    if (!c.job_pending) return;
    if (AsyncFunction *worker = async_function_globals::instance) worker->cancel(c.job_id);
    c.job_pending = 0;
}

void rcon_report(RConEventSink &sink, u32 kind, u32 connection, u32 request = 0, const char *text = nullptr) {
    sink.event({kind, connection, request, text});
}

// Fields at single spaces, left to right, up to the first empty one; false unless exactly three.
bool rcon_split_challenge(const char *body, const char *fields[3], u32 lengths[3]) {
    u32 n = 0;
    const char *at = body;
    while (*at) {
        const char *space = strchr(at, ' ');
        const u32 length = space ? u32(space - at) : u32(strlen(at));
        if (length == 0) break;
        if (n == 3) return false;
        fields[n] = at;
        lengths[n] = length;
        ++n;
        if (!space) break;
        at = space + 1;
    }
    return n == 3;
}

void rcon_handle_challenge(RConConnection &c, const char *body, RConEventSink &sink) {
    const char *fields[3];
    u32 lengths[3];
    if (!rcon_split_challenge(body, fields, lengths)) return;
    char count[24];
    if (lengths[0] >= sizeof count) return;
    memcpy(count, fields[0], lengths[0]);
    count[lengths[0]] = 0;
    char *end = nullptr;
    errno = 0;
    const long long iterations = strtoll(count, &end, 10);
    if (end == count || *end || errno) return;
    Allocator &a = memory_globals::default_allocator();
    Array<u8> data(a), salt(a);
    if (!crypto::hex_to_bytes(fields[1], lengths[1], data) ||
        !crypto::hex_to_bytes(fields[2], lengths[2], salt))
        return;
    if (iterations > i64(crypto::MAX_REMOTE_PBKDF2_ITERATIONS)) {
        logging::log(LOG_WARNING, RCON_CHANNEL,
                     temp_printf("RCON server %s asks for %lld iterations, above the limit of %u", c.server,
                                 iterations, unsigned(crypto::MAX_REMOTE_PBKDF2_ITERATIONS)));
        rcon_fail(c, sink);
        return;
    }
    AsyncFunction *worker = async_function_globals::instance;
    if (!worker) {
        logging::log(LOG_WARNING, RCON_CHANNEL, "Failed to encrypt challenge.");
        rcon_fail(c, sink);
        return;
    }
    // The first-in first-out worker frees nothing behind an item nobody cancels.
    rcon_cancel_job(c);
    // The worker frees the job, perhaps after this connection is gone: it comes from the heap.
    crypto::ChallengeJob *job = make_new<crypto::ChallengeJob>(a);
    job->allocator = &a;
    job->iterations = iterations < 1 ? 0 : u32(iterations); // 0 fails the job
    job->success = 0;
    job->password = crypto::copy_bytes(a, c.password_digest);
    job->salt = crypto::copy_bytes(a, {salt.data(), salt.size()});
    job->key = {nullptr, 0};
    job->challenge_data = crypto::copy_bytes(a, {data.data(), data.size()});
    job->result = {nullptr, 0};
    logging::log(LOG_INFO, RCON_CHANNEL, "Calculating result of challenge from RCON server.");
    c.job_id = worker->submit(crypto::compute_challenge_result, job, crypto::free_challenge_job);
    c.job_pending = 1;
    c.state = RCON_COMPUTING;
}

void rcon_handle_message(RConConnection &c, u32 id, u32 type, const char *body, RConEventSink &sink) {
    switch (type) {
    case RCON_TYPE_COMMAND: // the login's result
        if (c.state != RCON_CONNECTED && c.state != RCON_ANSWERED) return;
        if (id == RCON_DENIED_ID) {
            rcon_cancel_job(c);
            c.state = RCON_CLOSED;
            rcon_report(sink, RCON_DENIED, c.connection_id);
        } else {
            c.state = RCON_AUTHENTICATED;
            rcon_report(sink, RCON_ACCEPTED, c.connection_id);
        }
        return;
    case RCON_TYPE_CHALLENGE:
        rcon_handle_challenge(c, body, sink);
        return;
    case RCON_TYPE_REPLY:
        if (c.state == RCON_AUTHENTICATED) rcon_report(sink, RCON_REPLY, c.connection_id, id, body);
        return;
    default:
        logging::log(LOG_ERROR, RCON_CHANNEL, temp_printf("Ignored unknown message type %u", type));
        return;
    }
}

void rcon_consume(Array<u8> &buffer, u32 n) {
    const u32 rest = buffer.size() - n;
    if (rest) memmove(buffer.data(), buffer.data() + n, rest);
    buffer.resize(rest);
}

// False when nothing came: would-block, an error (the connection failed) or the server's close
// (the connection failed too: a closed stream never answers).
bool rcon_receive_once(RConConnection &c, RConEventSink &sink) {
    Array<u8> &b = c.receive_buffer;
    if (b.size() == b.capacity()) b.set_capacity(b.capacity() + RCON_BUFFER_STEP);
    const u32 used = b.size();
    b.resize(b.capacity());
    const ssize_t got = recv(c.socket, b.data() + used, b.size() - used, MSG_DONTWAIT);
    b.resize(used + (got > 0 ? u32(got) : 0));
    if (got > 0) return true;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) rcon_fail(c, sink);
    return false;
}

void rcon_send(RConConnection &c, RConEventSink &sink) {
    if (c.state == RCON_CLOSED || c.send_buffer.empty()) return;
    const ssize_t sent =
        send(c.socket, c.send_buffer.data(), c.send_buffer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
        rcon_consume(c.send_buffer, u32(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        rcon_fail(c, sink);
    }
}

} // namespace

u32 rcon_next_id() {
    return ++rcon_id_counter;
}

RConConnection *rcon_create(Allocator &a, u32 ip, u16 port, crypto::Bytes digest, u32 bind_ip) {
    RConConnection *c = make_new<RConConnection>(a, a);
    c->connection_id = rcon_next_id();
    c->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c->socket >= 0) {
        const int one = 1;
        setsockopt(c->socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (bind_ip) {
            const sockaddr_in local = rcon_address(bind_ip, 0);
            bind(c->socket, reinterpret_cast<const sockaddr *>(&local), sizeof local);
        }
    }
    c->ip = ip;
    c->port = port;
    snprintf(c->server, sizeof c->server, "%u.%u.%u.%u:%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255,
             ip & 255, unsigned(port));
    c->password_digest = crypto::copy_bytes(a, digest);
    c->receive_buffer.set_capacity(RCON_BUFFER_STEP);
    c->send_buffer.set_capacity(RCON_BUFFER_STEP);
    return c;
}

void rcon_destroy(RConConnection *c) {
    Allocator &a = *c->allocator;
    rcon_cancel_job(*c);
    crypto::free_bytes(a, c->password_digest);
    if (c->socket >= 0) ::close(c->socket);
    make_delete(a, c);
}

void rcon_append_message(Array<u8> &buffer, u32 id, u32 type, const char *body, u32 size) {
    const u32 header[3] = {size + RCON_MIN_MESSAGE_SIZE, id, type};
    const u32 at = buffer.size();
    buffer.resize(at + 12 + size + 2);
    memcpy(buffer.data() + at, header, 12);
    if (size) memcpy(buffer.data() + at + 12, body, size);
    buffer[at + 12 + size] = 0;
    buffer[at + 13 + size] = 0;
}

void rcon_fail(RConConnection &c, RConEventSink &sink) {
    rcon_cancel_job(c);
    if (c.state == RCON_CLOSED) return;
    c.state = RCON_CLOSED;
    rcon_report(sink, RCON_DISCONNECT, c.connection_id);
}

void rcon_handle_messages(RConConnection &c, RConEventSink &sink) {
    Array<u8> &b = c.receive_buffer;
    while (c.state != RCON_CLOSED && b.size() >= 12) {
        const u32 size = rcon_read_u32(b.data());
        if (size < RCON_MIN_MESSAGE_SIZE || size - RCON_MIN_MESSAGE_SIZE > RCON_MAX_BODY) {
            logging::log(LOG_ERROR, RCON_CHANNEL,
                         temp_printf("RCON server %s sent a message of size %u", c.server, size));
            rcon_fail(c, sink);
            return;
        }
        if (b.size() - 4 < size) return;
        // Valid: exactly the two terminators are zero.
        const u8 *after_type = b.data() + 12;
        u32 zeros = 0;
        for (u32 i = 0; i < size - 8; ++i)
            zeros += after_type[i] == 0;
        if (zeros != 2 || after_type[size - 10] != 0 || after_type[size - 9] != 0) {
            rcon_consume(b, size + 4);
            return;
        }
        char body[RCON_MAX_BODY + 1];
        memcpy(body, after_type, size - 10);
        body[size - 10] = 0;
        const u32 id = rcon_read_u32(b.data() + 4), type = rcon_read_u32(b.data() + 8);
        rcon_consume(b, size + 4);
        rcon_handle_message(c, id, type, body, sink);
    }
}

void rcon_advance(RConConnection &c, float dt, RConEventSink &sink) {
    if (c.state == RCON_CLOSED) return;
    if (c.state != RCON_AUTHENTICATED) {
        c.timer += dt;
        if (c.timer > RCON_LOGIN_SECONDS) {
            rcon_fail(c, sink);
            return;
        }
    }
    if (c.state == RCON_CONNECTING) {
        const sockaddr_in to = rcon_address(c.ip, c.port);
        const int r =
            c.socket < 0 ? -1 : connect(c.socket, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        if (r == 0 || (c.socket >= 0 && errno == EISCONN)) {
            c.state = RCON_CONNECTED;
            rcon_append_message(c.send_buffer, c.connection_id, RCON_TYPE_COMMAND, "", 0);
            c.timer = 0;
        } else if (c.socket < 0 || (errno != EINPROGRESS && errno != EALREADY && errno != EINTR)) {
            rcon_fail(c, sink);
        }
        return;
    }
    if (c.state == RCON_COMPUTING && c.job_pending) {
        AsyncFunction *worker = async_function_globals::instance;
        if (!worker) {
            rcon_fail(c, sink);
            return;
        }
        if (worker->is_done(c.job_id)) {
            AsyncFunctionItem *item = worker->find(c.job_id);
            const crypto::ChallengeJob *job =
                item ? static_cast<const crypto::ChallengeJob *>(item->data) : nullptr;
            if (job && job->success) {
                logging::log(LOG_INFO, RCON_CHANNEL, "Challenge result calculated");
                Array<char> hex(*c.allocator);
                hex.resize(job->result.size * 2);
                crypto::bytes_to_hex(job->result.data, job->result.size, hex.data());
                rcon_append_message(c.send_buffer, c.connection_id, RCON_TYPE_ANSWER, hex.data(), hex.size());
                c.state = RCON_ANSWERED;
                rcon_cancel_job(c);
            } else {
                logging::log(LOG_WARNING, RCON_CHANNEL, "Failed to encrypt challenge.");
                rcon_fail(c, sink);
                return;
            }
        }
    }
    if (c.send_buffer.size() > RCON_MAX_SEND) {
        logging::log(LOG_ERROR, RCON_CHANNEL, "Send buffer overflow.");
        rcon_fail(c, sink);
        return;
    }
    while (c.state != RCON_CLOSED && rcon_receive_once(c, sink))
        rcon_handle_messages(c, sink);
    rcon_send(c, sink);
}

} // namespace tarrowen
