#include "application/network/http_get.h"

#include "foundation/network/socket.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarrowen {

namespace {

const char *const CHANNEL = "HTTP";
const u32 RECEIVE_PIECE = 4096;

void log_info(const char *text) {
    logging::log(LOG_INFO, CHANNEL, text);
}

// A line break would end the request line or the host header early and let the rest of the text
// pose as headers of its own.
bool has_line_break(const char *text) {
    return strpbrk(text, "\r\n") != nullptr;
}

// A dotted address is taken as it stands; any other host is looked up.
os::Socket connect_tcp(const char *host, u32 port) {
    if (port == 0 || port > 0xFFFF) return os::INVALID_SOCKET;
    return Socket::connect_tcp(host, u16(port)).descriptor();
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

bool http_get(const char *host, u32 port, const char *path, Array<char> &out) {
    if (has_line_break(host) || has_line_break(path)) {
        log_info(temp_printf("Refused a request to %s: line break in the host or path", host));
        return false;
    }
    const os::Socket s = connect_tcp(host, port);
    if (s == os::INVALID_SOCKET) {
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

} // namespace tarrowen
