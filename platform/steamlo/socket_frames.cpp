#include "steamlo/socket_frames.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace steamlo {

namespace {

u32 read_size(const u8 *p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

} // namespace

u32 FrameReader::feed(const u8 *bytes, u32 n) {
    if (broken || ready()) return 0;
    u32 taken = 0;
    if (have < 4) {
        const u32 part = n < 4 - have ? n : 4 - have;
        memcpy(buffer + have, bytes, part);
        have += part;
        taken = part;
        if (have < 4) return taken;
        expected = read_size(buffer);
        if (expected < header_size || expected > MAX_FRAME) {
            broken = true;
            return taken;
        }
    }
    const u32 want = expected - have;
    const u32 part = n - taken < want ? n - taken : want;
    memcpy(buffer + have, bytes + taken, part);
    have += part;
    return taken + part;
}

bool send_all(int fd, const u8 *bytes, u32 n) {
    while (n) {
        const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        n -= u32(sent);
    }
    return true;
}

u32 receive_frame(int fd, u8 *out, u32 capacity, u32 header_size) {
    u32 have = 0, expected = 4;
    while (have < expected) {
        const ssize_t got = recv(fd, out + have, expected - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        have += u32(got);
        if (have == 4 && expected == 4) {
            expected = read_size(out);
            if (expected < header_size || expected > capacity) return 0;
        }
    }
    return expected;
}

} // namespace steamlo
