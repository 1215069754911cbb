// Replays arbitrary bytes as a recorded capture of the visual debug link: a client socket over the
// capture reader receives it in pieces (the first byte chooses their size), parses every packet,
// and records each message again through a capture writer with a size limit. The replay must end
// when the file is used up, the recording stop at its limit; nothing may stay allocated.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"
#include "navigation/support/orbmessages.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/transport/filesocketimpl.h"
#include "wendralruntime/visualdebug/transport/orbsocket.h"

using namespace Ostra;

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    navtest::StartNavigationLibraryForFuzzing();
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        Ptr<navtest::MemoryFile> capture =
            navtest::Owned(new navtest::MemoryFile(std::vector<u8>(data + 1, data + size)));
        Ptr<navtest::MemoryFile> recording = navtest::Owned(new navtest::MemoryFile());
        const u64 limit = u64(data[0]) * 16;
        FileSocketFactory replay(FileSocketFactory::Kind_Read, capture.Get(), 0);
        FileSocketFactory record(FileSocketFactory::Kind_Write, recording.Get(), limit);
        OrbSocket client(false, &replay);
        OrbSocket server(false, &record);
        const bool opened = client.CreateClient("127.0.0.1", 4888, nullptr);
        if (opened != (size > 1)) __builtin_trap();
        server.CreateServer(4888, nullptr);
        MessageTypeRegistry registry;
        navtest::RegisterAllTypes(registry);
        MessageBuffer collected;
        collected.Clear();
        std::vector<u8> chunk(1 + data[0] % 64 * 128);
        u64 lastPacket = 0;
        // Each receive takes bytes or, between fillers, nothing: the file runs out in bounded steps.
        for (size_t step = 0; !client.CheckAbort(); ++step) {
            if (step > 2 * size + 4) __builtin_trap();
            const i32 n = client.Receive(chunk.data(), i32(chunk.size()));
            if (n < 0 || n > i32(chunk.size())) __builtin_trap();
            if (n == 0 || !collected.Append(chunk.data(), u32(n))) continue;
            Ptr<Message> m;
            MessageTypeRegistry::ParseResult r;
            while ((r = registry.ParsePacket(collected, true, m)) != MessageTypeRegistry::Parse_Incomplete &&
                   r != MessageTypeRegistry::Parse_BadLength) {
                if (m && m->GetTypeId() == 0)
                    registry.ApplyRemoteRegistry(static_cast<MessageRegistry &>(*m));
                if (m) {
                    const std::vector<u8> packet = navtest::PacketOf(*m);
                    const bool full = server.CheckAbort();
                    const i32 sent = server.Send(packet.data(), i32(packet.size()));
                    if (full ? sent != 0 : sent != i32(packet.size())) __builtin_trap();
                    if (sent) lastPacket = packet.size();
                }
                collected.RemoveFirstPacket();
            }
            if (r == MessageTypeRegistry::Parse_BadLength) break;
        }
        // The recording passes its limit by at most the packet that reached it.
        if (limit && recording->bytes.size() >= limit + lastPacket) __builtin_trap();
        u8 rest[16];
        if (client.CheckAbort() && client.Receive(rest, sizeof(rest)) > 0) __builtin_trap();
    }
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}
