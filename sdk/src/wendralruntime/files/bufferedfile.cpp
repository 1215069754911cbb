/*
 * Serves small reads and writes from one heap buffer and passes large ones straight to the
 * delegate. The buffer works in one mode at a time, and a change of mode flushes it first: pending
 * writes go out, and unread bytes are given back by seeking the delegate. In read mode the
 * delegate stands at the end of the loaded data, so the caller's position is m_filePos -
 * m_bufferData + m_bufferPos. In write mode the caller is m_bufferPos bytes ahead of the delegate.
 */
#include "wendralruntime/files/bufferedfile.h"

#include "wendralruntime/memory/memoryheap.h"

#include <cstring>

namespace Ostra {

BufferedFile::BufferedFile() = default;

BufferedFile::BufferedFile(File *delegate) : FileWrapper(delegate) {
    m_buffer = static_cast<char *>(MemoryHeap::GetGlobalHeap()->Alloc(BufferSize));
    m_filePos = delegate ? delegate->LTell() : 0;
}

BufferedFile::~BufferedFile() {
    // Pending writes must go out before the buffer is freed. After Close the mode is None and this
    // does nothing.
    if (m_delegate) FlushBuffer();
    MemoryHeap::GetGlobalHeap()->Free(m_buffer);
}

void BufferedFile::FlushBuffer() {
    if (m_mode == BufferMode_Read) {
        // The delegate has read ahead of the caller and is moved back over the unread part: with
        // 8184 bytes loaded and 100 used, it seeks by -8084.
        if (m_bufferData != m_bufferPos)
            m_filePos = m_delegate->LSeek(i64(m_bufferPos) - i64(m_bufferData), 1);
        m_bufferPos = m_bufferData = 0;
    } else if (m_mode == BufferMode_Write) {
        if (m_bufferPos) {
            const int written = m_delegate->Write(m_buffer, int(m_bufferPos));
            if (written > 0) m_filePos += written;
        }
        m_bufferPos = 0;
    }
}

bool BufferedFile::SetBufferMode(BufferModeType mode) {
    // Without a buffer the mode stays None, and Read and Write go directly to the delegate.
    if (!m_buffer) return false;
    if (mode == m_mode) return true;
    // The flush has to run under the old mode, which decides whether bytes are written out or
    // given back. If write mode is then refused, the old mode stays with an empty buffer.
    FlushBuffer();
    if (mode == BufferMode_Write && !m_delegate->IsWritable()) return false;
    m_mode = mode;
    m_bufferPos = m_bufferData = 0;
    return true;
}

void BufferedFile::LoadBuffer() {
    const int n = m_delegate->Read(m_buffer, int(BufferSize));
    m_bufferPos = 0;
    m_bufferData = n > 0 ? u32(n) : 0;
    m_filePos += m_bufferData;
}

int BufferedFile::Read(void *out, int count) {
    if (!m_delegate || count < 0) return -1;
    if (m_mode != BufferMode_Read && !SetBufferMode(BufferMode_Read)) {
        const int n = m_delegate->Read(out, count);
        if (n > 0) m_filePos += n;
        return n;
    }
    auto *dst = static_cast<char *>(out);
    const u32 buffered = m_bufferData - m_bufferPos;
    if (buffered >= u32(count)) {
        std::memcpy(dst, m_buffer + m_bufferPos, size_t(count));
        m_bufferPos += u32(count);
        return count;
    }
    std::memcpy(dst, m_buffer + m_bufferPos, buffered);
    m_bufferPos = m_bufferData = 0;
    const int wanted = count - int(buffered);
    // The buffered part is already copied. With 200 bytes buffered, a request for 5000 leaves
    // 4800, which exceeds the threshold and is read directly into the caller's memory; a request
    // for 1000 leaves 800 and refills the buffer.
    if (wanted > DirectThreshold) {
        const int n = m_delegate->Read(dst + buffered, wanted);
        if (n > 0) m_filePos += n;
        return int(buffered) + (n > 0 ? n : 0);
    }
    LoadBuffer();
    // One refill is enough, as the threshold is below the buffer size. If the delegate delivers
    // less, the caller gets a short count.
    const u32 take = m_bufferData < u32(wanted) ? m_bufferData : u32(wanted);
    std::memcpy(dst + buffered, m_buffer, take);
    m_bufferPos = take;
    return int(buffered + take);
}

int BufferedFile::Write(const void *bytes, int count) {
    if (!m_delegate || count < 0) return -1;
    if (m_mode != BufferMode_Write && !SetBufferMode(BufferMode_Write)) {
        const int n = m_delegate->Write(bytes, count);
        if (n > 0) m_filePos += n;
        return n;
    }
    if (u32(count) <= BufferSize - m_bufferPos) {
        std::memcpy(m_buffer + m_bufferPos, bytes, size_t(count));
        m_bufferPos += u32(count);
        return count;
    }
    // The older bytes must reach the delegate before these do. At position 8000 only 184 bytes are
    // free, so a write of 200 flushes and then starts a new buffer.
    FlushBuffer();
    if (count <= DirectThreshold) {
        std::memcpy(m_buffer, bytes, size_t(count));
        m_bufferPos = u32(count);
        return count;
    }
    const int n = m_delegate->Write(bytes, count);
    if (n > 0) m_filePos += n;
    return n;
}

i64 BufferedFile::LSeek(i64 offset, int origin) {
    if (!m_delegate) return -1;
    if (m_mode == BufferMode_Read) {
        // File position of the first buffered byte. With m_filePos at 10000 and 8184 bytes loaded
        // it is 1816, and a seek to anywhere from 1816 to 10000 only moves m_bufferPos.
        const i64 dataStart = m_filePos - m_bufferData;
        if (origin == 1) {
            const i64 target = i64(m_bufferPos) + offset;
            if (target >= 0 && target <= i64(m_bufferData)) {
                m_bufferPos = u32(target);
                return dataStart + target;
            }
            // Made absolute because the delegate stands at the end of the loaded data, not at the
            // caller's position. The buffer can then be dropped without seeking back first.
            offset += dataStart + m_bufferPos;
            origin = 0;
            m_bufferPos = m_bufferData = 0;
        } else if (origin == 0) {
            if (offset >= dataStart && offset <= m_filePos) {
                m_bufferPos = u32(offset - dataStart);
                return offset;
            }
            m_bufferPos = m_bufferData = 0;
        } else {
            FlushBuffer();
        }
    } else {
        // Pending writes belong at the old position, so they go out before the delegate moves.
        FlushBuffer();
    }
    m_filePos = m_delegate->LSeek(offset, origin);
    return m_filePos;
}

i64 BufferedFile::LTell() {
    if (!m_delegate) return -1;
    if (m_mode == BufferMode_Read) return m_filePos - m_bufferData + m_bufferPos;
    const i64 at = m_delegate->LTell();
    if (m_mode == BufferMode_Write && at != -1) return at + m_bufferPos;
    return at;
}

i64 BufferedFile::LGetLength() {
    if (!m_delegate) return -1;
    i64 length = m_delegate->LGetLength();
    if (length == -1) return -1;
    if (m_mode == BufferMode_Write) {
        // Pending bytes may reach past the delegate's end: 100 of them at position 950 of a
        // 1000-byte file give a length of 1050.
        const i64 end = m_delegate->LTell() + m_bufferPos;
        if (end > length) length = end;
    }
    return length;
}

int BufferedFile::BytesAvailable() {
    if (!m_delegate) return 0;
    const int delegate = m_delegate->BytesAvailable();
    if (m_mode == BufferMode_Read) return int(m_bufferData - m_bufferPos) + delegate;
    // Pending writes will cover the next m_bufferPos bytes of the delegate, so those are no longer
    // ahead of the caller.
    if (m_mode == BufferMode_Write) return delegate > int(m_bufferPos) ? delegate - int(m_bufferPos) : 0;
    return delegate;
}

int BufferedFile::SkipBytes(int count) {
    if (!m_delegate) return -1;
    int consumed = 0;
    if (m_mode == BufferMode_Read) {
        const u32 buffered = m_bufferData - m_bufferPos;
        // Buffered bytes are used up first: skipping 300 with 100 left in the buffer asks the
        // delegate for 200.
        consumed = int(buffered < u32(count) ? buffered : u32(count));
        m_bufferPos += u32(consumed);
        if (consumed == count) return count;
    } else if (m_mode == BufferMode_Write) {
        FlushBuffer();
    }
    const int skipped = m_delegate->SkipBytes(count - consumed);
    if (skipped == -1) return consumed ? consumed : -1;
    m_bufferPos = m_bufferData = 0;
    m_filePos += skipped;
    return consumed + skipped;
}

bool BufferedFile::Flush() {
    if (!m_delegate) return false;
    FlushBuffer();
    return m_delegate->Flush();
}

bool BufferedFile::ChangeSize(int newSize) {
    if (!m_delegate) return false;
    FlushBuffer();
    return m_delegate->ChangeSize(newSize);
}

bool BufferedFile::Close() {
    if (!m_delegate) return false;
    // Unread bytes need no seek back before a close, so only write mode flushes.
    if (m_mode == BufferMode_Write) FlushBuffer();
    m_mode = BufferMode_None;
    m_bufferPos = m_bufferData = 0;
    return m_delegate->Close();
}

} // namespace Ostra
