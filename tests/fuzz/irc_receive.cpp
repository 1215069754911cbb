// Bytes from an IRC server: whatever arrives, cut into receives of any size, must keep the client's
// line handling within its buffers, and every reply it queues must stay one line of its own.
#include "application/services/irc_client.h"
#include "foundation/memory/memory_globals.h"

#include <cstdlib>
#include <cstring>

using namespace tarrowen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static IrcClient *client = [] {
        memory_globals::init();
        return make_new<IrcClient>(memory_globals::default_allocator());
    }();
    if (size == 0) return 0;
    // The first byte sets the size of the receives, as the network cuts them (at most 4033 bytes,
    // within the 4095 of one receive).
    const size_t piece = 1 + data[0] % 97 * 42;
    const char *bytes = reinterpret_cast<const char *>(data + 1);
    for (size_t at = 0; at < size - 1;) {
        const size_t n = size - 1 - at < piece ? size - 1 - at : piece;
        client->process_received(bytes + at, u32(n));
        at += n;
        if (client->lines.pending_length >= IRC_LINE_CAPACITY) abort();
    }
    const IrcMessage *m;
    while (client->poll_message(m))
        if (m->kind > IRC_LIST_MSG) abort();

    // Only pongs are answered, each on a line of its own.
    const char *out = client->outgoing.c_str();
    for (const char *line = out; *line;) {
        if (strncmp(line, "PONG ", 5) != 0) abort();
        const char *end = strchr(line, '\n');
        if (!end || memchr(line, '\r', size_t(end - line))) abort();
        line = end + 1;
    }
    client->outgoing.set_length(0);
    client->lines.clear();

    // The same bytes as the answer to a login: a welcome, a refusal or undecided, never past them.
    const u32 held =
        u32(size - 1 < IrcClient::MAX_REGISTRATION_TEXT ? size - 1 : IrcClient::MAX_REGISTRATION_TEXT);
    client->held_received.set_length(held);
    memcpy(client->held_received.data(), bytes, held);
    u32 scanned = 0;
    bool refused = false;
    DynamicString refusal(memory_globals::default_allocator());
    const bool welcomed = client->registration_answer(scanned, refused, refusal);
    if (scanned > held || (welcomed && refused)) abort();
    client->held_received.set_length(0);
    return 0;
}
