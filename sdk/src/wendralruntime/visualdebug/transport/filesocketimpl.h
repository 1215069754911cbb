#pragma once

#include "wendralruntime/visualdebug/transport/socketinterface.h"

namespace Ostra {

class File;

// What a capture answers while the transport waits for bytes: a packet whose type id and version
// no registry knows, so the receiving end consumes it without a message. A capture hands it out
// every other call so that the connection sees the link alive.
class CaptureFiller {
public:
    static constexpr i32 PacketSize = 16;
    i32 Next(void *buffer, i32 size);

private:
    bool m_give = true;
};

// What the two capture implementations share: a file in place of the network, so addresses,
// broadcasts and the network library mean nothing.
class CaptureSocketImpl : public SocketInterface {
public:
    explicit CaptureSocketImpl(File *file);
    ~CaptureSocketImpl() override;

    bool CreateDatagram(bool) override;
    bool Bind() override { return true; }
    bool Listen(i32) override { return true; }
    bool Connect() override { return true; }
    bool Accept(i32) override { return true; }
    i32 SendBroadcast(const void *, i32) override { return 0; }
    i32 ReceiveBroadcast(void *, i32) override { return 0; }
    void SetListenPort(u16) override {}
    void SetBroadcastPort(u16) override {}
    void SetAddress(u16, const char *) override {}
    void SetBlocking(bool) override {}
    void SetBroadcast(bool) override {}
    u32 GetName(u16 *, u32 *, char *, u32) override { return 0; }
    bool Shutdown(i32) override;
    bool Startup() override { return true; }
    void Cleanup() override {}
    i32 GetLastError() override { return 0; }
    bool IsValid() override { return m_valid; }
    bool IsListening() override { return m_listening; }

protected:
    File *m_file; // counted reference
    CaptureFiller m_filler;
    bool m_valid = false;
    bool m_listening = false;
};

// Records the stream a connection sends into a file, up to a size limit.
class FileWriteSocketImpl final : public CaptureSocketImpl {
public:
    FileWriteSocketImpl(File *file, u64 sizeLimit) : CaptureSocketImpl(file), m_sizeLimit(sizeLimit) {}
    ~FileWriteSocketImpl() override;

    bool CreateStream(bool listener) override;
    i32 Send(const void *bytes, i32 count) override;
    i32 Receive(void *buffer, i32 size) override;
    bool ShutdownListener(i32 lingerMs) override { return Shutdown(lingerMs); }
    // The file has reached its size limit.
    bool CheckAbort() override;

private:
    u64 m_sizeLimit;
};

// Replays a recorded stream from a file: what the connection receives is the file's bytes, what it
// sends goes nowhere.
class FileReadSocketImpl final : public CaptureSocketImpl {
public:
    explicit FileReadSocketImpl(File *file) : CaptureSocketImpl(file) {}

    // True only while the file has bytes left.
    bool CreateStream(bool listener) override;
    i32 Send(const void *, i32 count) override { return count; }
    i32 Receive(void *buffer, i32 size) override;
    bool ShutdownListener(i32) override;
    // The file has no bytes left.
    bool CheckAbort() override;
};

// Kind 1 records into the file, kind 2 replays it; any other kind is the network, made and
// deleted by the default factory.
class FileSocketFactory final : public SocketImplFactory {
public:
    enum Kind : i32 { Kind_Network = 0, Kind_Write = 1, Kind_Read = 2 };

    FileSocketFactory(i32 kind, File *file, u64 sizeLimit);
    ~FileSocketFactory() override;

    SocketInterface *Create(i32 kind) override;
    void Destroy(SocketInterface *socket) override;
    // Applied to each network socket it makes.
    void SetBindAddress(u32 address) { m_bindAddress = address; }

private:
    i32 m_kind;
    File *m_file; // counted reference
    u64 m_sizeLimit;
    u32 m_bindAddress = 0x7F000001u;
};

} // namespace Ostra
