/*
 * Collects bytes one at a time in a fixed buffer and calls back for each finished line, testing
 * for CR LF before testing for a full buffer.
 */
#include "application/services/irc_line_buffer.h"

namespace tarrowen {

void IrcLineBuffer::feed(const char *data, u32 size, LineFunction line, void *user) {
    for (u32 i = 0; i < size; ++i) {
        pending[pending_length++] = data[i];
        if (pending_length >= 2 && pending[pending_length - 2] == '\r' &&
            pending[pending_length - 1] == '\n') {
            const u32 length = pending_length - 2;
            // The text handed out is `pending` itself, so it holds only during the callback; the
            // next byte overwrites it.
            pending_length = 0;
            line(user, pending, length);
        } else if (pending_length == IRC_LINE_CAPACITY) {
            pending_length = 0;
            line(user, pending, IRC_LINE_CAPACITY);
        }
    }
}

} // namespace tarrowen
