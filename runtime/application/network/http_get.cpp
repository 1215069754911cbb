#include "application/network/http_get.h"

#include "foundation/network/socket.h"
#include "foundation/os/clock.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *const HTTP_CHANNEL = "HTTP";
const u32 RECEIVE_PIECE = 4096;

const HttpGetLimits DEFAULT_LIMITS = {HTTP_GET_CONNECT_TIMEOUT_MS, HTTP_GET_RECEIVE_TIMEOUT_MS,
                                      HTTP_GET_EXCHANGE_TIMEOUT_MS};
std::atomic<const HttpGetLimits *> limits_override{nullptr};

HttpGetLimits current_limits() {
    const HttpGetLimits *o = limits_override.load();
    return o ? *o : DEFAULT_LIMITS;
}

u64 now_ms() {
    return os::performance_counter() / (os::performance_frequency() / 1000);
}

void log_info(const char *text) {
    logging::log(LOG_INFO, HTTP_CHANNEL, text);
}

// A line break would end the request line or the host header early and let the rest of the text
// pose as headers of its own.
bool has_line_break(const char *text) {
    return strpbrk(text, "\r\n") != nullptr;
}

// A dotted address is taken as it stands; any other host is looked up.
os::Socket connect_tcp(const char *host, u32 port, u32 timeout_ms) {
    if (port == 0 || port > 0xFFFF) return os::INVALID_SOCKET;
    return Socket::connect_tcp(host, u16(port), timeout_ms).descriptor();
}

// Waits for the next piece of the response within the receive limit and what is left of the
// exchange's; logs the limit that ran out.
bool wait_for_response(os::Socket s, const char *host, const HttpGetLimits &limits, u64 deadline_ms) {
    const u64 now = now_ms();
    const u64 left = deadline_ms > now ? deadline_ms - now : 0;
    const bool exchange_bound = left <= limits.receive_ms;
    // A server that keeps sending is stopped by the deadline too.
    const os::SocketPoll ready =
        left ? os::wait_socket_readable(s, exchange_bound ? u32(left) : limits.receive_ms)
             : os::SOCKET_POLL_NOT_READY;
    // An error reads as ready: the receive that follows reports it.
    if (ready != os::SOCKET_POLL_NOT_READY) return true;
    if (exchange_bound)
        log_info(temp_printf("No complete response from %s within %u ms", host, limits.exchange_ms));
    else
        log_info(temp_printf("No response from %s within %u ms", host, limits.receive_ms));
    return false;
}

bool send_request(os::Socket s, const char *host, const char *path, Allocator &allocator) {
    static const char format[] = "GET /%s HTTP/1.0\r\nHost: %s\r\n\r\n";
    const u64 size = sizeof format + strlen(path) + strlen(host);
    if (size > 0x7FFFFFFF) return false; // beyond what the formatter can count
    Array<char> request(allocator);
    request.resize(u32(size));
    const int length = snprintf(request.data(), request.size(), format, path, host);
    return length > 0 && os::send_all(s, request.data(), u64(length));
}

} // namespace

bool http_get(const char *host, u32 port, const char *path, Array<char> &out, bool *timed_out) {
    bool no_time_flag;
    bool &limit_ran_out = timed_out ? *timed_out : no_time_flag;
    limit_ran_out = false;
    if (has_line_break(host) || has_line_break(path)) {
        log_info(temp_printf("Refused a request to %s: line break in the host or path", host));
        return false;
    }
    const HttpGetLimits limits = current_limits();
    const u64 deadline = now_ms() + limits.exchange_ms;
    const os::Socket s = connect_tcp(host, port, limits.connect_ms);
    if (s == os::INVALID_SOCKET) {
        limit_ran_out = os::last_socket_error() == os::SOCKET_ERROR_TIMED_OUT;
        if (limit_ran_out)
            log_info(temp_printf("Failed to connect to %s: no answer within %u ms", host, limits.connect_ms));
        else
            log_info(temp_printf("Failed to connect to %s", host));
        return false;
    }
    // Without the request there is no response to wait for; a true result would pass an empty
    // answer off as the server's.
    if (!send_request(s, host, path, out.allocator())) {
        log_info(
            temp_printf("Failed to send the request to %s - error %i", host, int(os::last_socket_error())));
        os::close_socket(s);
        return false;
    }

    char piece[RECEIVE_PIECE];
    for (u32 received = 0;;) {
        if (received > HTTP_GET_MAX_RESPONSE - RECEIVE_PIECE) {
            log_info(temp_printf("Response from %s cut at %u bytes", host, received));
            break;
        }
        if (!wait_for_response(s, host, limits, deadline)) {
            limit_ran_out = true;
            break;
        }
        const i64 n = os::receive(s, piece, RECEIVE_PIECE);
        if (n == 0) break;
        if (n < 0) {
            const u32 error = os::last_socket_error();
            if (error != EAGAIN && error != EWOULDBLOCK)
                log_info(temp_printf("Client disconnected - bad recv %i", int(error)));
            break;
        }
        out.insert(out.end(), piece, piece + n);
        received += u32(n);
    }
    out.push_back(0);
    os::close_socket(s);
    return true;
}

void set_http_get_limits(const HttpGetLimits *limits) {
    limits_override.store(limits);
}

} // namespace tarrowen
