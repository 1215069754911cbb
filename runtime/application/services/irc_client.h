#pragma once

#include "application/services/irc_line.h"
#include "application/services/irc_line_buffer.h"
#include "application/services/irc_message.h"
#include "foundation/memory/child_allocator.h"
#include "foundation/os/socket.h"
#include "foundation/thread/mutex.h"

#include <atomic>
#include <initializer_list>

namespace tarrowen {

// The game layer's chat client for IRC servers: one blocking TCP socket, connected and logged in
// by a job on a worker, then polled by the main thread once a frame without ever waiting.
//
// Sharing the socket: a connect claims it (`connecting`) and alone uses it until it either hands
// over a logged-in connection (`connected`, stored with release order) or closes it. The main
// thread touches the socket only while connected, and a connect refuses to start then. Every
// change of the socket and the two flags happens under `lock`.
class IrcClient {
public:
    enum : u32 {
        RECEIVE_BUFFER_SIZE = 4096,
        // How long a connect waits for the server to accept the login (its welcome, 001).
        REGISTRATION_TIMEOUT_MS = 30000,
        // What the server may send before its welcome; more is a refusal.
        MAX_REGISTRATION_TEXT = 64 * 1024,
    };

    IrcClient();
    // Aborts a connect in progress and waits for every connect job, then closes the socket.
    ~IrcClient();
    IrcClient(const IrcClient &) = delete;
    IrcClient &operator=(const IrcClient &) = delete;

    // Makes the socket; true at once when there is one.
    bool initialize();
    // Resolves, connects and logs in; blocks, so it runs on a job worker. True once the server has
    // welcomed the login (registration is done); a refusal (an error reply, ERROR or a close) is
    // logged with the server's reason and gives false.
    bool connect(const char *host, u32 port, const char *nick, const char *password);
    void disconnect();

    bool is_initialized();
    bool is_connected() const { return connected.load(std::memory_order_acquire) != 0; }

    // Appends the pieces as one line for the next send poll. Line breaks inside the pieces are
    // dropped, so a text can never smuggle in a command of its own.
    void queue_line(std::initializer_list<const char *> pieces);

    // Once a frame while connected, in this order.
    void poll_receive();
    void poll_send();

    // Hands out the received messages one by one; at the end (false) the queue is emptied. The
    // message stays valid until the next call.
    bool poll_message(const IrcMessage *&out);

    // Handles received bytes as the receive poll does.
    void process_received(const char *data, u32 size);
    // Registration: reads the whole lines of `held_received` from `scanned` on (moving it past
    // them); true for the welcome, false with `refused` and `refusal` set for a refusal, else false
    // while undecided. A ping is answered on the socket.
    bool registration_answer(u32 &scanned, bool &refused, DynamicString &refusal);

    // Connect jobs that are queued or running; the job that submits a connect counts itself in.
    std::atomic<u32> connect_jobs;

    ChildAllocator allocator; // "irc_client"
    Mutex lock;
    os::Socket socket; // os::INVALID_SOCKET when not initialized
    std::atomic<u8> connected;
    u8 connecting;
    std::atomic<u8> closing;
    char receive_buffer[RECEIVE_BUFFER_SIZE];
    IrcLineBuffer lines;
    IrcLine line; // the line being handled
    DynamicString outgoing;
    // What the server sent during registration, handled by the first receive poll (the messages
    // belong to the main thread).
    DynamicString held_received;
    Array<IrcMessage> messages;
    u32 read_cursor;

private:
    bool login(const char *nick, const char *password);
    bool wait_for_welcome();
    bool send_line(std::initializer_list<const char *> pieces);
    void close_connection();
    static void handle_line(void *client, const char *text, u32 length);
    void dispatch();
    IrcMessage &new_message(u32 kind);
};

} // namespace tarrowen
