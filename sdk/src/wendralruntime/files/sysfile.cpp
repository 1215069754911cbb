/*
 * Opens a path as a stdio stream behind a delegate and adds a buffering layer on request. A null
 * file takes the delegate's place when opening fails or after a close, so the open and close paths
 * here leave something callable behind.
 */
#include "wendralruntime/files/sysfile.h"

#include "wendralruntime/files/bufferedfile.h"
#include "wendralruntime/files/stdiofile.h"
#include "wendralruntime/kernel/osfile.h"

#include <cstring>

namespace Ostra {

SysFile::SysFile() {
    m_delegate.Adopt(new NullFile);
}

SysFile::SysFile(const String &path, int openFlags, int permissions) {
    Open(path, openFlags, permissions);
}

bool SysFile::Open(const String &path, int openFlags, int) {
    Ptr<File> stream;
    stream.Adopt(new StdioFile(path, openFlags));
    m_delegate = stream;
    if (stream && stream->IsValid()) {
        // The local pointer still holds the stream while the delegate is swapped for the wrapper
        // around it.
        if (openFlags & OpenFlag_Buffered) m_delegate.Adopt(new BufferedFile(stream.Get()));
        return true;
    }
    m_delegate.Adopt(new NullFile);
    return false;
}

bool SysFile::Close() {
    if (!IsValid()) return false;
    m_delegate->Close();
    m_delegate.Adopt(new NullFile);
    return true;
}

bool SysFile::GetFileStat(FileStat &stat, const char *path) {
    return Os::GetFileTimesAndSize(path, stat.modifyTime, stat.accessTime, stat.fileSize);
}

const char *GetPathLeaf(const char *path) {
    // Walks backwards from the last character: "a/b.c" stops at index 1 and returns "b.c".
    for (size_t i = std::strlen(path); i-- > 1;)
        if (path[i] == '\\' || path[i] == '/') return path + i + 1;
    return path;
}

} // namespace Ostra
