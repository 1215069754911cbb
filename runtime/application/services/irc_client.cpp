/*
 * Runs an IRC connection over one TCP socket, split between a blocking connect and polled traffic.
 * `connect`, which may run on a job thread, claims the socket through `connecting`, logs in and
 * waits for the server's 001. After that `poll_receive` feeds incoming bytes to a line splitter
 * whose lines `dispatch` turns into messages, and `poll_send` sends what `queue_line` gathered.
 * `lock` guards the socket's state, but `outgoing` and `messages` are also used outside it, so
 * queueing and polling belong on one thread. Once a connection is closed, `initialize` must make a
 * new socket before the next connect.
 */
#include "application/services/irc_client.h"

#include "foundation/memory/memory_globals.h"
#include "foundation/os/clock.h"
#include "foundation/os/process.h"
#include "foundation/utility/log.h"
#include "foundation/utility/temp_printf.h"

#include <cstring>

namespace tarrowen {

namespace {

const char *const IRC_CHANNEL = "IRC Client";

void log_irc_info(const char *text) {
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
    // Room for every byte plus the line feed; the length is cut back at the end to what was kept.
    // The pieces "PRIVMSG ", "#a", " :" and "hi\r\nyou" become "PRIVMSG #a :hiyou" and one line
    // feed, so a script's text cannot start a second command.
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

// "001" passes; an empty text, "PING" or "+1" does not.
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
      held_received(allocator), messages(allocator), read_cursor(0) {}

IrcClient::~IrcClient() {
    // Set before the count is awaited, so a connect job that starts late gives up at its first
    // check and one under way stops at its next.
    closing.store(1, std::memory_order_release);
    {
        ScopedLock l(lock);
        if (connecting) os::shutdown_socket(socket); // ends a blocking connect or login send
    }
    // Waits without the lock, because a connect job needs it to finish. The members it uses must
    // stay until the count is zero.
    while (connect_jobs.load(std::memory_order_acquire) != 0)
        os::sleep_milliseconds(1);
    disconnect();
    ScopedLock l(lock);
    if (socket != os::INVALID_SOCKET) os::close_socket(socket);
    socket = os::INVALID_SOCKET;
}

bool IrcClient::initialize() {
    ScopedLock l(lock);
    // Calling this again keeps the existing socket, even while a connect is using it.
    if (socket != os::INVALID_SOCKET) return true;
    const os::Socket s = os::create_tcp_socket();
    if (s == os::INVALID_SOCKET) {
        log_irc_info("Failed to create socket");
        return false;
    }
    // What a failed step made is closed again, so the client stays not initialized.
    if (!os::set_socket_reuse_address(s, true)) {
        log_irc_info("Failed setting socket options");
        os::close_socket(s);
        return false;
    }
    if (!os::set_socket_blocking(s, true)) {
        log_irc_info(temp_printf("Failed setting IO mode (%d) for socket", int(os::last_socket_error())));
        os::close_socket(s);
        return false;
    }
    socket = s;
    log_irc_info("IRC Client Initialized");
    return true;
}

bool IrcClient::is_initialized() {
    ScopedLock l(lock);
    return socket != os::INVALID_SOCKET;
}

bool IrcClient::connect(const char *host, u32 port, const char *nick, const char *password) {
    DynamicString name(allocator, nick);
    // A space would split the nick into two parameters of the NICK line: "my nick" is sent as
    // "my_nick".
    for (u32 i = 0; i < name.length(); ++i)
        if (name[i] == ' ') name[i] = '_';

    os::Socket s;
    {
        ScopedLock l(lock);
        // Another connect, or a live connection, owns the socket: leave it alone.
        if (closing.load(std::memory_order_acquire) || connecting || is_connected() ||
            socket == os::INVALID_SOCKET) {
            log_irc_info(temp_printf("Could not connect to %s:%d", host, int(port)));
            return false;
        }
        // Reserves the socket while the lock is released. The blocking steps below must run
        // without the lock, or the destructor could not take it to shut the socket down.
        connecting = 1;
        s = socket;
    }

    u32 address;
    if (!os::resolve_ipv4(host, address)) {
        // The socket was not used yet, so it is kept and another attempt needs no new
        // `initialize`.
        log_irc_info("IRC server could not be found");
        ScopedLock l(lock);
        connecting = 0;
        return false;
    }
    // The range is tested before the cast to 16 bits, where 72203 would turn into 6667. A negative
    // port from a script arrives as a huge unsigned number and is refused here too.
    if (port == 0 || port > 0xFFFF || !os::connect_ipv4(s, address, u16(port))) {
        log_irc_info(temp_printf("Could not connect to %s:%d", host, int(port)));
        ScopedLock l(lock);
        // After a failed connect the socket is given up, so `initialize` has to make another one
        // before the next try.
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
    // `login` closes the connection itself when a send fails, so there is nothing left to close
    // here, unlike after a failed welcome.
    if (!login(name.c_str(), password)) {
        log_irc_info("Failed to login");
        return false;
    }
    if (!wait_for_welcome()) {
        log_irc_info("Failed to login");
        ScopedLock l(lock);
        close_connection();
        return false;
    }
    ScopedLock l(lock);
    connecting = 0;
    lines.clear();
    // Set last: from this moment the polling thread may read `held_received` and use `lines`,
    // which this thread must no longer touch.
    connected.store(1, std::memory_order_release);
    return true;
}

// Sends at once instead of through `outgoing`, which `poll_send` would not send before the
// connection counts as connected.
bool IrcClient::send_line(std::initializer_list<const char *> pieces) {
    DynamicString text(allocator);
    append_line(text, pieces);
    return os::send_all(socket, text.c_str(), text.length());
}

bool IrcClient::login(const char *nick, const char *password) {
    // USER as RFC 2812 has it (user, mode, unused, real name): servers refuse a fifth parameter.
    const bool sent = send_line({"HELLO"}) && (!*password || send_line({"PASS ", password})) &&
                      send_line({"NICK ", nick}) && send_line({"USER ", nick, " 8 * :Cpp IRC Client"});
    if (!sent) {
        log_irc_info(temp_printf("Failed sending data with error: %d", int(os::last_socket_error())));
        ScopedLock l(lock);
        close_connection();
    }
    return sent;
}

// Refusals of a login: a bad or taken nick, a missing parameter, a wrong password, a ban.
static bool is_login_refusal(IrcText command) {
    static const char *const codes[] = {"431", "432", "433", "436", "437", "461", "462", "463", "464", "465"};
    for (const char *code : codes)
        if (command.equals_ignoring_case(code)) return true;
    return false;
}

// Returns true once the welcome is found. False means either that more bytes are needed or that
// the login was refused, which the caller tells apart by `refused`. It parses into the same `line`
// as `dispatch`, which is possible because `poll_receive` does nothing until `connected` is set.
bool IrcClient::registration_answer(u32 &scanned, bool &refused, DynamicString &refusal) {
    // Whole lines only, each once; the rest waits for more bytes.
    u32 start = scanned;
    for (u32 i = scanned; i < held_received.length(); ++i) {
        if (held_received[i] != '\n') continue;
        u32 end = i;
        if (end > start && held_received[end - 1] == '\r') --end;
        parse_irc_line(held_received.c_str() + start, end - start, line);
        start = i + 1;
        // Moves past whole lines only. With "NOTICE x\r\n:s 00" held, `scanned` becomes 10, and
        // the unfinished second line is read again from its start when more bytes arrive.
        scanned = start;
        if (line.command.equals_ignoring_case("001")) return true;
        if (line.command.equals_ignoring_case("PING")) {
            const IrcText none = {"", 0};
            const IrcText pong[] = {text_of("PONG "), line.parameter_count ? line.parameters[0] : none};
            DynamicString text(allocator);
            append_line(text, pong, 2);
            // Some servers hold back the welcome until their ping is answered, so the answer
            // cannot wait for `poll_send`.
            os::send_all(socket, text.c_str(), text.length());
            continue;
        }
        if (line.command.equals_ignoring_case("ERROR") || is_login_refusal(line.command)) {
            refused = true;
            // The server's own words: its code and the line's last parameter.
            const IrcText last =
                line.parameter_count ? line.parameters[line.parameter_count - 1] : IrcText{"", 0};
            refusal = temp_printf("%.*s %.*s", int(line.command.length), line.command.text, int(last.length),
                                  last.text);
            return false;
        }
    }
    return false;
}

bool IrcClient::wait_for_welcome() {
    // Counter ticks per millisecond: a counter of 10,000,000 ticks a second gives 10000, which
    // makes the times below milliseconds.
    const u64 frequency = os::performance_frequency() / 1000;
    // A fixed end for the whole wait, so a server that keeps sending small pieces cannot stretch
    // it.
    const u64 deadline = os::performance_counter() / frequency + REGISTRATION_TIMEOUT_MS;
    DynamicString refusal(allocator);
    bool refused = false;
    u32 scanned = 0;
    held_received.set_length(0); // what an earlier connection left is not this one's
    for (;;) {
        if (closing.load(std::memory_order_acquire)) return false;
        const u64 now = os::performance_counter() / frequency;
        // The first test also keeps `deadline - now` from wrapping below zero. An error from the
        // wait is not treated as a timeout; it goes on to `receive`, which reports the failure.
        if (now >= deadline ||
            os::wait_socket_readable(socket, u32(deadline - now)) == os::SOCKET_POLL_NOT_READY) {
            log_irc_info(temp_printf("The server did not welcome the login within %u ms",
                                     u32(REGISTRATION_TIMEOUT_MS)));
            return false;
        }
        char piece[RECEIVE_BUFFER_SIZE];
        const i64 n = os::receive(socket, piece, sizeof piece);
        if (n <= 0) {
            log_irc_info("The server closed the connection before it welcomed the login");
            return false;
        }
        // Everything received is kept until the welcome, so this limit bounds the memory a
        // talkative server can take.
        if (held_received.length() + u32(n) > MAX_REGISTRATION_TEXT) {
            log_irc_info("The server sent too much before it welcomed the login");
            return false;
        }
        const u32 at = held_received.length();
        held_received.set_length(at + u32(n));
        memcpy(held_received.data() + at, piece, size_t(n));
        // On success the held text stays, welcome line included, and `poll_receive` handles it
        // later so that scripts see it as messages.
        if (registration_answer(scanned, refused, refusal)) return true;
        if (refused) {
            log_irc_info(temp_printf("Login refused by the server: %s", refusal.c_str()));
            return false;
        }
    }
}

// Expects the caller to hold `lock`. It also ends a connect in progress by clearing `connecting`,
// and leaves the client not initialized.
void IrcClient::close_connection() {
    connected.store(0, std::memory_order_release);
    connecting = 0;
    os::shutdown_socket(socket);
    if (os::close_socket(socket))
        log_irc_info("Disconnected from Server");
    else
        log_irc_info(
            temp_printf("closesocket function failed with error: %ld\n", long(os::last_socket_error())));
    socket = os::INVALID_SOCKET;
}

void IrcClient::disconnect() {
    ScopedLock l(lock);
    // A connect still in progress is not stopped here, because `connected` is set only at its end.
    if (!is_connected()) return;
    close_connection();
    lines.clear();
}

void IrcClient::queue_line(std::initializer_list<const char *> pieces) {
    // Lines may be queued while there is no connection; they stay in `outgoing` until `poll_send`
    // finds one.
    append_line(outgoing, pieces);
}

void IrcClient::poll_receive() {
    // What arrived during registration is handled first, as if it had just been received.
    if (is_connected() && !held_received.empty()) {
        // Copied and emptied before it is handled, so the held text is handled only once.
        DynamicString held(allocator);
        held.set_length(held_received.length());
        memcpy(held.data(), held_received.data(), held_received.length());
        held_received.set_length(0);
        process_received(held.c_str(), held.length());
    }
    i64 received;
    {
        // `disconnect` below takes `lock` again, so the lock must admit the thread that already
        // holds it. The received lines are handled after it is released.
        ScopedLock l(lock);
        if (!is_connected()) return;
        memset(receive_buffer, 0, sizeof receive_buffer);
        const os::SocketPoll ready = os::poll_socket_readable(socket);
        if (ready == os::SOCKET_POLL_ERROR) {
            log_irc_info("POLL ERROR");
            disconnect();
            return;
        }
        if (ready == os::SOCKET_POLL_NOT_READY) return;
        // One byte less than the buffer, so the zero written by memset still ends the text.
        received = os::receive(socket, receive_buffer, RECEIVE_BUFFER_SIZE - 1);
        // 0 means the server closed its side and a negative value is an error; both end the
        // connection.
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
        log_irc_info("POLL ERROR");
        disconnect();
        return;
    }
    if (ready == os::SOCKET_POLL_NOT_READY) return;
    outgoing.append("\n");
    if (!os::send_all(socket, outgoing.c_str(), outgoing.length())) {
        log_irc_info(temp_printf("Failed sending data with error: %d", int(os::last_socket_error())));
        disconnect();
    }
    // Emptied after a failed send too, so these lines are not repeated on a later connection. The
    // early returns above keep them instead.
    outgoing.set_length(0);
}

bool IrcClient::poll_message(const IrcMessage *&out) {
    if (messages.empty()) return false;
    // With two messages, three calls give the first, the second and then false, which empties the
    // list and rewinds the cursor. Messages that arrive in between join the same round. The
    // pointer handed out is good only until the list grows or is emptied.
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

// A static function, since the line splitter calls back through a plain pointer; `client` carries
// the object. Each line is dispatched before the next one overwrites `line`.
void IrcClient::handle_line(void *client, const char *text, u32 length) {
    IrcClient &c = *static_cast<IrcClient *>(client);
    parse_irc_line(text, length, c.line);
    c.dispatch();
}

IrcMessage &IrcClient::new_message(u32 kind) {
    // The reference returned is good only until the next message is added, which may move the
    // array.
    messages.resize(messages.size() + 1);
    messages.back().kind = kind;
    return messages.back();
}

void IrcClient::dispatch() {
    const IrcText none = {"", 0};
    const u32 n = line.parameter_count;
    // Reads past the last parameter give an empty text, so a short line yields empty fields rather
    // than reading stale entries.
    auto parameter = [&](u32 i) { return i < n ? line.parameters[i] : none; };
    const IrcText command = line.command;

    // An error or a ping is answered and the lines after it in the block are still handled.
    if (command.equals_ignoring_case("ERROR")) {
        if (n)
            log_irc_info(
                temp_printf("Error to %.*s", int(line.parameters[0].length), line.parameters[0].text));
        else
            log_irc_info("Error");
        return;
    }
    if (command.equals_ignoring_case("PING")) {
        const IrcText pong[] = {text_of("PONG "), parameter(0)};
        append_line(outgoing, pong, 2);
        log_irc_info(temp_printf("Sending PONG to %.*s", int(parameter(0).length), parameter(0).text));
        return;
    }

    auto queue = [&](u32 kind, IrcText a, IrcText b, IrcText c) {
        IrcMessage &m = new_message(kind);
        assign(m.a, a);
        assign(m.b, b);
        assign(m.c, c);
    };
    if (command.equals_ignoring_case("PRIVMSG")) {
        // A target such as "#a" makes it a channel message, a plain nick a private one. The sender
        // goes to a, the target to b and the text to c.
        queue(parameter(1).contains('#') ? IRC_CHANNEL_MSG : IRC_PRIVATE_MSG, line.nick, parameter(1),
              parameter(2));
    } else if (command.equals_ignoring_case("JOIN")) {
        queue(IRC_JOIN_MSG, line.nick, parameter(1), text_of(" joined "));
    } else if (command.equals_ignoring_case("PART")) {
        queue(IRC_LEAVE_MSG, line.nick, parameter(1), text_of(" left "));
    } else if (command.equals_ignoring_case("KICK")) {
        queue(IRC_SYSTEM_MSG, parameter(1), parameter(2), parameter(3));
    } else if (command.equals_ignoring_case("353")) {
        // Only the expected shape is queued. A 353 with another count is dropped here and does not
        // fall through to the general numeric branch; 322 and 323 do the same.
        if (n == 5) {
            log_irc_info("Sending names result");
            queue(IRC_NAMES_MSG, parameter(1), parameter(3), parameter(4));
        }
    } else if (command.equals_ignoring_case("322")) {
        if (n == 5) queue(IRC_LIST_MSG, parameter(1), parameter(3), parameter(2));
    } else if (command.equals_ignoring_case("323")) {
        // 323 ends a channel list, so scripts get a last LIST_MSG with "CHANNELS_END" where the
        // earlier entries carry parameter 2.
        if (n == 3) queue(IRC_LIST_MSG, parameter(1), parameter(2), text_of("CHANNELS_END"));
    } else if (is_numeric(command)) {
        // With exactly four parameters the last two go to b and c and the code itself is not
        // passed on, unlike in the branch below.
        if (n == 4) {
            queue(IRC_SYSTEM_MSG, parameter(1), parameter(2), parameter(3));
        } else if (n >= 2) {
            // Any other reply (the welcome 001 to 005, the counts 251 to 266, the message of the day
            // 372 to 376, ...): a = own nick, b = the code, c = the rest of the line.
            IrcMessage &m = new_message(IRC_SYSTEM_MSG);
            assign(m.a, parameter(1));
            assign(m.b, command);
            // Joins the rest with single spaces: the parameters "a", "b" and "c" from index 2 on
            // give "a b c". With n = 2 the loop does not run and c stays empty.
            for (u32 i = 2; i < n; ++i) {
                if (i > 2) m.c.append(" ");
                const u32 at = m.c.length();
                m.c.set_length(at + parameter(i).length);
                memcpy(m.c.data() + at, parameter(i).text, parameter(i).length);
            }
        }
    }
}

} // namespace tarrowen
