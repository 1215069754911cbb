#pragma once

#include "application/services/irc_line.h"

namespace tarrowen {

// Cuts received bytes into lines ended by CR LF. A line that a receive cut off is kept and
// completed by the next receive; one that outgrows IRC_LINE_CAPACITY without an end is handed
// on in pieces of that size, so the buffer stays bounded whatever the peer sends.
struct IrcLineBuffer {
    using LineFunction = void (*)(void *user, const char *text, u32 length);

    IrcLineBuffer() : pending_length(0) {}

    // Calls `line` for every line the bytes complete, in order, without its CR LF.
    void feed(const char *data, u32 size, LineFunction line, void *user);
    // Forgets a partial line (the connection it came from is gone).
    void clear() { pending_length = 0; }

    u32 pending_length;
    char pending[IRC_LINE_CAPACITY];
};

} // namespace tarrowen
