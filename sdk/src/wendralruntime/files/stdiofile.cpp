/*
 * Implements the file interface on a C stdio stream, and also the chunked copy between two files.
 * The stream is opened by path or handed over already open, and ends with Close or the destructor.
 * m_lastOp records the direction of the last transfer, 1 for a read and 2 for a write, so that a
 * change of direction flushes first; opening or seeking resets it to 0.
 */
#include "wendralruntime/files/stdiofile.h"

#include <cerrno>

namespace Ostra {

namespace {
const char *StreamMode(int flags) {
    const bool read = flags & OpenFlag_Read;
    // The order of the tests decides between combined flags. Write alone gives "r+b", which keeps
    // the contents but needs the file to exist.
    if (flags & OpenFlag_Truncate) return read ? "w+b" : "wb";
    if (flags & OpenFlag_Append) return read ? "a+b" : "ab";
    if (flags & OpenFlag_Write) return "r+b";
    return "rb";
}

int ErrorCode(int e) {
    switch (e) {
    case ENOENT:
        return FileError_NotFound;
    case EACCES:
    case EPERM:
        return FileError_Access;
    case ENOSPC:
        return FileError_DiskFull;
    default:
        return FileError_IOError;
    }
}
} // namespace

int CopyFileStream(File *destination, File *source, int count) {
    char chunk[16384];
    int total = 0;
    while (count > 0) {
        const int want = count < int(sizeof(chunk)) ? count : int(sizeof(chunk));
        const int read = source->Read(chunk, want);
        // A read of 0 or -1 counts as nothing written and so ends the loop; the caller sees only
        // the total so far.
        const int written = read > 0 ? destination->Write(chunk, read) : 0;
        if (written > 0) total += written;
        // Stops after a short transfer or the last chunk. A count of 40000 goes as 16384, 16384
        // and 7232, and the third equals what is left.
        if (written < want || written == count) break;
        count -= written;
    }
    return total;
}

StdioFile::StdioFile(const String &path, int openFlags) : m_path(path), m_openFlags(openFlags) {
    Open();
}

StdioFile::StdioFile(const char *path, int openFlags) : m_path(path), m_openFlags(openFlags) {
    Open();
}

// Takes over the stream, which this object then closes. A null stream gives a file that is not
// open.
StdioFile::StdioFile(std::FILE *stream, const char *name, int extraFlags)
    : m_path(name), m_opened(stream != nullptr), m_stream(stream),
      m_openFlags(OpenFlag_Read | OpenFlag_Write | extraFlags) {}

StdioFile::~StdioFile() {
    if (m_stream) std::fclose(m_stream);
}

void StdioFile::SetErrorFromErrno() {
    m_errorCode = ErrorCode(errno);
}

void StdioFile::Open() {
    errno = 0;
    m_stream = std::fopen(m_path.CStr(), StreamMode(m_openFlags));
    m_opened = m_stream != nullptr;
    if (m_opened) {
        std::rewind(m_stream);
        m_errorCode = 0;
    } else {
        SetErrorFromErrno();
    }
    m_lastOp = 0;
}

int StdioFile::Read(void *buffer, int count) {
    if (!m_opened || count < 0) return -1;
    // C requires a flush or a seek between a write and a following read on the same stream.
    if (m_lastOp == 2) std::fflush(m_stream);
    m_lastOp = 1;
    const size_t n = std::fread(buffer, 1, size_t(count), m_stream);
    // A short count at the end of the file is no error, so errno is consulted only if the stream's
    // error flag is set.
    if (n < size_t(count) && std::ferror(m_stream)) SetErrorFromErrno();
    return int(n);
}

int StdioFile::Write(const void *bytes, int count) {
    if (!m_opened || count < 0) return -1;
    if (m_lastOp == 1) std::fflush(m_stream);
    m_lastOp = 2;
    const size_t n = std::fwrite(bytes, 1, size_t(count), m_stream);
    if (n < size_t(count)) SetErrorFromErrno();
    return int(n);
}

i64 StdioFile::LTell() {
    if (!m_opened) return -1;
    const i64 p = ftello(m_stream);
    if (p < 0) SetErrorFromErrno();
    return p;
}

i64 StdioFile::LGetLength() {
    const i64 at = LTell();
    if (at < 0) return -1;
    if (fseeko(m_stream, 0, SEEK_END) != 0) return -1;
    const i64 length = LTell();
    // Measuring moved the stream to its end, so the caller's position is put back.
    fseeko(m_stream, at, SEEK_SET);
    return length;
}

i64 StdioFile::LSeek(i64 offset, int origin) {
    if (!m_opened) return -1;
    int whence = SEEK_SET;
    if (origin == 1) {
        whence = SEEK_CUR;
    } else if (origin == 2) {
        whence = SEEK_END;
    } else if (offset == LTell()) {
        // m_lastOp stays as it is, since the stream was not moved and a change of direction still
        // needs its flush.
        return offset; // already there
    }
    if (fseeko(m_stream, offset, whence) != 0) {
        SetErrorFromErrno();
        return -1;
    }
    // A completed seek also separates reads from writes, so the next transfer needs no flush.
    m_lastOp = 0;
    return LTell();
}

int StdioFile::SkipBytes(int count) {
    const i64 before = LTell();
    if (before < 0 || LSeek(count, 1) < 0) return -1;
    return int(LTell() - before);
}

int StdioFile::BytesAvailable() {
    const i64 length = LGetLength(), at = LTell();
    if (length < 0 || at < 0) return 0;
    m_errorCode = 0;
    return int(length - at);
}

bool StdioFile::Flush() {
    return m_opened && std::fflush(m_stream) == 0;
}

// Resizing is not supported here: each call fails with an I/O error.
bool StdioFile::ChangeSize(int) {
    m_errorCode = FileError_IOError;
    return false;
}

bool StdioFile::Close() {
    if (!m_stream) return false;
    if (std::fclose(m_stream) != 0) {
        SetErrorFromErrno();
        // fclose ends the stream even when it reports failure, so the pointer is dropped here too;
        // the destructor would otherwise close it a second time.
        m_stream = nullptr;
        m_opened = false;
        return false;
    }
    m_stream = nullptr;
    m_opened = false;
    m_errorCode = 0;
    return true;
}

} // namespace Ostra
