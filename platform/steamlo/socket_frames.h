#pragma once
// The socket backend's framing: each frame is a request or a reply exactly as the in-process path
// has them, their leading u32 size being the frame's length. A connection's first frame is its
// hello (HelloFrame), answered with the user's id (ValueReply<u64>).
#include "steamlo/fields.h"

namespace steamlo {

enum : u16 { FRAME_HELLO = 0xFFF0 };

// Written by the socket backend, read by the daemon.
struct HelloFrame {
    static constexpr u16 op = FRAME_HELLO;
    u32 account = 0;
    u32 app_id = 0;
    Text<NAME_LIMIT> persona;
    Text<LANGUAGE_LIMIT> language;
    template <typename F> void fields(F &&f) { f(account), f(app_id), f(persona), f(language); }
};
enum : u32 { MAX_FRAME = MAX_REQUEST > MAX_REPLY ? MAX_REQUEST : MAX_REPLY };

// Collects frames from a byte stream read in pieces of any size. A size below the header or over
// the limit breaks the stream for good: the peer is dropped, nothing is guessed.
struct FrameReader {
    // Takes up to `n` bytes; returns how many it took. It takes none while a frame is ready.
    u32 feed(const u8 *bytes, u32 n);
    bool ready() const { return have >= 4 && have == expected; }
    // The ready frame; `pop` makes room for the next.
    const u8 *frame() const { return buffer; }
    u32 frame_size() const { return expected; }
    void pop() { have = expected = 0; }

    u32 header_size = REQUEST_HEADER; // the least a frame holds
    u32 have = 0;
    u32 expected = 0; // 0 until the size is read
    bool broken = false;
    alignas(8) u8 buffer[MAX_FRAME];
};

// The whole buffer onto a stream socket, without SIGPIPE; false when the peer is gone.
bool send_all(int fd, const u8 *bytes, u32 n);
// One whole frame from a blocking socket into `out` (at most `capacity`); its size, 0 when the peer
// is gone or the frame breaks the limits.
u32 receive_frame(int fd, u8 *out, u32 capacity, u32 header_size);

} // namespace steamlo
