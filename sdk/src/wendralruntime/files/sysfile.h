#pragma once

#include "wendralruntime/files/file.h"
#include "wendralruntime/strings/string.h"

namespace Ostra {

struct FileStat {
    i64 modifyTime = 0; // seconds since 1970
    i64 accessTime = 0;
    i64 fileSize = 0;
};

// The file users open by path: a stdio stream, buffered when asked, or a null file when closed.
class SysFile : public FileWrapper {
public:
    SysFile();
    SysFile(const String &path, int openFlags, int permissions = FilePermissions_Default);

    bool Open(const String &path, int openFlags, int permissions = FilePermissions_Default);
    bool IsValid() override { return m_delegate && m_delegate->IsValid(); }
    int GetErrorCode() override { return m_delegate ? m_delegate->GetErrorCode() : FileError_NotFound; }
    bool Close() override;

    static bool GetFileStat(FileStat &stat, const char *path);
};

// The text after the last '\' or '/' of a path; the whole path when there is none.
const char *GetPathLeaf(const char *path);

} // namespace Ostra
