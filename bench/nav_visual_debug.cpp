// Visual debug: one frame of 200 bots' blobs (each bot's full set, as a new viewer gets it) handed
// to the server's SendBlob, packed into aggregated messages and sent by a threaded connection to a
// client on 127.0.0.1 that reads everything, the frame ending when the server's queue is empty;
// beside the same bytes (each blob behind its 12-byte record header) written with plain send on a
// loopback TCP socket pair to a reading thread.

#include "bench_ratio.h"
#include "nav_bench_mesh.h"

#include "navigation/support/activemesh.h"
#include "navigation/support/loopbackport.h"
#include "navigation/support/orbmessages.h"
#include "navigation/support/testmesh.h"

#include "wendralruntime/base/basesystem.h"
#include "wendralruntime/blob/blobregistry.h"
#include "wendralruntime/threads/thread.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/visualdebugserver.h"
#include "wendralruntime/world/initconfigs.h"
#include "wendralruntime/world/world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Ostra;

namespace {

// Must stay above 17: the bots stand in columns 2 to 17 and rows 2 to 14 of the mesh.
constexpr int CellCount = 20;
constexpr u32 BotCount = 200;

// A blob kept from the capture, answering for its type through the registry's descriptor.
class CapturedBlob final : public BlobHandler {
public:
    // Copies the deep size in bytes, so the capture keeps its own data whatever later happens to
    // the source handler. The type must be in the registry: every override below goes through
    // m_descriptor without a null test, and CapturingServer::SendBlob checks this before
    // constructing one.
    CapturedBlob(const BlobHandler &from)
        : m_descriptor(BlobRegistry::GetBlobTypeDescriptor(from.GetBlobTypeId())) {
        std::memcpy(AllocateBlob(from.GetDeepSize(), from.GetShallowSize()), from.GetBlob(),
                    from.GetDeepSize());
    }
    BlobTypeId GetBlobTypeId() const override { return m_descriptor->GetBlobTypeId(); }
    const char *GetBlobTypeName() const override { return m_descriptor->GetBlobTypeName(); }
    u32 GetBlobTypeVersion() const override { return m_descriptor->GetBlobTypeVersion(); }
    bool DoSwapEndianness(Endianness direction, void *blob, u32 deepSize) const override {
        return m_descriptor->DoSwapEndianness(direction, blob, deepSize);
    }
    bool IsNativeBlobIntact(const void *blob, u32 deepSize) const override {
        return m_descriptor->IsNativeBlobIntact(blob, deepSize);
    }
    IBlobTypeDescriptor *CreateDescriptor() const override { return m_descriptor->CreateDescriptor(); }
    BlobHandler *CreateBlobHandler() const override { return m_descriptor->CreateBlobHandler(); }

private:
    // Borrowed from the registry and not deleted here.
    IBlobTypeDescriptor *m_descriptor;
};

// Keeps a copy of every blob the bots send.
class CapturingServer final : public VisualDebugServer {
public:
    // Returns false and stores nothing for an unregistered type or a zero deep size, so each entry
    // in blobs has a usable descriptor and some bytes.
    bool SendBlob(BlobHandler &handler) override {
        if (!BlobRegistry::GetBlobTypeDescriptor(handler.GetBlobTypeId()) || !handler.GetDeepSize())
            return false;
        Ptr<BlobHandler> copy;
        copy.Adopt(new CapturedBlob(handler));
        blobs.push_back(copy);
        return true;
    }
    std::vector<Ptr<BlobHandler>> blobs;

protected:
    // The capture is used without Start ever being called, so it answers for a connection itself.
    bool IsTransportConnected() const override { return true; }
};

// State shared by both benchmarks. The captured frame and its flat copy are made once in the
// constructor; the server, client and reader thread exist only between StartServer and StopServer.
struct Scene {
    navtest::BlobImage image;
    World *world = nullptr;
    std::vector<Ptr<Bot>> bots;
    std::vector<Ptr<BlobHandler>> frame;
    std::vector<u8> plain; // the frame's records as they travel
    std::unique_ptr<MessageTypeRegistry> clientTypes;
    Ptr<OrbConnection> client;
    VisualDebugServer *server = nullptr;
    std::thread reader;
    std::atomic<bool> stop{false};

    Scene() {
        BaseSystemConfig config;
        BaseSystem::Init(config);
        navtest::TestMesh mesh = navbench::GroundWithUpperFloors(CellCount);
        image = mesh.Build();
        world = new World(1);
        Database *database = world->GetDatabase(0);
        database->SetupGenMetrics(mesh.parameters);
        navtest::InsertActiveElement(*database, image);
        navtest::LinkActiveFloors(*database);
        const float cell = 32 * navbench::PixelSize;
        for (u32 i = 0; i < BotCount; ++i) {
            BotInitConfig init;
            init.m_database = database;
            // Sixteen bots to a row, from cell 2 on. Bot 37 has column 37 % 16 = 5 and row 37 / 16
            // = 2, so it stands at 7.3 by 4.3 cells; the 0.3 keeps it off the cell borders.
            init.m_position =
                Vec3f{(float(2 + i % 16) + 0.3f) * cell, (float(2 + i / 16) + 0.3f) * cell, 0.0f};
            Ptr<Bot> bot;
            bot.Adopt(new Bot(init, BotConfig()));
            bot->AddToDatabase();
            bots.push_back(bot);
        }
        world->Update(1.0f / 30.0f);
        CapturingServer capture;
        for (Ptr<Bot> &bot : bots) {
            bot->ForceSendAllVisualDebug();
            bot->SendVisualDebug(&capture);
        }
        // Copies the pointers, not the blobs; these references keep the blobs alive once the local
        // capture goes.
        frame = capture.blobs;
        for (const Ptr<BlobHandler> &blob : frame) {
            // Three u32 values make the 12-byte header. A blob with a deep size of 100 therefore
            // adds 112 bytes to plain.
            const u32 header[3] = {blob->GetBlobTypeId(), blob->GetDeepSize(), blob->GetShallowSize()};
            const u8 *h = reinterpret_cast<const u8 *>(header);
            plain.insert(plain.end(), h, h + sizeof(header));
            const u8 *b = static_cast<const u8 *>(blob->GetBlob());
            plain.insert(plain.end(), b, b + blob->GetDeepSize());
        }
    }
    // The reader thread must be joined before its std::thread member is destroyed, or the program
    // terminates. The bots are released before the world they live in, and the base system goes
    // after both.
    ~Scene() {
        StopServer();
        frame.clear();
        bots.clear();
        delete world;
        BaseSystem::Destroy();
    }

