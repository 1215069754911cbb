/*
 * Puts a file behind the socket interface, so that a connection can be recorded or replayed
 * without a network. The factory's own kind decides which socket Create makes, and Destroy uses
 * the same kind to pick the matching way of deletion. While a capture is active, Receive mixes in
 * filler packets where no real bytes are to be had. CheckAbort ends a recording at its size limit
 * and a replay at the end of the file.
 */
#ifdef WENDRAL_DEV
#include "wendralruntime/visualdebug/transport/filesocketimpl.h"

#include "wendralruntime/files/file.h"

#include <cstring>

namespace Ostra {

// The turn flips even when the buffer is too small, so a call with fewer than 16 bytes uses up a
// packet's turn. The first word is the packet's length, which counts itself: four words, 16 bytes.
i32 CaptureFiller::Next(void *buffer, i32 size) {
    const bool give = m_give;
    m_give = !m_give;
    if (!give || size < PacketSize) return 0;
    const u32 packet[4] = {u32(PacketSize), ~0u, ~0u, 0};
    std::memcpy(buffer, packet, sizeof(packet));
    return PacketSize;
}

CaptureSocketImpl::CaptureSocketImpl(File *file) : m_file(file) {
    if (m_file) m_file->AddRef();
}

CaptureSocketImpl::~CaptureSocketImpl() {
    if (m_file) m_file->Release();
}

bool CaptureSocketImpl::CreateDatagram(bool) {
    m_valid = true;
    return false;
}

bool CaptureSocketImpl::Shutdown(i32) {
    m_valid = false;
    if (m_file) m_file->Flush();
    return true;
}

// Runs before the base destructor drops the file reference, so the file is still there to flush.
FileWriteSocketImpl::~FileWriteSocketImpl() {
    if (m_file) m_file->Flush();
}

bool FileWriteSocketImpl::CreateStream(bool listener) {
    m_listening = listener;
    m_valid = true;
    return true;
}

bool FileWriteSocketImpl::CheckAbort() {
    return !m_file || u64(m_file->LGetLength()) >= m_sizeLimit;
}

// The limit is tested before the write, not against its result: with a limit of 100 and a length
// of 90, a write of 50 bytes still goes through, and the next call gives 0.
i32 FileWriteSocketImpl::Send(const void *bytes, i32 count) {
    if (CheckAbort()) return 0;
    return m_file->Write(bytes, count);
}

i32 FileWriteSocketImpl::Receive(void *buffer, i32 size) {
    if (CheckAbort()) return 0;
    return m_filler.Next(buffer, size);
}

bool FileReadSocketImpl::CheckAbort() {
    return !m_file || m_file->BytesAvailable() <= 0;
}

// The socket counts as valid even when this gives false for a missing or exhausted file.
bool FileReadSocketImpl::CreateStream(bool listener) {
    m_listening = listener;
    m_valid = true;
    return !CheckAbort();
}

i32 FileReadSocketImpl::Receive(void *buffer, i32 size) {
    // Recorded bytes come first. Filler is given only when the read yields nothing while bytes
    // remain; at the end of the file, or without one, the read's own result is passed on.
    const i32 n = m_file ? m_file->Read(buffer, size) : -1;
    if (n > 0) return n;
    if (CheckAbort()) return n;
    return m_filler.Next(buffer, size);
}

// Unlike Shutdown, this leaves the socket valid, so the replay can go on after listening ends.
bool FileReadSocketImpl::ShutdownListener(i32) {
    m_listening = false;
    return true;
}

FileSocketFactory::FileSocketFactory(i32 kind, File *file, u64 sizeLimit)
    : m_kind(kind), m_file(file), m_sizeLimit(sizeLimit) {
    if (m_file) m_file->AddRef();
}

FileSocketFactory::~FileSocketFactory() {
    if (m_file) m_file->Release();
}

SocketInterface *FileSocketFactory::Create(i32 kind) {
    // The requested kind matters only for network sockets. A capture socket takes its own file
    // reference and so may outlive the factory.
    if (m_kind == Kind_Write) return new FileWriteSocketImpl(m_file, m_sizeLimit);
    if (m_kind == Kind_Read) return new FileReadSocketImpl(m_file);
    SocketInterface *socket = SocketImplFactory::GetDefault().Create(kind);
    if (socket) socket->SetBindAddress(m_bindAddress);
    return socket;
}

void FileSocketFactory::Destroy(SocketInterface *socket) {
    if (m_kind == Kind_Write || m_kind == Kind_Read)
        delete socket;
    else
        SocketImplFactory::GetDefault().Destroy(socket);
}

} // namespace Ostra
#endif
