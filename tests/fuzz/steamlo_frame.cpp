// A daemon connection's byte stream in pieces of any size: frames are collected within their
// limits, a broken size drops the connection, the first frame must be a hello, and what follows
// reaches the core as that user's requests. Input: u8 piece size (0: all at once), then the stream;
// each run is a fresh connection (its user removed after).
#include "steamlo/daemon.h"

#include <cstring>

using namespace steamlo;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static Daemon *daemon = new Daemon();
    if (size < 1) return 0;
    const u32 piece = data[0] ? data[0] : u32(size);
    Daemon::Peer &peer = *make_new<Daemon::Peer>(daemon->allocator);
    bool open = true;
    for (u32 at = 1; open && at < size;) {
        const u32 n = u32(size) - at < piece ? u32(size) - at : piece;
        for (u32 used = 0; open && used < n;) {
            const u32 took = peer.reader.feed(data + at + used, n - used);
            used += took;
            if (peer.reader.broken)
                open = false;
            else if (peer.reader.ready())
                open = daemon->handle_frame(peer);
            if (peer.reader.have > peer.reader.expected && peer.reader.have > 4) __builtin_trap();
            if (!took && !peer.reader.ready() && open) __builtin_trap(); // a stalled stream
        }
        at += n;
    }
    daemon->close_peer(peer);
    make_delete(daemon->allocator, &peer);
    if (daemon->core.users.size() != 0) __builtin_trap(); // every user left with its connection
    return 0;
}
