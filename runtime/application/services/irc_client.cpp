#include "application/services/irc_client.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/os/process.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const IRC_CHANNEL = "IRC Client";

void log_info(const char *text) {
    logging::log(LOG_INFO, IRC_CHANNEL, text);
}

IrcText text_of(const char *s) {
    return {s, u32(strlen(s))};
}

// Appends the pieces, then a line feed. CR and LF would end the line early and NUL the text, so
// the pieces lose them.
void append_line(DynamicString &out, const IrcText *pieces, u32 count) {
    u32 total = out.length();
    for (u32 i = 0; i < count; ++i)
        total += pieces[i].length;
    u32 at = out.length();
    out.set_length(total + 1);
    for (u32 i = 0; i < count; ++i)
        for (u32 j = 0; j < pieces[i].length; ++j)
            if (pieces[i].text[j] != '\r' && pieces[i].text[j] != '\n' && pieces[i].text[j] != 0)
                out[at++] = pieces[i].text[j];
    out[at++] = '\n';
    out.set_length(at);
}

void append_line(DynamicString &out, std::initializer_list<const char *> pieces) {
    IrcText texts[8];
    u32 n = 0;
    for (const char *p : pieces)
        if (n < 8) texts[n++] = text_of(p);
    append_line(out, texts, n);
}

void assign(DynamicString &out, IrcText t) {
    out.set_length(t.length);
    memcpy(out.data(), t.text, t.length);
}

bool is_numeric(IrcText t) {
    if (t.length == 0) return false;
    for (u32 i = 0; i < t.length; ++i)
        if (t.text[i] < '0' || t.text[i] > '9') return false;
    return true;
}

} // namespace

IrcClient::IrcClient()
    : connect_jobs(0), allocator("irc_client", memory_globals::default_allocator()),
      socket(os::INVALID_SOCKET), connected(0), connecting(0), closing(0), outgoing(allocator),
      messages(allocator), read_cursor(0) {}

IrcClient::~IrcClient() {
    closing.store(1, std::memory_order_release);
    {
        ScopedLock l(lock);
        if (connecting) os::shutdown_socket(socket); // ends a blocking connect or login send
    }
    while (connect_jobs.load(std::memory_order_acquire) != 0)
        os::sleep_milliseconds(1);
    disconnect();
    ScopedLock l(lock);
    if (socket != os::INVALID_SOCKET) os::close_socket(socket);
    socket = os::INVALID_SOCKET;
}

bool IrcClient::initialize() {
    ScopedLock l(lock);
    if (socket != os::INVALID_SOCKET) return true;
    const os::Socket s = os::create_tcp_socket();
    if (s == os::INVALID_SOCKET) {
        log_info("Failed to create socket");
        return false;
    }
    // What a failed step made is closed again, so the client stays not initialized.
    if (!os::set_socket_reuse_address(s, true)) {
        log_info("Failed setting socket options");
        os::close_socket(s);
        return false;
    }
    if (!os::set_socket_blocking(s, true)) {
        log_info(temp_printf("Failed setting IO mode (%d) for socket", int(os::last_socket_error())));
        os::close_socket(s);
        return false;
    }
    socket = s;
    log_info("IRC Client Initialized");
    return true;
}

bool IrcClient::is_initialized() {
    ScopedLock l(lock);
    return socket != os::INVALID_SOCKET;
}

bool IrcClient::connect(const char *host, u32 port, const char *nick, const char *password) {
    DynamicString name(allocator, nick);
    for (u32 i = 0; i < name.length(); ++i)
        if (name[i] == ' ') name[i] = '_';

    os::Socket s;
    {
        ScopedLock l(lock);
        // Another connect, or a live connection, owns the socket: leave it alone.
        if (closing.load(std::memory_order_acquire) || connecting || is_connected() ||
            socket == os::INVALID_SOCKET) {
            log_info(temp_printf("Could not connect to %s:%d", host, int(port)));
            return false;
        }
        connecting = 1;
        s = socket;
    }

    u32 address;
    if (!os::resolve_ipv4(host, address)) {
        log_info("IRC server could not be found");
        ScopedLock l(lock);
        connecting = 0;
        return false;
    }
    if (port == 0 || port > 0xFFFF || !os::connect_ipv4(s, address, u16(port))) {
        log_info(temp_printf("Could not connect to %s:%d", host, int(port)));
        ScopedLock l(lock);
        os::close_socket(s);
        socket = os::INVALID_SOCKET;
        connecting = 0;
        return false;
    }
    if (closing.load(std::memory_order_acquire)) {
        ScopedLock l(lock);
        close_connection();
        return false;
    }
    if (!login(name.c_str(), password)) {
        log_info("Failed to login");
        return false;
    }
    ScopedLock l(lock);
    connecting = 0;
    lines.clear();
    connected.store(1, std::memory_order_release);
    return true;
}

bool IrcClient::send_line(std::initializer_list<const char *> pieces) {
    DynamicString text(allocator);
    append_line(text, pieces);
    return os::send_all(socket, text.c_str(), text.length());
}

bool IrcClient::login(const char *nick, const char *password) {
    const bool sent = send_line({"HELLO"}) && (!*password || send_line({"PASS ", password})) &&
                      send_line({"NICK ", nick}) &&
                      send_line({"USER ", nick, " IRCClient 8 * :Cpp IRC Client"});
    if (!sent) {
        log_info(temp_printf("Failed sending data with error: %d", int(os::last_socket_error())));
        ScopedLock l(lock);
        close_connection();
    }
    return sent;
}

