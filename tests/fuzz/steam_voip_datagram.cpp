// Any senders and bytes as voice datagrams against a service that hosts a room and has joined one:
// lists only from the host, reports only from members, voice only from peers with a record. Input:
// records of {u8 sender (0 host, 1 member, 2 stranger, 3 the local peer), u8 length, bytes}. The
// service allocates from a bounded allocator that must get everything back.
#include "foundation/memory/memory_globals.h"
#include "steam/voip/steam_voip.h"
#include "support/bounded_allocator.h"

#include <cstring>

using namespace tarrowen;

namespace {

const PeerId PEERS[] = {0x1100000000000a, 0x1100000000000b, 0x1100000000000c, 0x1100000000000d};
const u64 JOINED = 0x2222;

void answer(void *, VoipEvent &e) {
    e.result = e.kind == VoipEvent::MEMBER_ADDED ? 3 : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    memory_globals::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    test::BoundedAllocator allocator(1u << 20);
    {
        SteamVoip voip(&allocator);
        const u64 hosted = voip.create_room();
        SteamVoipRoom &room = *voip.find_room(hosted);
        voip.add_member(room, PEERS[1]);
        voip.add_member(room, PEERS[3]);
        voip.join_room(PEERS[0], PEERS[3], JOINED);
        const VoipCallback callback = {answer, nullptr};
        u8 message[260];
        for (size_t at = 0; at + 2 <= size;) {
            const PeerId sender = PEERS[data[at] & 3];
            u32 n = data[at + 1];
            at += 2;
            if (n > size - at) n = u32(size - at);
            memcpy(message, data + at, n);
            // A room id of 0xAA then seven bytes names the hosted room (bit 0 of the next byte
            // clear) or the joined one.
            if (n >= 9 && message[1] == 0xAA) {
                const u64 id = message[2] & 1 ? JOINED : hosted;
                for (int i = 0; i < 8; ++i)
                    message[1 + i] = u8(id >> (56 - 8 * i));
            }
            at += n;
            voip.handle_datagram(sender, message, n, callback);
            voip.sync_peers();
            u8 pcm[512];
            voip.read_voice_samples(3, pcm, sizeof pcm);
        }
    }
    if (allocator.live != 0) __builtin_trap();
    return 0;
}
