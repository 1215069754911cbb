// Arbitrary datagrams to a hosting lobby, a joined member and a joiner, and to a browser, from the
// host's address, a member's and strangers', with updates between: blocks must stay within their
// announced bounds and nothing may be read outside a datagram. What the lobbies send is dropped.
#include "application/network/lan_client.h"
#include "foundation/memory/memory_globals.h"
#include "support/bounded_allocator.h"
#include "support/network/connection_fuzz.h"
#include "support/network/recording_manager.h"

using namespace tarrowen;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

namespace {

void drop(void *, const u8 *, u32, const NetworkAddress &) {}

const NetworkAddress SOURCES[4] = {
    {0x0A000001, 5000}, {0x0A000002, 6000}, {0x0A000003, 6001}, {0x7F000001, 1}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    static test::DroppedLog quiet;
    static test::RecordingManager *manager = new test::RecordingManager;
    logging::set_sink(&quiet);
    test::BoundedAllocator allocator(1u << 20);
    {
        // Fresh per input: members register their addresses in it.
        LanTransport own_transport(0x7F000001, 0);
        LanTransport *transport = &own_transport;
        const LanDatagramSink sink{drop, nullptr};
        LanLobby host(0x11, manager, *transport, 0x7F000001, 0, 8, &sink, &allocator);
        LanLobby member(0xA2, manager, *transport, 0x7F000001, 0, SOURCES[0], &sink, &allocator);
        LanLobby joiner(0xB3, manager, *transport, 0x7F000001, 0, SOURCES[0], &sink, &allocator);
        LanLobbyBrowser browser(0x7F000001, &sink, &allocator);
        browser.refresh(5000);
        // The member knows the host and itself.
        const u8 list[] = {7,    0,    2,    0,    0,    0, 0, 0, 0, 0, 0x11, 127,  0,  0, 1,
                           0x13, 0x88, 0x23, 0x28, 0,    0, 0, 0, 0, 0, 0,    0xA2, 10, 0, 0,
                           2,    0x17, 0x70, 0x1B, 0x58, 0, 0, 0, 0, 0, 0,    0,    0};
        member.dispatch(list, sizeof(list), SOURCES[0]);
        const u8 reply = 6;
        browser.dispatch(&reply, 1, SOURCES[0]);
        LanLobby *lobbies[3] = {&host, &member, &joiner};
        // Records: [control][u16 length][bytes]; control: target (2 bits), source (2 bits), update.
        size_t at = 0;
        while (at + 3 <= size) {
            const u8 control = data[at];
            u32 n = u32(data[at + 1]) << 8 | data[at + 2];
            at += 3;
            if (n > size - at) n = u32(size - at);
            if (n > 1200) n = 1200;
            const NetworkAddress &source = SOURCES[(control >> 2) & 3];
            if ((control & 3) == 3)
                browser.dispatch(data + at, n, source);
            else
                lobbies[control & 3]->dispatch(data + at, n, source);
            at += n;
            if (control & 0x10) {
                for (LanLobby *l : lobbies) {
                    l->update(float(control >> 5) * 0.5f);
                    if (l->data.size() > 64 * 1024) __builtin_trap();
                    for (const LanLobby::Member *m : l->members)
                        if (m->data.size() > 64 * 1024) __builtin_trap();
                }
                browser.update(0.1f);
            }
            if (host.watchers.size() > LanLobby::MAX_WATCHERS) __builtin_trap();
        }
    }
    logging::set_sink(nullptr);
    if (allocator.live != 0) __builtin_trap(); // everything given back
    return 0;
}
