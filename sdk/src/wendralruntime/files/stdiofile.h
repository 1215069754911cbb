#pragma once

#include "wendralruntime/files/file.h"
#include "wendralruntime/strings/string.h"

#include <cstdio>

namespace Ostra {

// A C stream. Paths are UTF-8, which Linux takes as they are. Positions are 64-bit inside.
class StdioFile : public File {
public:
    StdioFile(const String &path, int openFlags);
    StdioFile(const char *path, int openFlags);
    // Adopts an open stream; flags read + write (4096 may be added; nothing reads it).
    StdioFile(std::FILE *stream, const char *name, int extraFlags = 0);
    ~StdioFile() override;

    const char *GetFilePath() override { return m_path.CStr(); }
    bool IsValid() override { return m_opened; }
    bool IsWritable() override { return m_opened && (m_openFlags & OpenFlag_Write); }
    int Tell() override { return int(LTell()); }
    i64 LTell() override;
    int GetLength() override { return int(LGetLength()); }
    i64 LGetLength() override;
    int GetErrorCode() override { return m_errorCode; }
    int Write(const void *bytes, int count) override;
    int Read(void *buffer, int count) override;
    int SkipBytes(int count) override;
    int BytesAvailable() override;
    bool Flush() override;
    int Seek(int offset, int origin) override { return int(LSeek(offset, origin)); }
    i64 LSeek(i64 offset, int origin) override;
    bool ChangeSize(int) override;
    int CopyFromStream(File *source, int count) override { return CopyFileStream(this, source, count); }
    bool Close() override;

private:
    void Open();
    void SetErrorFromErrno();

    String m_path;
    bool m_opened = false;
    std::FILE *m_stream = nullptr;
    int m_openFlags;
    int m_errorCode = 0;
    int m_lastOp = 0; // 0 none, 1 read, 2 write
};

} // namespace Ostra