void IrcClient::close_connection() {
    connected.store(0, std::memory_order_release);
    connecting = 0;
    os::shutdown_socket(socket);
    if (os::close_socket(socket))
        log_info("Disconnected from Server");
    else
        log_info(temp_printf("closesocket function failed with error: %ld\n", long(os::last_socket_error())));
    socket = os::INVALID_SOCKET;
}

void IrcClient::disconnect() {
    ScopedLock l(lock);
    if (!is_connected()) return;
    close_connection();
    lines.clear();
}

void IrcClient::queue_line(std::initializer_list<const char *> pieces) {
    append_line(outgoing, pieces);
}

void IrcClient::poll_receive() {
    i64 received;
    {
        ScopedLock l(lock);
        if (!is_connected()) return;
        memset(receive_buffer, 0, sizeof receive_buffer);
        const os::SocketPoll ready = os::poll_socket_readable(socket);
        if (ready == os::SOCKET_POLL_ERROR) {
            log_info("POLL ERROR");
            disconnect();
            return;
        }
        if (ready == os::SOCKET_POLL_NOT_READY) return;
        received = os::receive(socket, receive_buffer, RECEIVE_BUFFER_SIZE - 1);
        if (received <= 0) {
            disconnect();
            return;
        }
    }
    process_received(receive_buffer, u32(received));
}

void IrcClient::poll_send() {
    if (outgoing.empty()) return;
    ScopedLock l(lock);
    if (!is_connected()) return;
    const os::SocketPoll ready = os::poll_socket_writable(socket);
    if (ready == os::SOCKET_POLL_ERROR) {
        log_info("POLL ERROR");
        disconnect();
        return;
    }
    if (ready == os::SOCKET_POLL_NOT_READY) return;
    outgoing.append("\n");
    if (!os::send_all(socket, outgoing.c_str(), outgoing.length())) {
        log_info(temp_printf("Failed sending data with error: %d", int(os::last_socket_error())));
        disconnect();
    }
    outgoing.set_length(0);
}

bool IrcClient::poll_message(const IrcMessage *&out) {
    if (messages.empty()) return false;
    const u32 index = read_cursor++;
    if (index < messages.size()) {
        out = &messages[index];
        return true;
    }
    read_cursor = 0;
    messages.clear();
    return false;
}

void IrcClient::process_received(const char *data, u32 size) {
    lines.feed(data, size, handle_line, this);
}

void IrcClient::handle_line(void *client, const char *text, u32 length) {
    IrcClient &c = *static_cast<IrcClient *>(client);
    parse_irc_line(text, length, c.line);
    c.dispatch();
}

IrcMessage &IrcClient::new_message(u32 kind) {
    messages.resize(messages.size() + 1);
    messages.back().kind = kind;
    return messages.back();
}

void IrcClient::dispatch() {
    const IrcText none = {"", 0};
    const u32 n = line.parameter_count;
    auto parameter = [&](u32 i) { return i < n ? line.parameters[i] : none; };
    const IrcText command = line.command;

    // An error or a ping is answered and the lines after it in the block are still handled.
    if (command.equals_ignoring_case("ERROR")) {
        if (n)
            log_info(temp_printf("Error to %.*s", int(line.parameters[0].length), line.parameters[0].text));
        else
            log_info("Error");
        return;
    }
    if (command.equals_ignoring_case("PING")) {
        const IrcText pong[] = {text_of("PONG "), parameter(0)};
        append_line(outgoing, pong, 2);
        log_info(temp_printf("Sending PONG to %.*s", int(parameter(0).length), parameter(0).text));
        return;
    }

    auto queue = [&](u32 kind, IrcText a, IrcText b, IrcText c) {
        IrcMessage &m = new_message(kind);
        assign(m.a, a);
        assign(m.b, b);
        assign(m.c, c);
    };
    if (command.equals_ignoring_case("PRIVMSG")) {
        queue(parameter(1).contains('#') ? IRC_CHANNEL_MSG : IRC_PRIVATE_MSG, line.nick, parameter(1),
              parameter(2));
    } else if (command.equals_ignoring_case("JOIN")) {
        queue(IRC_JOIN_MSG, line.nick, parameter(1), text_of(" joined "));
    } else if (command.equals_ignoring_case("PART")) {
        queue(IRC_LEAVE_MSG, line.nick, parameter(1), text_of(" left "));
    } else if (command.equals_ignoring_case("KICK")) {
        queue(IRC_SYSTEM_MSG, parameter(1), parameter(2), parameter(3));
    } else if (command.equals_ignoring_case("353")) {
        if (n == 5) {
            log_info("Sending names result");
            queue(IRC_NAMES_MSG, parameter(1), parameter(3), parameter(4));
        }
    } else if (command.equals_ignoring_case("322")) {
        if (n == 5) queue(IRC_LIST_MSG, parameter(1), parameter(3), parameter(2));
    } else if (command.equals_ignoring_case("323")) {
        if (n == 3) queue(IRC_LIST_MSG, parameter(1), parameter(2), text_of("CHANNELS_END"));
    } else if (is_numeric(command)) {
        if (n == 4) {
            queue(IRC_SYSTEM_MSG, parameter(1), parameter(2), parameter(3));
        } else {
            for (u32 i = 0; i < n; ++i)
                log_info(temp_printf("Failed parsing warning message: %.*s", int(line.parameters[i].length),
                                     line.parameters[i].text));
        }
    }
}

} // namespace tarrowen
