/*
 * Wraps system sockets in `Socket` values and converts addresses on the way in and out. `create`
 * makes a socket and probes its message size, while `connect_tcp` makes, connects and tunes one in
 * a single call. Failures show as an invalid handle or as the system's own result. A `Socket` is a
 * plain value without a destructor, so its holder must call `close`.
 */
#include "foundation/network/socket.h"

#include "foundation/utility/error_handler.h"

#include <cstdio>

namespace tarrowen {

namespace {

const char *const SOURCE = "runtime/foundation/network/socket";

Socket of_descriptor(os::Socket s) {
    Socket out;
    // Widening through `i64` turns a descriptor of -1 into all ones, which is `NO_HANDLE`, so
    // `valid` is then false.
    out.handle = u64(i64(s));
    return out;
}

// "%i.%i.%i.%i", most significant first; each number gives one byte.
bool parse_dotted(const char *host, u32 &address) {
    int a, b, c, d;
    if (sscanf(host, "%i.%i.%i.%i", &a, &b, &c, &d) != 4) return false;
    address = (u32(a) & 0xFF) << 24 | (u32(b) & 0xFF) << 16 | (u32(c) & 0xFF) << 8 | (u32(d) & 0xFF);
    return true;
}

} // namespace

// A reported 400 gives 576, 1400 stays, and 65507 gives 1500.
u32 clamp_max_message_size(bool query_succeeded, u32 reported, u32 option_length) {
    if (!query_succeeded || option_length != 4) return Socket::MIN_MESSAGE_SIZE;
    if (reported < Socket::MIN_MESSAGE_SIZE) return Socket::MIN_MESSAGE_SIZE;
    return reported > Socket::MAX_MESSAGE_SIZE ? u32(Socket::MAX_MESSAGE_SIZE) : reported;
}

i32 Socket::platform_socket_type(u32 type) {
    if (type == STREAM) return os::SYSTEM_SOCKET_STREAM;
    if (type == DATAGRAM) return os::SYSTEM_SOCKET_DATAGRAM;
    error_handler::error(CRASH_KIND_ASSERTION, SOURCE, __LINE__, __PRETTY_FUNCTION__,
                         "Unsupported socket type.");
}

Socket Socket::create(u32 type) {
    Socket s = of_descriptor(os::create_ipv4_socket(platform_socket_type(type)));
    // Runs for a refused socket too, which then carries the minimum size beside its invalid
    // handle.
    query_max_message_size(s);
    return s;
}

void Socket::close(Socket &socket) {
    if (socket.valid()) os::close_socket(socket.descriptor());
    // Makes a second close of the same object harmless. Other copies of the `Socket` still hold
    // the old handle.
    socket.handle = NO_HANDLE;
}

void Socket::query_max_message_size(Socket &socket) {
    u32 size = 0, length = 0;
    const bool ok = socket.valid() && os::query_max_message_size(socket.descriptor(), size, length);
    socket.max_message_size = clamp_max_message_size(ok, size, length);
}

i32 Socket::send_to(Socket &socket, const void *bytes, u32 size, const NetworkAddress &to) {
    return os::send_datagram(socket.descriptor(), bytes, size, to.address, u16(to.port));
}

i64 Socket::receive_from(Socket &socket, void *buffer, u32 capacity, NetworkAddress &from) {
    u32 address = 0;
    u16 port = 0;
    const i64 n = os::receive_datagram(socket.descriptor(), buffer, capacity, address, port);
    // An empty datagram gives 0 and still names its sender; on failure `from` keeps its old value.
    if (n >= 0) from = {address, port};
    return n;
}

bool Socket::connect(Socket &socket, const NetworkAddress &to) {
    // The error code is read only after a failed connect, with no other socket call between them.
    return os::connect_to(socket.descriptor(), to.address, u16(to.port)) ||
           os::last_socket_error() == os::SOCKET_ERROR_ALREADY_CONNECTED;
}

Socket Socket::connect_tcp(const char *host, u16 port, u32 timeout_ms) {
    os::Socket s;
    NetworkAddress to;
    u32 dotted;
    if (parse_dotted(host, dotted)) {
        s = os::create_tcp_socket();
        to = {dotted, port};
    } else {
        os::StreamAddress found;
        if (!os::resolve_tcp(host, port, found)) return Socket();
        s = os::create_socket(found.family, found.type, found.protocol);
        to = {found.address, found.port};
    }
    // Covers both branches above, so a socket that could not be made is never connected.
    if (s == os::INVALID_SOCKET) return Socket();
    Socket out = of_descriptor(s);
    const bool connected = timeout_ms == WAIT_FOREVER
                               ? connect(out, to)
                               : os::connect_within(s, to.address, u16(to.port), timeout_ms);
    if (!connected) {
        // The socket exists by now, so it has to be closed before the empty result is returned, or
        // its descriptor would leak.
        close(out);
        return Socket();
    }
    os::set_socket_no_delay(s, true);
    return out;
}

} // namespace tarrowen
