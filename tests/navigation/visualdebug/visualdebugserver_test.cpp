// The visual debug server started from a world: a client on 127.0.0.1 gets the handshake, sends
// its end of synchronisation and then receives the frames; the modes that open nothing.
#ifdef WENDRAL_DEV
#include "navigation/support/basesystemtest.h"
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"

#include "wendralruntime/base/sdkversion.h"
#include "wendralruntime/blob/blobfieldarray.h"
#include "wendralruntime/blob/blobtypes.h"
#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/blobmessagehandler.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/attributesmanager.h"
#include "wendralruntime/world/world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Ostra {
// A type of a category no registry holds.
OSTRA_BLOB_TYPE_UNSWAPPED(UnregisteredTestBlob, 200, 1, 0)
struct UnregisteredTestBlob {
    u32 word;
};
} // namespace Ostra

using namespace Ostra;
using navtest::Owned;

namespace visualdebugservertest {

using Clock = std::chrono::steady_clock;
constexpr auto Generous = std::chrono::seconds(60);

// What the client took off its connection: blob type ids in arrival order, and the end-of-frame
// indexes.
struct Received {
    std::vector<BlobTypeId> blobs;
    std::vector<u32> frames;
    std::string version;
    // Every aggregated record's type id and bytes, in arrival order.
    std::vector<std::pair<BlobTypeId, std::vector<u8>>> records;
};

// A field array as the viewer reads it, by field name.
struct Fields {
    std::string name;
    std::map<std::string, std::pair<u32, u32>> fields32; // kind, raw value
    std::map<std::string, std::string> strings;
    struct Multi {
        u32 kind;
        std::string labels;
        std::vector<u32> values;
    };
    std::map<std::string, Multi> multi;
};

template <typename T> std::string Text(const BlobArray<T> &a) {
    return a.GetCount() ? std::string(a.GetValues(), a.GetCount() - 1) : std::string();
}

Fields ReadFields(const std::vector<u8> &bytes) {
    const auto &root = *reinterpret_cast<const BlobFieldArray *>(bytes.data());
    Fields out;
    out.name = Text(root.m_name);
    for (u32 i = 0; i < root.m_fields32.GetCount(); ++i) {
        const BlobField32 &f = root.m_fields32.GetValues()[i];
        out.fields32[Text(f.m_name)] = {f.m_type, f.m_value};
    }
    for (u32 i = 0; i < root.m_strings.GetCount(); ++i) {
        const BlobFieldString &f = root.m_strings.GetValues()[i];
        out.strings[Text(f.m_name)] = Text(f.m_value);
    }
    for (u32 i = 0; i < root.m_multiFields.GetCount(); ++i) {
        const BlobMultiField32 &f = root.m_multiFields.GetValues()[i];
        const u32 *values = f.m_values.GetValues();
        out.multi[Text(f.m_name)] = {f.m_type, Text(f.m_label), {values, values + f.m_values.GetCount()}};
    }
    return out;
}

// The field arrays of each frame the client received, frame by frame.
std::vector<std::vector<Fields>> FieldArraysByFrame(const Received &received) {
    std::vector<std::vector<Fields>> frames(1);
    for (const auto &[type, bytes] : received.records) {
        if (type == BlobTypeTraits<BlobFieldArray>::typeId) frames.back().push_back(ReadFields(bytes));
        if (type == BlobTypeTraits<EndOfFrameBlob>::typeId) frames.emplace_back();
    }
    frames.pop_back(); // not ended yet
    return frames;
}

u32 Bits(float value) {
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

void Collect(OrbConnection &client, Received &into) {
    while (Message *m = client.GetNextReceivedMessage()) {
        if (!std::strcmp(m->GetTypeName(), MessageBlob::TypeName)) {
            auto *blob = static_cast<MessageBlob *>(m);
            into.blobs.push_back(blob->GetBlobTypeId());
            if (blob->GetBlobTypeId() == BlobTypeTraits<SdkVersionBlob>::typeId && blob->GetByteSize() > 8) {
                const char *bytes = static_cast<const char *>(blob->GetBytes());
                u32 count = 0;
                i32 offset = 0;
                std::memcpy(&count, bytes, 4);
                std::memcpy(&offset, bytes + 4, 4);
                const u64 start = u64(4 + i64(offset));
                if (offset >= 0 && start + count <= blob->GetByteSize() && count > 0)
                    into.version.assign(bytes + start, count - 1);
            }
        } else if (!std::strcmp(m->GetTypeName(), MessageAggregatedBlob::TypeName)) {
            auto *aggregated = static_cast<MessageAggregatedBlob *>(m);
            MessageAggregatedBlob::Record r;
            for (bool more = aggregated->GetFirstRecord(r); more; more = aggregated->GetNextRecord(r)) {
                into.blobs.push_back(r.typeId);
                const u8 *bytes = static_cast<const u8 *>(r.bytes);
                into.records.emplace_back(r.typeId, std::vector<u8>(bytes, bytes + r.byteSize));
                if (r.typeId == BlobTypeTraits<EndOfFrameBlob>::typeId && r.byteSize == 12) {
                    u32 frame = 0;
                    std::memcpy(&frame, r.bytes, 4);
                    into.frames.push_back(frame);
                }
            }
        }
        m->Release();
    }
}

class VisualDebugServerTest : public navtest::BaseSystemTest {
protected:
    void TearDown() override {
        if (client) {
            client->Stop();
            client.Reset();
        }
        clientTypes.reset();
        BaseSystemTest::TearDown();
    }
    // A threaded client, started once the server listens.
    OrbConnection &Connect(u16 port) {
        // Made once the base system runs: the registry allocates from its heaps.
        clientTypes = std::make_unique<MessageTypeRegistry>();
        navtest::RegisterServerTypes(*clientTypes);
        client = Owned(new OrbConnection(true, nullptr, nullptr, nullptr, nullptr, clientTypes.get(), -1, 0));
        EXPECT_TRUE(client->Start("127.0.0.1", port, 0));
        return *client;
    }
    // A polled network server on the port; null when it did not start.
    static VisualDebugServer *StartPolled(World &world, u16 port) {
        VisualDebugServerConfig config;
        config.serverPort = port;
        return world.StartVisualDebug(config) == 1 ? world.GetVisualDebugServer() : nullptr;
    }
    void SendSynchronisation() {
        MessageBlob *sync = client->GetRegistry().Create<MessageBlob>(nullptr, true);
        ASSERT_NE(sync, nullptr);
        ASSERT_TRUE(sync->SetBlobBytes(BlobTypeTraits<EndOfSynchronizationBlob>::typeId, 0, nullptr, 0));
        ASSERT_FALSE(client->SendMessage(sync));
    }
    // Updates the world until the condition holds or the generous bound passed.
    template <typename F> bool UpdateUntil(World &world, F condition) {
        for (const auto end = Clock::now() + Generous; Clock::now() < end; Thread::MSleep(1)) {
            world.Update(0.25f);
            Collect(*client, received);
            if (condition()) return true;
        }
        return false;
    }

    std::unique_ptr<MessageTypeRegistry> clientTypes;
    Ptr<OrbConnection> client;
    Received received;
};

TEST_F(VisualDebugServerTest, AWorldServesAClientTheHandshakeThenNumberedFrames) {
    for (const u32 threaded : {0u, 1u}) {
        SCOPED_TRACE(threaded ? "threaded connection" : "polled connection");
        received = Received();
        const u16 port = navtest::FreeLoopbackPort();
        World world(1);
        VisualDebugServerConfig config;
        config.serverPort = port;
        config.broadcastPort = 4887; // a loopback server announces nothing all the same
        config.threadedConnection = threaded;
        ASSERT_EQ(world.StartVisualDebug(config), 1);
        VisualDebugServer *server = world.GetVisualDebugServer();
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(server->GetConfig().serverName,
                  String("VisualDebugServer:") + String(std::to_string(port).c_str()));
        EXPECT_EQ(server->GetConnection()->GetAnnouncePort(), 0);
        EXPECT_EQ(server->GetOwnerThreadId(), world.GetOwnerThreadId());
        EXPECT_FALSE(server->IsConnected());

        Connect(port);
        ASSERT_TRUE(UpdateUntil(world, [&] { return !received.blobs.empty(); }));
        EXPECT_TRUE(server->IsConnected());
        EXPECT_EQ(received.blobs[0], BlobTypeTraits<SdkVersionBlob>::typeId);
        EXPECT_FALSE(received.version.empty());
        // Connected but not synchronised: no end of frame yet.
        for (int i = 0; i < 5; ++i)
            world.Update(0.25f);
        Collect(*client, received);
        EXPECT_TRUE(received.frames.empty());
        EXPECT_FALSE(server->AreFramesStarted());

        SendSynchronisation();
        ASSERT_TRUE(UpdateUntil(world, [&] { return received.frames.size() >= 3; }));
        EXPECT_TRUE(server->IsClientSynchronised());
        EXPECT_EQ(std::vector<u32>(received.frames.begin(), received.frames.begin() + 3),
                  (std::vector<u32>{0, 1, 2}));

        // Log lines: from the owner thread once frames run; channel 9 and other threads never.
        const auto logs = [&] {
            return std::count(received.blobs.begin(), received.blobs.end(), BlobTypeTraits<LogBlob>::typeId);
        };
        EXPECT_EQ(server->SendLog(0x9000, "hidden"), 1);
        std::thread other([&] { EXPECT_EQ(server->SendLog(0x1000, "elsewhere"), 1); });
        other.join();
        EXPECT_EQ(server->SendLog(0x1000, "shown"), 1);
        ASSERT_TRUE(UpdateUntil(world, [&] { return logs() >= 1; }));
        const size_t framesBefore = received.frames.size();
        ASSERT_TRUE(UpdateUntil(world, [&] { return received.frames.size() >= framesBefore + 2; }));
        EXPECT_EQ(logs(), 1);

        client->Stop();
        client.Reset();
        world.StopVisualDebug();
        EXPECT_EQ(world.GetVisualDebugServer(), nullptr);
    }
}

TEST_F(VisualDebugServerTest, ModesThatOpenNothingOrCannotOpenTheirFile) {
    World world(1);
    VisualDebugServerConfig none;
    none.mode = 2;
    EXPECT_EQ(world.StartVisualDebug(none), 1);
    world.Update(0.25f);
    EXPECT_FALSE(world.GetVisualDebugServer()->IsConnected());

    VisualDebugServerConfig file;
    file.mode = VisualDebugServerConfig::Mode_File;
    EXPECT_EQ(world.StartVisualDebug(file), 0);
    EXPECT_TRUE(log.Saw("File Connection requires a filename."));
    file.fileName = "/nonexistent-folder/capture.bin";
    EXPECT_EQ(world.StartVisualDebug(file), 0);
    EXPECT_TRUE(log.Saw("[/nonexistent-folder/capture.bin] can't be opened for write."));
    EXPECT_NE(world.GetVisualDebugServer(), nullptr); // the stopped server stays for the next start
}

// A second viewer starts from a reset counter: its first end of frame carries 0xFFFFFFFF.
TEST_F(VisualDebugServerTest, AReconnectedViewerCountsOnFromTheReset) {
    const u16 port = navtest::FreeLoopbackPort();
    World world(1);
    VisualDebugServer *server = StartPolled(world, port);
    ASSERT_NE(server, nullptr);
    for (int viewer = 0; viewer < 2; ++viewer) {
        SCOPED_TRACE(viewer);
        received = Received();
        Connect(port);
        ASSERT_TRUE(UpdateUntil(world, [&] { return !received.blobs.empty(); }));
        SendSynchronisation();
        ASSERT_TRUE(UpdateUntil(world, [&] { return received.frames.size() >= 3; }));
        const std::vector<u32> first(received.frames.begin(), received.frames.begin() + 3);
        EXPECT_EQ(first, viewer == 0 ? (std::vector<u32>{0, 1, 2}) : (std::vector<u32>{0xFFFFFFFFu, 0, 1}));
        client->Stop();
        client.Reset();
        clientTypes.reset();
        for (const auto end = Clock::now() + Generous; server->IsConnected() && Clock::now() < end;
             Thread::MSleep(1))
            world.Update(0.25f);
        ASSERT_FALSE(server->IsConnected());
    }
    world.StopVisualDebug();
}

// A capture: the version blob, then one end of frame per update from the first on.
TEST_F(VisualDebugServerTest, FileModeRecordsTheVersionThenEveryFrame) {
    const std::string path = testing::TempDir() + "visualdebug_capture.bin";
    {
        World world(1);
        VisualDebugServerConfig config;
        config.mode = VisualDebugServerConfig::Mode_File;
        config.fileName = path.c_str();
        ASSERT_EQ(world.StartVisualDebug(config), 1);
        EXPECT_TRUE(world.GetVisualDebugServer()->IsConnected());
        EXPECT_TRUE(world.GetVisualDebugServer()->AreFramesStarted());
        // A type the blob registry does not know is refused and reported once.
        Ptr<BlobHandler> unknown;
        unknown.Adopt(new TypedBlobHandler<UnregisteredTestBlob>());
        unknown->AllocateBlob(4, 4);
        EXPECT_FALSE(world.GetVisualDebugServer()->SendBlob(*unknown));
        EXPECT_FALSE(world.GetVisualDebugServer()->SendBlob(*unknown));
        EXPECT_EQ(std::count_if(log.seen.begin(), log.seen.end(),
                                [](const auto &l) {
                                    return l.second.find("not in the blob registry") != std::string::npos;
                                }),
                  1);
        for (int i = 0; i < 3; ++i)
            world.Update(0.25f);
        world.StopVisualDebug();
    }
    std::FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<char> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(char(c));
    std::fclose(file);
    std::remove(path.c_str());
    const std::string capture(bytes.begin(), bytes.end());
    const size_t version = capture.find(SdkVersion::GetFullVersionText());
    ASSERT_NE(version, std::string::npos);
    // Each end of frame is a record {768, 12 bytes, shallow 12} behind the version.
    const u32 header[3] = {BlobTypeTraits<EndOfFrameBlob>::typeId, 12, 12};
    const std::string record(reinterpret_cast<const char *>(header), sizeof(header));
    size_t frames = 0;
    for (size_t at = capture.find(record, version); at != std::string::npos;
         at = capture.find(record, at + 1))
        ++frames;
    EXPECT_GE(frames, 3u);
}

// Groups found without regard to case, their fields by kind, the server's own counts and the
// per-type blob statistics; a frame without statistics still lists every type seen, at zero.
TEST_F(VisualDebugServerTest, StatisticsTravelWithTheirFrameAndAreEmptiedAfterIt) {
    const u16 port = navtest::FreeLoopbackPort();
    World world(1);
    VisualDebugServer *server = StartPolled(world, port);
    ASSERT_NE(server, nullptr);
    // Nobody watches: the next frame drops what was set.
    server->SetStatValue("unseen", 1.0f, "Waiting");
    EXPECT_EQ(server->GetStatGroups().GetSize(), 1u);
    world.Update(0.25f);
    EXPECT_EQ(server->GetStatGroups().GetSize(), 0u);

    Connect(port);
    ASSERT_TRUE(UpdateUntil(world, [&] { return !received.blobs.empty(); }));
    SendSynchronisation();
    ASSERT_TRUE(UpdateUntil(world, [&] { return !received.frames.empty(); }));
    server->SetStatValue("speed", 1.5f, "My Group");
    server->SetStatValue("lost", i32(-3), "my group");
    server->SetStatValue("bots", u32(7), "MY GROUP");
    server->SetStatValue("state", "running", "My Group");
    server->SetStatValue("speed", 2.5f, "My Group"); // a second entry, not a replacement
    server->SetStatValue("query", 1.0f, 2.0f, 3.0f, 4.0f, "Timings");
    EXPECT_EQ(server->SendGameCamera({1, 2, 3}, {4, 5, 6}, {0, 0, 1}, 70.0f), 1);
    const auto named = [](const std::vector<Fields> &frame, const std::string &name) {
        std::vector<const Fields *> found;
        for (const Fields &f : frame)
            if (f.name == name) found.push_back(&f);
        return found;
    };
    // The frame that carries the groups, and the one after it.
    std::vector<std::vector<Fields>> frames;
    ASSERT_TRUE(UpdateUntil(world, [&] {
        frames = FieldArraysByFrame(received);
        while (!frames.empty() && named(frames[0], "My Group").empty())
            frames.erase(frames.begin());
        return frames.size() >= 2;
    }));

    const auto group = named(frames[0], "My Group");
    ASSERT_EQ(group.size(), 1u);
    EXPECT_TRUE(named(frames[0], "my group").empty());
    EXPECT_EQ(group[0]->fields32.at("lost"), std::make_pair(1u, u32(-3)));
    EXPECT_EQ(group[0]->fields32.at("bots"), std::make_pair(2u, 7u));
    EXPECT_EQ(group[0]->fields32.count("speed"), 1u); // the map keeps one of the two
    EXPECT_EQ(group[0]->strings.at("state"), "running");
    const auto timings = named(frames[0], "Timings");
    ASSERT_EQ(timings.size(), 1u);
    const Fields::Multi &query = timings[0]->multi.at("query");
    EXPECT_EQ(query.kind, 3u);
    EXPECT_EQ(query.labels, "Cur|Avg|Max|Min");
    EXPECT_EQ(query.values, (std::vector<u32>{Bits(1), Bits(2), Bits(3), Bits(4)}));

    const std::string blobsName = " SDK: 5. VisualDebugServer (Blobs)";
    const auto blobs = named(frames[0], blobsName);
    ASSERT_EQ(blobs.size(), 1u);
    const Fields::Multi &camera = blobs[0]->multi.at("GameCameraBlob");
    EXPECT_EQ(camera.kind, 1u);
    EXPECT_EQ(camera.labels, "Sum|Count|Avg");
    EXPECT_EQ(camera.values, (std::vector<u32>{40, 1, 40}));
    EXPECT_GE(blobs[0]->multi.at("BlobFieldArray").values[1], 2u); // the two groups at least

    // The next frame: no groups, every type seen so far, the camera at zero.
    EXPECT_TRUE(named(frames[1], "My Group").empty());
    const auto later = named(frames[1], blobsName);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]->multi.at("GameCameraBlob").values, (std::vector<u32>{0, 0, 0}));
    EXPECT_EQ(later[0]->multi.count("EndOfFrameBlob"), 1u);

