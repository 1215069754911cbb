/*
 * Declares the interface through which the library reads, writes and seeks, with two ready
 * implementations: one that refuses every operation and one that forwards to a delegate. A wrapper
 * derives from the forwarding class and overrides the calls whose behaviour it changes. Failures
 * are reported by return value, and GetErrorCode gives the reason.
 */
#pragma once

#include "wendralruntime/base/refcount.h"

namespace Ostra {

// The stdio implementation maps errno to these: ENOENT to NotFound, EACCES and EPERM to Access,
// ENOSPC to DiskFull, and other values to IOError.
enum FileError : int {
    FileError_None = 0,
    FileError_NotFound = 4097,
    FileError_Access = 4098,
    FileError_IOError = 4099,
    FileError_DiskFull = 4100,
};

enum OpenFlags : int {
    OpenFlag_Read = 1,
    OpenFlag_Write = 2,
    OpenFlag_Truncate = 4,
    OpenFlag_Append = 8,
    OpenFlag_Buffered = 32,
};
constexpr int OpenFlags_StandardRead = OpenFlag_Read | OpenFlag_Buffered;
// Where the stdio mode is chosen, Truncate is tested before Append, so this combination opens as
// "wb" and empties an existing file.
constexpr int OpenFlags_StandardWrite =
    OpenFlag_Write | OpenFlag_Truncate | OpenFlag_Append | OpenFlag_Buffered;
// Octal: read and write for owner, group and others.
constexpr int FilePermissions_Default = 0666;

// The library's file: every read and write goes through one of these.
class File : public RefCountImpl {
public:
    virtual const char *GetFilePath() = 0;
    virtual bool IsValid() = 0;
    virtual bool IsWritable() = 0;
    // Position, length and seek exist in an int and a 64-bit form; beyond 2 GiB only the 64-bit
    // form can hold the value.
    virtual int Tell() = 0;
    virtual i64 LTell() = 0;
    virtual int GetLength() = 0;
    virtual i64 LGetLength() = 0;
    virtual int GetErrorCode() = 0;
    virtual int Write(const void *bytes, int count) = 0;
    // The count returned may be smaller than the one asked for, for instance at the end of the
    // file, so callers compare the two.
    virtual int Read(void *buffer, int count) = 0;
    virtual int SkipBytes(int count) = 0;
    virtual int BytesAvailable() = 0;
    virtual bool Flush() = 0;
    virtual int Seek(int offset, int origin) = 0; // origin 0 start, 1 current, 2 end
    virtual i64 LSeek(i64 offset, int origin) = 0;
    // Goes through the virtual Seek, so a class that implements Seek gets a matching version of
    // this.
    virtual int SeekToBegin() { return Seek(0, 0); }
    virtual bool ChangeSize(int newSize) = 0;
    virtual int CopyFromStream(File *source, int count) = 0;
    virtual bool Close() = 0;
};

// What a closed or failed file holds: every call fails neutrally.
class NullFile : public File {
public:
    const char *GetFilePath() override { return nullptr; }
    bool IsValid() override { return false; }
    bool IsWritable() override { return false; }
    // Position and length queries answer 0, while transfers and seeks answer -1, so a loop that
    // reads until the result is not positive ends at once.
    int Tell() override { return 0; }
    i64 LTell() override { return 0; }
    int GetLength() override { return 0; }
    i64 LGetLength() override { return 0; }
    int GetErrorCode() override { return FileError_NotFound; }
    int Write(const void *, int) override { return -1; }
    int Read(void *, int) override { return -1; }
    int SkipBytes(int) override { return 0; }
    int BytesAvailable() override { return 0; }
    bool Flush() override { return false; }
    int Seek(int, int) override { return -1; }
    i64 LSeek(i64, int) override { return -1; }
    int SeekToBegin() override { return -1; }
    bool ChangeSize(int) override { return false; }
    int CopyFromStream(File *, int) override { return -1; }
    bool Close() override { return false; }
};

// Forwards every operation to a delegate.
class FileWrapper : public File {
public:
    FileWrapper() = default;
    explicit FileWrapper(File *delegate) : m_delegate(delegate) {}

    const char *GetFilePath() override { return m_delegate ? m_delegate->GetFilePath() : nullptr; }
    bool IsValid() override { return m_delegate && m_delegate->IsValid(); }
    bool IsWritable() override { return m_delegate && m_delegate->IsWritable(); }
    // Without a delegate, positions and lengths are -1, where NullFile answers 0.
    int Tell() override { return m_delegate ? m_delegate->Tell() : -1; }
    i64 LTell() override { return m_delegate ? m_delegate->LTell() : -1; }
    int GetLength() override { return m_delegate ? m_delegate->GetLength() : -1; }
    i64 LGetLength() override { return m_delegate ? m_delegate->LGetLength() : -1; }
    int GetErrorCode() override { return m_delegate ? m_delegate->GetErrorCode() : FileError_NotFound; }
    int Write(const void *b, int n) override { return m_delegate ? m_delegate->Write(b, n) : -1; }
    int Read(void *b, int n) override { return m_delegate ? m_delegate->Read(b, n) : -1; }
    int SkipBytes(int n) override { return m_delegate ? m_delegate->SkipBytes(n) : -1; }
    int BytesAvailable() override { return m_delegate ? m_delegate->BytesAvailable() : 0; }
    bool Flush() override { return m_delegate && m_delegate->Flush(); }
    int Seek(int o, int origin) override { return m_delegate ? m_delegate->Seek(o, origin) : -1; }
    i64 LSeek(i64 o, int origin) override { return m_delegate ? m_delegate->LSeek(o, origin) : -1; }
    // Calls the delegate, not this object's Seek. A subclass that keeps its own position must
    // override this along with Seek.
    int SeekToBegin() override { return m_delegate ? m_delegate->SeekToBegin() : -1; }
    bool ChangeSize(int n) override { return m_delegate && m_delegate->ChangeSize(n); }
    // The delegate does the whole copy, so a subclass's own Write is not involved unless it
    // overrides this too.
    int CopyFromStream(File *s, int n) override { return m_delegate ? m_delegate->CopyFromStream(s, n) : -1; }
    bool Close() override { return m_delegate && m_delegate->Close(); }

protected:
    // May be null, which is why each forwarding call tests it first.
    Ptr<File> m_delegate;
};

// Copies in chunks of 16384 bytes from a stack buffer.
int CopyFileStream(File *destination, File *source, int count);

} // namespace Ostra
