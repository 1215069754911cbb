// Blobs as the visual debug link receives them: a type id in four bytes, then the blob. Taken as
// this machine's blob it travels through a blob message (checked when set, swapped out and back
// when read); taken as the peer's bytes it is read as received. Only what the type's checked swap
// accepts reaches the receivers: query blobs go to their display builder, path blobs to the path
// display, every other type to the placeholder that reports it.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/memoryfile.h"

#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/path/livepathblob.h"
#include "wendralruntime/visualdebug/blobmessagehandler.h"
#include "wendralruntime/visualdebug/querydisplaylistbuilders.h"
#include "wendralruntime/visualdebug/transport/messageblob.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/visualsystem/displaylistmanager.h"
#include "wendralruntime/visualsystem/displaylistscope.h"

#include <cstring>

using namespace Ostra;

namespace {

struct ConnectedServer final : VisualDebugServer {
    bool SendBlob(BlobHandler &) override { return true; }
    bool IsTransportConnected() const override { return true; }
};

struct DrawingReceiver final : IBlobReceiver {
    BlobTypeId id = 0;
    DisplayListManager *manager = nullptr;
    const QueryDisplayListBuilderRegistry *registry = nullptr;
    void Receive(Message *message, const void *bytes, u32 size) override {
        if (id == BlobTypeTraits<PathBlob>::typeId) {
            DisplayListScope scope(manager, true);
            if (size >= sizeof(PathBlob))
                DisplayQueryPath(scope, *static_cast<const PathBlob *>(bytes), size, QueryPathDisplayConfig(),
                                 true);
        } else {
            registry->DisplayQueryBlob(manager, id, bytes, size);
        }
        message->Release();
    }
};

std::vector<u8> Packet(BlobTypeId id, const u8 *bytes, u32 size) {
    std::vector<u8> packet(20 + size_t(size));
    const u32 header[5] = {0, 0, id, size, size};
    std::memcpy(packet.data(), header, 20);
    if (size) std::memcpy(packet.data() + 20, bytes, size);
    return packet;
}

void Run(const u8 *data, size_t size) {
    if (size < 4) return;
    BlobTypeId id;
    std::memcpy(&id, data, 4);
    const u8 *blob = data + 4;
    const u32 blobSize = u32(size - 4);

    ConnectedServer server;
    DisplayListManager manager(&server);
    Ptr<QueryDisplayListBuilderRegistry> registry;
    registry.Adopt(new QueryDisplayListBuilderRegistry());
    Ptr<BlobMessageHandler> handler;
    handler.Adopt(new BlobMessageHandler());
    handler->SetWarnOnMissingReceiver(true);
    Array<Ptr<DrawingReceiver>> receivers;
    for (u32 i = 0; i <= registry->GetBuilderCount(); ++i) {
        Ptr<DrawingReceiver> receiver;
        receiver.Adopt(new DrawingReceiver());
        receiver->id = i < registry->GetBuilderCount() ? registry->GetBuilderTypeId(i)
                                                       : BlobTypeTraits<PathBlob>::typeId;
        receiver->manager = &manager;
        receiver->registry = registry.Get();
        handler->SetReceiver(receiver->id, receiver.Get());
        receivers.PushBack(receiver);
    }

    // As this machine's blob: set, written in the peer's order, read back.
    {
        Ptr<MessageBlob> sent;
        sent.Adopt(new MessageBlob());
        const navtest::ExactImage exact(blob, blobSize);
        if (sent->SetBlobBytes(id, blobSize, exact.Data(), blobSize)) {
            navtest::MemoryFile file;
            sent->Write(&file);
            file.position = 0;
            Ptr<MessageBlob> received;
            received.Adopt(new MessageBlob());
            // A damaged blob whose parts overlap may not survive the way out and back.
            if (received->Read(&file)) handler->Handle(received.Get());
        }
    }
    // As the peer's bytes.
    {
        const std::vector<u8> packet = Packet(id, blob, blobSize);
        navtest::MemoryFile file(packet);
        Ptr<MessageBlob> received;
        received.Adopt(new MessageBlob());
        if (received->Read(&file)) handler->Handle(received.Get());
    }
    // As an aggregated message's records.
    {
        navtest::MemoryFile file(std::vector<u8>(data, data + size));
        Ptr<MessageAggregatedBlob> aggregated;
        aggregated.Adopt(new MessageAggregatedBlob());
        if (aggregated->Read(&file)) DispatchAggregatedBlob(*handler, *aggregated);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    return navtest::FuzzWithoutLeaks(data, size, Run);
}
