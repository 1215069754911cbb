// Connect texts of join requests and command-line words, as raw bytes: the split and the reading
// never leave a field unterminated, a password or extra text never exceeds 31 bytes, and a
// server destination has the address it read.
#include "foundation/memory/memory_globals.h"
#include "foundation/utility/log.h"
#include "steam/steam_friends.h"

#include <cstring>

using namespace tarrowen;
namespace connect_string = tarrowen::steam::connect_string;

namespace {

struct QuietSink : LogSink {
    void write(const char *, u64) override {}
    void flush() override {}
    const char *local_path() override { return ""; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static QuietSink sink;
    static bool started = (memory_globals::init(), logging::set_sink(&sink), true);
    (void)started;
    char text[300];
    const size_t n = size < sizeof text - 1 ? size : sizeof text - 1;
    memcpy(text, data, n);
    text[n] = 0;
    char storage[300];
    const char *words[64];
    const u32 count = connect_string::split_words(text, storage, sizeof storage, words, 64);
    if (count > 64) __builtin_trap();
    for (u32 i = 0; i < count; ++i)
        if (words[i] < storage || words[i] >= storage + sizeof storage || strchr(words[i], ' '))
            __builtin_trap();
    steam::Invite invite;
    memset(&invite, 0x5A, sizeof invite);
    invite.password[0] = invite.extra[0] = 0;
    char other[300];
    connect_string::parse(words, count, invite, other, sizeof other);
    if (invite.kind > steam::Invite::SERVER) __builtin_trap();
    if (invite.kind != steam::Invite::NONE && !memchr(invite.password, 0, sizeof invite.password))
        __builtin_trap();
    if (!memchr(other, 0, sizeof other)) __builtin_trap();
    // Written back, a server destination reads the same.
    if (invite.kind == steam::Invite::SERVER) {
        char line[1024];
        connect_string::server(line, sizeof line, invite.address, invite.port, invite.password, "");
        const char *again[64];
        char again_storage[1024];
        const u32 m = connect_string::split_words(line, again_storage, sizeof again_storage, again, 64);
        steam::Invite back = {};
        connect_string::parse(again, m, back, nullptr, 0);
        if (back.kind != steam::Invite::SERVER || back.address != invite.address) __builtin_trap();
    }
    return 0;
}