    // The server's own group: everything fitted one message.
    const AttributeGroup *own = server->GetAttributesManager()->Find(" SDK: 5. VisualDebugServer");
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->GetAttributeCount(), 7u);
    EXPECT_EQ(own->GetAttribute(6).m_name, String("Sent messages count"));
    EXPECT_EQ(own->GetValues(6).m_words[0], 1u);
    EXPECT_EQ(own->GetAttribute(0).m_name, String("MemoryLimitReached"));
    EXPECT_EQ(own->GetValues(0).m_words[0], 0u);
    EXPECT_GE(own->GetValues(5).m_words[0], 2u); // sent blobs count
    world.StopVisualDebug();
}

// The heaps named so directly under the global heap.
int ChildHeapsNamed(const char *name) {
    struct Counter final : HeapVisitor {
        const char *name;
        int count = 0;
        void Visit(MemoryHeap *, MemoryHeap *heap) override {
            count += std::strcmp(heap->GetName(), name) == 0;
        }
    } counter;
    counter.name = name;
    MemoryHeap::GetGlobalHeap()->VisitChildren(counter);
    return counter.count;
}

// With the defaults a message holds 256 KiB and 1 MiB may wait: seven waiting messages let the next
// one open at once, the eighth makes it wait. A blob larger than a message travels alone.
TEST_F(VisualDebugServerTest, BackPressureAndOversizedBlobs) {
    const std::string path = testing::TempDir() + "visualdebug_pressure.bin";
    VisualDebugServer server;
    VisualDebugServerConfig config;
    config.mode = VisualDebugServerConfig::Mode_File;
    config.fileName = path.c_str();
    ASSERT_EQ(server.Start(config), 1);
    EXPECT_EQ(ChildHeapsNamed("VisualDebugServer"), 1); // the connection's, gone with it
    const auto send = [&](u32 size) {
        Ptr<BlobHandler> blob;
        blob.Adopt(new TypedBlobHandler<SdkVersionBlob>());
        std::memset(blob->AllocateBlob(size, 8), 0, size);
        return server.SendBlob(*blob);
    };
    // Over half a message each: every blob opens a message of its own.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(send(130 * 1024));
    EXPECT_EQ(server.GetSentMessagesCount(), 1u + 7u);
    EXPECT_EQ(server.GetMemoryLimitReachedCount(), 0u);
    ASSERT_TRUE(send(130 * 1024)); // eight wait now
    EXPECT_EQ(server.GetMemoryLimitReachedCount(), 1u);
    server.NewFrame();
    EXPECT_EQ(server.GetMemoryLimitReachedCount(), 0u);
    const AttributeGroup *own = server.GetAttributesManager()->Find(" SDK: 5. VisualDebugServer");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetValues(0).m_words[0], 1u);

    const u32 before = server.GetSentMessagesCount();
    ASSERT_TRUE(send(16));
    ASSERT_TRUE(send(300 * 1024)); // the small one's message goes first
    EXPECT_EQ(server.GetSentMessagesCount(), before + 1);
    ASSERT_TRUE(send(16)); // no room beside the large one
    EXPECT_EQ(server.GetSentMessagesCount(), before + 2);
    // Flush returns once the connection has written everything.
    EXPECT_EQ(server.Flush(), 1);
    const OrbConnection &connection = *server.GetConnection();
    EXPECT_EQ(connection.GetQueueCount(OrbConnection::Queue_Send) +
                  connection.GetQueueCount(OrbConnection::Queue_Outgoing) + connection.GetPartlyWritten(),
              0u);
    server.Stop();
    EXPECT_EQ(ChildHeapsNamed("VisualDebugServer"), 0);
    std::remove(path.c_str());
}

