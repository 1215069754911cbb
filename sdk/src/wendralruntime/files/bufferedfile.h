/*
 * Declares a file wrapper that keeps one buffer, used for either reading or writing at a given
 * moment, and hides the delegate's real position from the caller.
 */
#pragma once

#include "wendralruntime/files/file.h"

namespace Ostra {

// An 8184-byte read/write buffer in front of a delegate; transfers above 4096 bytes bypass it.
class BufferedFile : public FileWrapper {
public:
    enum BufferModeType : int { BufferMode_None = 0, BufferMode_Read = 1, BufferMode_Write = 2 };
    static constexpr u32 BufferSize = 8184;
    // Must not exceed BufferSize: Read and Write rely on a remainder up to this size fitting into
    // one empty buffer.
    static constexpr int DirectThreshold = 4096;

    explicit BufferedFile(File *delegate);
    ~BufferedFile() override;

    int Tell() override { return int(LTell()); }
    i64 LTell() override;
    int GetLength() override { return int(LGetLength()); }
    i64 LGetLength() override;
    int Write(const void *bytes, int count) override;
    int Read(void *buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override;
    bool Flush() override;
    int Seek(int offset, int origin) override { return int(LSeek(offset, origin)); }
    i64 LSeek(i64 offset, int origin) override;
    // The inherited version would move the delegate without regard to the buffer.
    int SeekToBegin() override { return Seek(0, 0); }
    bool ChangeSize(int newSize) override;
    // Copies through this object's Write, so the new bytes stay in order with those already
    // pending.
    int CopyFromStream(File *source, int count) override { return CopyFileStream(this, source, count); }
    bool Close() override;

    BufferModeType GetBufferMode() const { return m_mode; }

protected:
    BufferedFile();
    bool SetBufferMode(BufferModeType mode);
    void FlushBuffer();
    void LoadBuffer();

private:
    char *m_buffer = nullptr;
    BufferModeType m_mode = BufferMode_None;
    // Next byte to hand out in read mode, number of pending bytes in write mode.
    u32 m_bufferPos = 0;
    // Bytes loaded by the last refill; 0 outside read mode.
    u32 m_bufferData = 0;
    i64 m_filePos = 0;
};

} // namespace Ostra