    // Can run again after StopServer, as the benchmark library may call a benchmark function
    // several times to settle its iteration count. The server listens before the client connects,
    // and the message types are registered before the connection receives its raw pointer to them.
    void StartServer() {
        const u16 port = navtest::FreeLoopbackPort();
        server = new VisualDebugServer();
        VisualDebugServerConfig config;
        config.serverPort = port;
        config.threadedConnection = 1;
        if (!server->Start(config)) std::abort();
        clientTypes = std::make_unique<MessageTypeRegistry>();
        navtest::RegisterServerTypes(*clientTypes);
        client.Adopt(new OrbConnection(true, nullptr, nullptr, nullptr, nullptr, clientTypes.get(), -1, 0));
        if (!client->Start("127.0.0.1", port, 0)) std::abort();
        // An earlier StopServer leaves this true, which would end the new reader at once.
        stop = false;
        reader = std::thread([this] {
            while (!stop.load()) {
                // Polled: a null result means nothing is waiting, so the thread yields. Each
                // message received must be released here.
                Message *m = client->GetNextReceivedMessage();
                if (m)
                    m->Release();
                else
                    std::this_thread::yield();
            }
        });
        // Holds back the caller's timed loop until the server reports the client.
        while (!server->WaitForConnection(1000)) {
        }
    }
    // The reader keeps draining while the server stops, and is joined before the client it uses is
    // stopped and released. The client goes before clientTypes, which it points to. Clearing
    // server makes a second call, such as the destructor's, do nothing.
    void StopServer() {
        if (!server) return;
        server->Stop();
        stop = true;
        reader.join();
        client->Stop();
        client.Reset();
        clientTypes.reset();
        delete server;
        server = nullptr;
    }
};

// Built on the first call, which both benchmarks make before their timed loops, so the setup is
// not measured.
Scene &GetScene() {
    static Scene scene;
    return scene;
}

void BM_Frame_Ours(benchmark::State &state) {
    Scene &scene = GetScene();
    scene.StartServer();
    for (auto _ : state) {
        for (const Ptr<BlobHandler> &blob : scene.frame)
            if (!scene.server->SendBlob(*blob)) std::abort();
        scene.server->NewFrame(); // waits for the previous frame, then sends this one
    }
    scene.StopServer();
    // Counts the plain size, headers included, as BM_Frame_Send does, so both rates rest on the
    // same number of bytes per frame.
    state.SetBytesProcessed(i64(state.iterations()) * i64(scene.plain.size()));
}

void BM_Frame_Send(benchmark::State &state) {
    Scene &scene = GetScene();
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(a);
    // The port is left zero, so the system picks a free one; getsockname writes it back into the
    // address that connect uses below.
    if (bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)) || listen(listener, 1) ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size))
        std::abort();
    const int writer = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(writer, reinterpret_cast<sockaddr *>(&a), sizeof(a))) std::abort();
    const int readerSocket = accept(listener, nullptr, nullptr);
    const int one = 1;
    // Turns off Nagle's algorithm, so a short last chunk is not held back waiting for an
    // acknowledgement.
    setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Must be running before the first send: with nobody reading, send would block once the socket
    // buffers filled.
    std::thread reader([readerSocket] {
        std::vector<u8> buffer(256 * 1024);
        while (recv(readerSocket, buffer.data(), buffer.size(), 0) > 0) {
        }
    });
    for (auto _ : state) {
        const u8 *p = scene.plain.data();
        for (size_t left = scene.plain.size(); left > 0;) {
            // At most 256 KiB per call: 600000 bytes go as 262144, 262144 and 75712 if each send
            // takes its whole chunk. A partial send only advances by what was accepted. The
            // iteration ends when the kernel has taken the last byte.
            const size_t chunk = left < 256 * 1024 ? left : 256 * 1024;
            const ssize_t sent = send(writer, p, chunk, 0);
            if (sent <= 0) std::abort();
            p += sent;
            left -= size_t(sent);
        }
    }
    // Closing the writer makes recv return 0, which ends the reader's loop; join would otherwise
    // wait forever. The reader's socket is closed only after its thread has finished.
    close(writer);
    reader.join();
    close(readerSocket);
    close(listener);
    state.SetBytesProcessed(i64(state.iterations()) * i64(scene.plain.size()));
}

} // namespace

// Wall-clock time, because much of the work happens on other threads, which the main thread's CPU
// time would leave out.
BENCHMARK(BM_Frame_Ours)->Name("bots_frame/ours")->UseRealTime();
BENCHMARK(BM_Frame_Send)->Name("bots_frame/send")->UseRealTime();

int main(int argc, char **argv) {
    return bench_ratio::main(argc, argv);
}