struct CountingReceiver final : IBlobReceiver {
    void Receive(Message *message, const void *, u32 size) override {
        ++received;
        message->Release();
    }
    int received = 0;
};

// The caller's receivers join the server's own; one for the server's type refuses the start.
TEST_F(VisualDebugServerTest, TheCallersReceiversGetTheViewersBlobs) {
    const u16 port = navtest::FreeLoopbackPort();
    World world(1);
    Ptr<BlobMessageHandler> clashing = Owned(new BlobMessageHandler());
    clashing->SetReceiver(BlobTypeTraits<EndOfSynchronizationBlob>::typeId,
                          Owned(new CountingReceiver()).Get());
    VisualDebugServerConfig config;
    config.serverPort = port;
    config.blobReceivers = clashing.Get();
    EXPECT_EQ(world.StartVisualDebug(config), 0);

    Ptr<BlobMessageHandler> receivers = Owned(new BlobMessageHandler());
    Ptr<CountingReceiver> counter = Owned(new CountingReceiver());
    ASSERT_TRUE(receivers->SetReceiver(navtest::OneWordBlobType, counter.Get()));
    config.blobReceivers = receivers.Get();
    ASSERT_EQ(world.StartVisualDebug(config), 1);
    VisualDebugServer *server = world.GetVisualDebugServer();
    Connect(port);
    ASSERT_TRUE(UpdateUntil(world, [&] { return !received.blobs.empty(); }));
    MessageBlob *blob = client->GetRegistry().Create<MessageBlob>(nullptr, true);
    const u32 word = 5;
    ASSERT_TRUE(blob->SetBlobBytes(navtest::OneWordBlobType, 4, &word, 4));
    ASSERT_FALSE(client->SendMessage(blob));
    SendSynchronisation();
    ASSERT_TRUE(UpdateUntil(world, [&] { return counter->received == 1 && server->AreFramesStarted(); }));
    world.StopVisualDebug();
}

} // namespace visualdebugservertest
#endif
