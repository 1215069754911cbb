// Cuts arbitrary bytes into packets of the visual debug link as a connection receives them, in
// pieces of at most 8192 bytes, and parses each. The first byte chooses the side: bit 0 a client
// (ids translated, a received registry applied). Every message that comes out must write itself
// again into a packet that parses back to the same bytes; nothing may stay allocated.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/orbmessages.h"

#include "wendralruntime/memory/memoryheap.h"

using namespace Ostra;

namespace {
std::vector<u8> Rewrite(Message &m) {
    return navtest::PacketOf(m);
}

void Check(const MessageTypeRegistry &r, Message &m) {
    (void)m.Describe();
    if (std::string(m.GetTypeName()) == MessageAggregatedBlob::TypeName) {
        const MessageAggregatedBlob &a = static_cast<const MessageAggregatedBlob &>(m);
        MessageAggregatedBlob::Record rec;
        u32 end = 0;
        for (bool more = a.GetFirstRecord(rec); more; more = a.GetNextRecord(rec)) {
            if (rec.offset + MessageAggregatedBlob::EntryHeaderSize + u64(rec.byteSize) > a.GetUsedSize())
                __builtin_trap();
            end = rec.offset + MessageAggregatedBlob::EntryHeaderSize + rec.byteSize;
        }
        if (end != a.GetUsedSize()) __builtin_trap();
    }
    // Written again and parsed on the side that numbers the types, it stays the same.
    const std::vector<u8> once = Rewrite(m);
    MessageBuffer buffer(once.data(), u32(once.size()));
    Ptr<Message> again;
    if (r.ParsePacket(buffer, false, again) != MessageTypeRegistry::Parse_Message) __builtin_trap();
    if (Rewrite(*again) != once) __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    navtest::StartNavigationLibraryForFuzzing();
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        const bool client = (data[0] & 1) != 0;
        MessageTypeRegistry registry;
        navtest::RegisterAllTypes(registry);
        MessageBuffer collected;
        collected.Clear();
        bool closed = false;
        for (size_t at = 1; at < size && !closed;) {
            const size_t piece = size - at < 8192 ? size - at : 8192;
            if (!collected.Append(data + at, u32(piece))) break;
            at += piece;
            for (;;) {
                Ptr<Message> message;
                const MessageTypeRegistry::ParseResult r = registry.ParsePacket(collected, client, message);
                if (r == MessageTypeRegistry::Parse_Incomplete) break;
                if (r == MessageTypeRegistry::Parse_BadLength) {
                    closed = true; // the connection closes
                    break;
                }
                if (message) {
                    if (client && message->GetTypeId() == 0)
                        registry.ApplyRemoteRegistry(static_cast<MessageRegistry &>(*message));
                    else
                        Check(registry, *message);
                }
                if (!collected.RemoveFirstPacket()) __builtin_trap();
            }
        }
    }
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}
