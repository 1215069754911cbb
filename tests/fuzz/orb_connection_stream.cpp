// A client end of the visual debug link stepped over a socket that hands arbitrary bytes in
// pieces of 1 to 8192 bytes, as a stream socket may. The first byte seeds the piece sizes. The
// connection's clock moves one millisecond per reading, so time-outs come within a bounded number
// of steps. Whatever arrives, nothing may stay allocated once the connection is gone.
#include "navigation/support/fuzzstart.h"
#include "navigation/support/orbmessages.h"

#include "wendralruntime/memory/memoryheap.h"
#include "wendralruntime/visualdebug/transport/orbconnection.h"
#include "wendralruntime/visualdebug/transport/socketinterface.h"

#include <cstring>

using namespace Ostra;

namespace {

// The read position and the piece generator live here, outside the socket. A second socket made by
// the same factory would go on where the first one stopped.
struct Script {
    const u8 *data = nullptr;
    size_t size = 0;
    size_t at = 0;
    u32 state = 1;
    // A linear congruential step that wraps at 32 bits. The shift drops the low bits, which repeat
    // after few steps. From state 1 the new state is 1015568748, shifted 3967065, modulo 8192 it
    // is 2137, so the piece is 2138 bytes.
    u32 NextPiece() {
        state = state * 1664525u + 1013904223u;
        return 1 + (state >> 8) % 8192;
    }
};

class ScriptedSocket final : public SocketInterface {
public:
    explicit ScriptedSocket(Script &s) : m_script(s) {}
    bool CreateStream(bool listener) override { return !listener; }
    bool CreateDatagram(bool) override { return false; }
    bool Bind() override { return false; }
    bool Listen(i32) override { return false; }
    // Assigns and returns true. Until this call Send and Receive answer -1.
    bool Connect() override { return m_open = true; }
    bool Accept(i32) override { return false; }
    i32 Send(const void *, i32 count) override { return m_open ? count : -1; }
    // Hands over the smallest of the drawn piece, the bytes left and the caller's size. Once the
    // script is used up it returns 0, not -1, and the socket stays open.
    i32 Receive(void *buffer, i32 size) override {
        if (!m_open) return -1;
        if (size > 8192) __builtin_trap(); // never more than a piece per step
        const size_t left = m_script.size - m_script.at;
        size_t n = m_script.NextPiece();
        if (n > left) n = left;
        if (n > size_t(size)) n = size_t(size);
        std::memcpy(buffer, m_script.data + m_script.at, n);
        m_script.at += n;
        return i32(n);
    }
    i32 SendBroadcast(const void *, i32) override { return -1; }
    i32 ReceiveBroadcast(void *, i32) override { return -1; }
    void SetListenPort(u16) override {}
    void SetBroadcastPort(u16) override {}
    void SetAddress(u16, const char *) override {}
    void SetBlocking(bool) override {}
    void SetBroadcast(bool) override {}
    u32 GetName(u16 *, u32 *, char *name, u32 nameSize) override {
        if (name && nameSize) name[0] = 0;
        return 0;
    }
    bool Shutdown(i32) override {
        m_open = false;
        return true;
    }
    bool Startup() override { return true; }
    void Cleanup() override {}
    i32 GetLastError() override { return 0; }
    bool IsValid() override { return m_open; }
    bool IsListening() override { return false; }
    bool ShutdownListener(i32) override { return true; }
    bool CheckAbort() override { return false; }

private:
    Script &m_script;
    bool m_open = false;
};

class ScriptedFactory final : public SocketImplFactory {
public:
    explicit ScriptedFactory(Script &s) : m_script(s) {}
    SocketInterface *Create(i32) override { return new ScriptedSocket(m_script); }
    void Destroy(SocketInterface *s) override { delete s; }

private:
    Script &m_script;
};

class SteppedConnection final : public OrbConnection {
public:
    SteppedConnection(SocketImplFactory *f, const MessageTypeRegistry *extra)
        : OrbConnection(false, nullptr, nullptr, nullptr, f, extra, -1, 0) {}
    // Stopping here, while the derived part still exists, lets virtual calls made by Stop reach
    // the stepped clock. In the base destructor they would no longer do so.
    ~SteppedConnection() override { Stop(); }

protected:
    // Advances before it returns, so the first reading is 1001000 and no two readings are equal.
    u64 NowMicroseconds() override { return m_now += 1000; }

private:
    u64 m_now = 1000000;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8 *data, size_t size) {
    if (size < 1) return 0;
    navtest::StartNavigationLibraryForFuzzing();
    MemoryHeap *heap = MemoryHeap::GetGlobalHeap();
    // Measured after the library has started, so that what the start allocates does not count as a
    // leak.
    const uptr usedBefore = heap->GetTotalUsedSpace();
    {
        Script script;
        script.data = data + 1;
        script.size = size - 1;
        // Gives a state of 1 to 256. With a single input byte the script is empty and the
        // connection receives nothing.
        script.state = data[0] + 1u;
        ScriptedFactory factory(script);
        MessageTypeRegistry extra;
        navtest::RegisterServerTypes(extra);
        SteppedConnection *c = new SteppedConnection(&factory, &extra);
        c->Configure("127.0.0.1", 4888, 0);
        if (c->ConnectNow(0))
            for (int step = 0; step < 20000 && c->IsSocketOpen(); ++step) {
                c->Step(nullptr);
                // Each message taken from the queue carries a reference that must be released
                // here.
                while (Message *m = c->GetNextReceivedMessage()) {
                    (void)m->Describe();
                    m->Release();
                }
            }
        c->Stop();
        // Messages may still be queued after the last step or the stop, so the queue is emptied
        // before the connection's own reference goes.
        while (Message *m = c->GetNextReceivedMessage())
            m->Release();
        c->Release();
    }
    // The inner block has closed, so the registry and the factory are destroyed before the heap is
    // compared.
    if (heap->GetTotalUsedSpace() != usedBefore) __builtin_trap();
    return 0;
}
